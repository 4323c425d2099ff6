// A stream of a match of 128 to 255 devices over 127.0.0.1, whose words for every device do not
// fit one datagram: a spectator takes it from a parent of the test's own or from a broadcaster's
// own match, passes every word on to its own child, and both see the stream's end.

#include "core/files/LittleEndian.h"
#include "core/files/data/TableMemoryBlob.h"
#include "core/script/bind/Sqrat.h"
#include "engine/input/InputRecorder.h"
#include "engine/input/InputSingle.h"
#include "network/node/NetworkInputSession.h"
#include "network/node/NetworkStreamingSession.h"
#include "network/node/Node.h"
#include "network/node/NodeMessages.h"
#include "tests/engine/EngineFixture.h"
#include "tests/network/node/NodeTestSupport.h"
#include "tests/network/node/ScriptedPeer.h"
#include "tests/network/support/DatagramCrafter.h"
#include "tests/support/TimingFactor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace Msg = Orrery::NodeMessages;

using namespace std::chrono_literals;

// kWords is the number of words each device holds. kMatch is the match id the scripted parent puts
// in every header, input and end message.
constexpr std::uint32_t kWords = 30;
constexpr std::uint32_t kMatch = 77;

// Gives a different word for each device and position. For example, device 2 at position 3 gives
// 2*257 + 3*31 + 1 = 608, and the mask keeps it to 14 bits.
std::uint16_t WordOf(std::uint32_t device, std::uint32_t position)
{
    return static_cast<std::uint16_t>((device * 257 + position * 31 + 1) & 0x3FFF);
}

// A parent of the test's own streaming a match of `devices` devices, kWords words each: the
// header in one fragment, then for each request the words the spectator lacks, 40 devices and 6
// words a device to a message, the first device of each message in the u16 at offset 2; a
// StreamEnd once the spectator holds them all. Answers on the transport's receive thread.
std::unique_ptr<NetTest::ScriptedPeer> ScriptedParent(std::uint32_t devices, std::vector<std::uint8_t> header)
{
    // Runs for each datagram a child sends. `child` is the slot to answer through and `m` is the
    // raw message.
    const auto answer = [devices, header](GX4::UDP& udp, std::uint32_t child, const std::vector<std::uint8_t>& m) {
        const auto send = [&](const std::vector<std::uint8_t>& d) { udp.SendToChild(child, d.data(), static_cast<std::uint32_t>(d.size())); };
        using Request = Msg::StreamRequestFields;
        using Header = Msg::StreamHeaderFields;
        // Anything shorter than a request's fixed part, or of another kind, gets no answer.
        if (m.size() < Request::kFixedBytes || m[Msg::kKindAt] != Msg::StreamRequest) return;
        // A request with id 0 means the spectator has no header yet. It gets the whole compressed
        // table as fragment 0 of 1, covering bytes 0 up to the total.
        if (GX4::LoadU32(m.data() + Request::kIdAt) == 0) {
            const auto length = static_cast<std::uint16_t>(header.size());
            send(NetTest::DatagramCrafter(Msg::StreamHeader, Header::kFixedBytes + header.size())
                     .U8(Header::kDeviceCountAt, static_cast<std::uint8_t>(devices)).U32(Header::kIdAt, kMatch)
                     .U8(Header::kIndexAt, 0).U8(Header::kCountAt, 1).U16(Header::kStartAt, 0).U16(Header::kEndAt, length)
                     .U16(Header::kTotalAt, length).Bytes(Header::kPieceAt, header.data(), header.size()).Done());
            return;
        }
        // A request has to carry a held count for every device of the match before any word is
        // sent.
        if (m.size() < Request::Bytes(devices)) return;
        const auto held = [&](std::uint32_t d) { return GX4::LoadU32(m.data() + Request::CountAt(d)); };
        bool all = true;
        // The end is sent only when every device holds at least kWords. One device that is short
        // keeps the words coming.
        for (std::uint32_t d = 0; d < devices; ++d) all = all && held(d) >= kWords;
        if (all) {
            send(NetTest::DatagramCrafter(Msg::StreamEnd, Msg::StreamEndFields::kBytes).U32(Msg::StreamEndFields::kIdAt, kMatch).Done());
            return;
        }
        // Devices go out in groups of 40. With 255 devices that makes seven messages, starting at
        // devices 0, 40 and so on up to 240, and the last one covers 15 devices.
        for (std::uint32_t first = 0; first < devices; first += 40) {
            const std::uint32_t count = std::min(40u, devices - first);
            using Input = Msg::StreamInputFields;
            std::vector<std::uint8_t> message(Input::kFixedBytes);
            message[Msg::kKindAt] = Msg::StreamInput;
            message[Input::kDeviceCountAt] = static_cast<std::uint8_t>(count);
            GX4::StoreU16(message.data() + Input::kFirstDeviceAt, static_cast<std::uint16_t>(first));
            GX4::StoreU32(message.data() + Input::kIdAt, kMatch);
            for (std::uint32_t d = first; d < first + count; ++d) {
                // Each device gets a range from the count it holds up to 6 words further, capped
                // at kWords. A device that is already full gets an empty range with no words.
                const std::uint32_t from = std::min(held(d), kWords);
                const std::uint32_t to = std::min(from + 6, kWords);
                // Each device adds 8 bytes for its u32 from and to, plus 2 bytes a word. At most
                // that is 40 * 20 = 800 bytes after the fixed part, which keeps the assert below
                // true.
                message.resize(message.size() + 8 + 2 * (to - from));
                std::uint8_t* at = message.data() + message.size() - 8 - 2 * (to - from);
                GX4::StoreU32(at, from);
                GX4::StoreU32(at + 4, to);
                for (std::uint32_t w = from; w < to; ++w) GX4::StoreU16(at + 8 + 2 * (w - from), WordOf(d, w));
            }
            ASSERT_LT(message.size(), 1280u);
            send(message);
        }
    };
    return std::make_unique<NetTest::ScriptedPeer>(1, 0, nullptr, answer);
}

class NetworkStreamingManyDevicesTest : public EngineTests::EngineFixture {
protected:
    // Waits on the steady clock rather than counting ticks, scaled by the timing factor. It checks
    // once more after the deadline, so an expression that turns true at the last moment still
    // counts.
    bool TickUntil(const std::string& expression, std::chrono::milliseconds limit = 10s)
    {
        const auto end = std::chrono::steady_clock::now() + TestSupport::Scaled(limit);
        while (std::chrono::steady_clock::now() < end) {
            if (Engine().Evaluate(expression).Cast<bool>()) return true;
            Engine().Tick();
            std::this_thread::sleep_for(1ms);
        }
        return Engine().Evaluate(expression).Cast<bool>();
    }
    template <class T>
    std::uint16_t PortOf(const std::string& name)
    {
        const auto node = NetTest::InstanceOf<T>(Engine(), name);
        // Assumes the node's transport is UDP. The reference cast throws if it is not.
        return dynamic_cast<GX4::UDP&>(*node->Transport()).OwnEndpoint().Port();
    }
    // The words a spectator's stream holds for every device are exactly the match's.
    void ExpectEveryWord(const std::string& name, std::uint32_t devices)
    {
        // Reads the node's current stream session. A null stream or session fails the assert,
        // naming the node.
        const auto node = NetTest::InstanceOf<Orrery::NetworkClient>(Engine(), name);
        const auto current = node->stream.load();
        const auto session = current ? current->input.load() : nullptr;
        ASSERT_NE(session, nullptr) << name;
        ASSERT_EQ(session->deviceCount, devices) << name;
        for (std::uint32_t d = 0; d < devices; ++d) {
            const auto words = NetTest::WordsOf(*session, d);
            ASSERT_EQ(words.size(), kWords) << name << " device " << d;
            for (std::uint32_t w = 0; w < kWords; ++w) ASSERT_EQ(words[w], WordOf(d, w)) << name << " device " << d << " word " << w;
        }
    }
};

// Each case builds a fresh chain of source, relay and watcher, checks it, and then drops the nodes
// before the next case.
TEST_F(NetworkStreamingManyDevicesTest, ASpectatorTakesAndPassesOnEveryWordAndTheEnd)
{
    struct Case {
        const char* source;
        std::uint32_t devices;
    };
    // Every count is over 127 and at most 255, so it still fits the u8 device count, while a
    // request for all the devices needs more than one input message to answer.
    const Case cases[] = {{"scripted parent", 128}, {"scripted parent", 200}, {"scripted parent", 255},
                          {"broadcaster", 128},     {"broadcaster", 200},     {"broadcaster", 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + ", " + std::to_string(c.devices) + " devices");
        const std::string n = std::to_string(c.devices);
        // The relay's Init(0, 1) gives it one child slot, and the watcher later joins there. The
        // `seen` table counts each node's joins, starts and ends.
        Run("relay <- orrery.NetworkClient(); relay.Init(0, 1); watcher <- orrery.NetworkClient(); watcher.Init(0, 0);"
            "seen <- {relayJoined = false, watcherJoined = false, relayStart = 0, relayEnd = 0, watcherStart = 0, watcherEnd = 0};"
            "relay.ConnectComplete = function(i, v, r) { ::seen.relayJoined = true; };"
            "watcher.ConnectComplete = function(i, v, r) { ::seen.watcherJoined = true; };");
        std::unique_ptr<NetTest::ScriptedPeer> parent;
        std::uint16_t sourcePort = 0;
        if (std::string(c.source) == "scripted parent") {
            std::vector<std::uint8_t> header;
            // The scripted parent's header is the compressed table {title = "many"}, the same
            // userdata the broadcaster case sets.
            GX4::CompressTableToVector(Engine().Vm(), header, Engine().Evaluate("{title = \"many\"}").GetObject());
            parent = ScriptedParent(c.devices, header);
            sourcePort = parent->Port();
        } else {
            // The server takes one child, the relay, and begins a match of n devices.
            Run("server <- orrery.NetworkServer(); server.Init(0, 1); server.BeginSyncInput(null, " + n + ", false);"
                "server.recorder.userdata.title <- \"many\";");
            const auto server = NetTest::InstanceOf<Orrery::NetworkServer>(Engine(), "server");
            const auto session = server->currentInput.load();
            // The broadcaster plays every word of its match, then streams it and ends it.
            for (std::uint32_t w = 0; w < kWords; ++w) {
                for (std::uint32_t d = 0; d < c.devices; ++d) session->recorder->PushWord(d, WordOf(d, w));
                for (const auto& device : session->devices) device->Update();
            }
            // The whole match is played before streaming begins, so the stream can end right away.
            // The spectators still have to fetch every word before they see the end.
            ASSERT_TRUE(Engine().Evaluate("server.BeginStreaming()").Cast<bool>());
            Run("server.EndStreaming();");
            sourcePort = PortOf<Orrery::NetworkServer>("server");
        }
        ASSERT_TRUE(Engine().Evaluate("relay.Connect(\"127.0.0.1\", " + std::to_string(sourcePort) + ", {})").Cast<bool>());
        ASSERT_TRUE(TickUntil("seen.relayJoined"));
        // The watcher connects to the relay's own port, so every word and the end it gets must
        // pass through the relay.
        ASSERT_TRUE(Engine().Evaluate("watcher.Connect(\"127.0.0.1\", " + std::to_string(PortOf<Orrery::NetworkClient>("relay")) + ", {})").Cast<bool>());
        ASSERT_TRUE(TickUntil("seen.watcherJoined"));
        Run("relay.BeginStreamingPlay(function() { ::seen.relayStart++; }, function() { ::seen.relayEnd++; });"
            "watcher.BeginStreamingPlay(function() { ::seen.watcherStart++; }, function() { ::seen.watcherEnd++; });");

        // On failure the message shows how far each node got, as start and end counts.
        EXPECT_TRUE(TickUntil("seen.relayEnd == 1 && seen.watcherEnd == 1"))
            << "relay start " << Engine().Evaluate("seen.relayStart").Cast<int>() << " end "
            << Engine().Evaluate("seen.relayEnd").Cast<int>() << ", watcher start "
            << Engine().Evaluate("seen.watcherStart").Cast<int>() << " end " << Engine().Evaluate("seen.watcherEnd").Cast<int>();
        ExpectEveryWord("relay", c.devices);
        ExpectEveryWord("watcher", c.devices);
        // The title set on the source comes back out of the relay's recorder, which shows the
        // header's userdata made the whole trip.
        EXPECT_EQ(Engine().Evaluate("relay.recorder.userdata.title").Cast<std::string>(), "many");
        // Clears the script's references to the nodes before the next case creates them again,
        // then ticks once.
        Run("relay = null; watcher = null; server <- null;");
        Engine().Tick();
    }
}

}  // namespace
