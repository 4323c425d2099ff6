// Seeds of the lockstep and streaming messages of the node (input_stream_message): matches
// played, ended and followed by the next, words far ahead, a match of 130 players, streams.

#include "core/files/LittleEndian.h"
#include "core/script/bind/Sqrat.h"
#include "network/node/NetworkStreamingSession.h"
#include "tests/fuzz/input_stream_message/InputStreamKinds.h"
#include "tests/fuzz/seeds/NodeInputBytes.h"
#include "tests/fuzz/seeds/SeedFolder.h"
#include "tests/fuzz/support/NodeFuzzHost.h"

#include <algorithm>
#include <string>

namespace Seeds {
namespace {

// The header of a match of `devices` players as a broadcasting server cuts it, each fragment
// named match `id` and given the kind the input_stream_message target turns into StreamHeader.
// With `textBytes`, the match's userdata holds a text of as many letters that does not
// compress, so the header takes several pieces; `edition` is the header's edition (how many
// times the match was streamed).
std::vector<Bytes> StreamHeaderOf(int devices, std::uint32_t id, std::size_t textBytes = 0, int edition = 1)
{
    // The target's own nodes and match, begun the same way.
    static NodeFuzzHost& host = *new NodeFuzzHost;
    const NodeFuzzHost::Round round(host);
    host.BeginMatch(devices);
    if (textBytes > 0) {
        std::string text;
        std::uint32_t state = 12345;
        while (text.size() < textBytes) {
            state = state * 1103515245u + 12345u;
            text.push_back(static_cast<char>('a' + (state >> 16) % 26));
        }
        for (int e = 1; e <= edition; ++e) {
            Sqrat::Table userdata(host.Vm());
            userdata.SetValue("text", text);
            userdata.SetValue("edition", e);
            host.server->currentInput.load()->recorder->userdata = userdata;
            if (!host.server->BeginStreaming()) std::abort();
        }
    }
    const auto stream = host.server->stream.load();
    if (!stream || !stream->input.load() || stream->FragmentCount() == 0) std::abort();
    std::vector<Bytes> fragments;
    for (std::uint32_t i = 0; i < stream->FragmentCount(); ++i) {
        Bytes fragment = stream->Fragment(i);
        fragment[0] = InputStreamKinds::IndexOf(Orrery::NetworkNode::StreamHeader);
        GX4::StoreU32(fragment.data() + 4, id);
        fragments.push_back(std::move(fragment));
    }
    return fragments;
}

// Lockstep messages as the input_stream_message target reads them (see InputStreamKinds.h).
class LockstepMessages {
public:
    using Kind = Orrery::NodeMessages::Kind;

    // InputSessionStart: match `id` of `devices` players, the receiver playing device `index`.
    static Bytes Start(std::uint32_t id, std::uint8_t devices, std::uint8_t index)
    {
        Bytes message = Message(InputStreamKinds::IndexOf(Kind::InputSessionStart), id);
        message[1] = devices;
        message[2] = index;
        return message;
    }
    // InputFrames of `sender` in match `id`: its words hi - 5 .. hi - 1, and `others` words held
    // of every other device.
    static Bytes Frames(std::uint8_t sender, std::uint32_t id, std::uint8_t devices, std::uint32_t hi,
                        std::uint32_t others)
    {
        Bytes message(16 + 4 * std::size_t{devices}, 0);
        message[0] = InputStreamKinds::IndexOf(Kind::InputFrames);
        message[1] = sender;
        for (std::uint32_t w = 0; w < 5; ++w)
            GX4::StoreU16(message.data() + 2 + 2 * w, static_cast<std::uint16_t>(hi - 5 + w));
        GX4::StoreU32(message.data() + 12, id);
        for (std::uint32_t d = 0; d < devices; ++d)
            GX4::StoreU32(message.data() + 16 + 4 * d, d == sender ? hi : others);
        return message;
    }
    // StreamInput of devices first .. first + count - 1 of match `id`: words [from, end) of each.
    static Bytes StreamWords(std::uint32_t id, std::uint8_t count, std::uint16_t first, std::uint32_t from,
                             std::uint32_t end)
    {
        Bytes message = Message(InputStreamKinds::IndexOf(Kind::StreamInput), id);
        message[1] = count;
        GX4::StoreU16(message.data() + 2, first);
        for (std::uint32_t d = first; d < first + count; ++d) {
            const std::size_t at = message.size();
            message.resize(at + 8 + 2 * (end - from));
            GX4::StoreU32(message.data() + at, from);
            GX4::StoreU32(message.data() + at + 4, end);
            for (std::uint32_t w = from; w < end; ++w)
                GX4::StoreU16(message.data() + at + 8 + 2 * (w - from), static_cast<std::uint16_t>(w * 3 + d));
        }
        return message;
    }
    // StreamRequest of a spectator that holds `held` words of every device of match `id`.
    static Bytes Request(std::uint32_t id, std::uint32_t devices, std::uint32_t held)
    {
        Bytes message = Message(InputStreamKinds::IndexOf(Kind::StreamRequest), id, Bytes(4 + 4 * devices, 0));
        for (std::uint32_t d = 0; d < devices; ++d) GX4::StoreU32(message.data() + 12 + 4 * d, held);
        return message;
    }
};

void InputStreamMessages(SeedFolder& folder)
{
    using L = LockstepMessages;
    using Kind = Orrery::NodeMessages::Kind;
    Bytes words;
    for (std::uint16_t i = 0; i < 16; ++i) {
        words.push_back(static_cast<std::uint8_t>(i));
        words.push_back(0);
    }
    for (const Kind kind : InputStreamKinds::kKinds) {
        const std::uint8_t k = InputStreamKinds::IndexOf(kind);
        Bytes input;
        Frame(input, 0xFF, Message(k, 1, words));
        Frame(input, 0, Message(k, 2, words));
        Frame(input, 1, Message(k, 0));
        folder.Write("kind-" + std::to_string(kind), input);
    }

    // The target's three-player match on the server is always its first, match 1; the client's
    // parent numbers its matches as it likes. Children 0 and 1 play devices 1 and 2 of the
    // server's match, the client device 1 of its parent's.
    constexpr std::uint32_t kServerMatch = 1;
    constexpr std::uint32_t kParentMatch = 9;
    constexpr std::uint8_t kDevices = 3;
    const auto frames = [](std::uint8_t from, std::uint8_t sender, std::uint32_t id, std::uint32_t hi,
                           std::uint32_t others, std::uint8_t devices = kDevices) {
        Bytes framed;
        Frame(framed, from, L::Frames(sender, id, devices, hi, others));
        return framed;
    };
    const auto event = [](NodeFuzzHost::Event what, const Bytes& body = {}) {
        Bytes framed;
        Frame(framed, what, body);
        return framed;
    };
    const auto seed = [&folder](const char* name, const std::vector<Bytes>& parts) {
        Bytes input;
        for (const Bytes& part : parts) input.insert(input.end(), part.begin(), part.end());
        folder.Write(name, input);
    };

    // Both children play the server's match; the game ends play, and their frames still short of
    // the server's words are answered; the next match begins while frames of this one come.
    std::vector<Bytes> server;
    for (std::uint32_t hi = 5; hi <= 40; hi += 5) {
        server.push_back(frames(0, 1, kServerMatch, hi, hi));
        server.push_back(frames(1, 2, kServerMatch, hi, hi));
    }
    server.push_back(event(NodeFuzzHost::kEndPlay));
    for (std::uint32_t i = 0; i < 3; ++i) server.push_back(frames(0, 1, kServerMatch, 40, 10 + i));
    server.push_back(frames(1, 2, kServerMatch, 40, 40));
    server.push_back(event(NodeFuzzHost::kNextMatch));
    for (std::uint32_t i = 0; i < 3; ++i) server.push_back(frames(0, 1, kServerMatch, 40, 20 + i));
    server.push_back(frames(0, 1, kServerMatch + 1, 5, 0));
    server.push_back(frames(1, 2, kServerMatch + 1, 5, 0));
    seed("server-match-ended-then-next", server);

    // The same on the client, whose parent starts its matches; then the parent leaves in the
    // middle of the next match and a new parent starts one under a number the old one used.
    std::vector<Bytes> client = {[&] {
        Bytes framed;
        Frame(framed, 0xFF, L::Start(kParentMatch, kDevices, 1));
        return framed;
    }()};
    for (std::uint32_t hi = 5; hi <= 40; hi += 5) {
        client.push_back(frames(0xFF, 0, kParentMatch, hi, hi));
        client.push_back(frames(0xFF, 2, kParentMatch, hi, hi));
    }
    client.push_back(event(NodeFuzzHost::kEndPlay));
    for (std::uint32_t i = 0; i < 3; ++i) client.push_back(frames(0xFF, 0, kParentMatch, 40, i));
    client.push_back(event(NodeFuzzHost::kNextMatch));
    for (std::uint32_t i = 0; i < 3; ++i) client.push_back(frames(0xFF, 2, kParentMatch, 40, 3 + i));
    {
        Bytes framed;
        Frame(framed, 0xFF, L::Start(kParentMatch + 1, kDevices, 2));
        client.push_back(framed);
    }
    client.push_back(frames(0xFF, 0, kParentMatch + 1, 5, 0));
    client.push_back(frames(0xFF, 0, kParentMatch, 40, 0));
    client.push_back(event(NodeFuzzHost::kParentLeaves));
    client.push_back(frames(0xFF, 0, kParentMatch + 1, 10, 0));
    client.push_back(event(NodeFuzzHost::kJoinAccepted));
    client.push_back(frames(0xFF, 0, kParentMatch, 40, 0));
    seed("client-match-ended-then-next", client);

    // Words far beyond what either node played (the bound of words held ahead), before and
    // after play ends.
    std::vector<Bytes> ahead = {[&] {
        Bytes framed;
        Frame(framed, 0xFF, L::Start(kParentMatch, kDevices, 1));
        return framed;
    }()};
    for (const std::uint32_t hi : {5000u, 4096u, 4101u}) {
        ahead.push_back(frames(0xFF, 0, kParentMatch, hi, 0));
        ahead.push_back(frames(0, 1, kServerMatch, hi, 0));
    }
    ahead.push_back(event(NodeFuzzHost::kEndPlay));
    ahead.push_back(frames(0xFF, 2, kParentMatch, 9000, 0));
    ahead.push_back(frames(1, 2, kServerMatch, 9000, 0));
    seed("frames-too-far-ahead", ahead);

    // The next match has 130 players: too many for one StreamInput, so the server cuts its
    // answers by devices, and the client watches a stream of as many players sent in blocks,
    // which it passes on to its own child in blocks too.
    constexpr std::uint8_t kMany = 130;
    std::vector<Bytes> many = {event(NodeFuzzHost::kNextMatch, {kMany})};
    for (const Bytes& fragment : StreamHeaderOf(kMany, kServerMatch + 1)) {
        Bytes framed;
        Frame(framed, 0xFF, fragment);
        many.push_back(framed);
    }
    for (std::uint32_t from = 0; from < 20; from += 10) {
        for (std::uint16_t first = 0; first < kMany; first += 44) {
            Bytes framed;
            Frame(framed, 0xFF,
                  L::StreamWords(kServerMatch + 1, static_cast<std::uint8_t>(std::min(44, kMany - first)), first, from,
                                 from + 10));
            many.push_back(framed);
        }
    }
    for (const std::uint32_t held : {0u, 4u}) {
        Bytes framed;
        Frame(framed, 0, L::Request(kServerMatch + 1, kMany, held));
        many.push_back(framed);
    }
    {
        Bytes framed;
        Frame(framed, 0xFF, L::Start(kParentMatch, kMany, 1));
        many.push_back(framed);
    }
    many.push_back(frames(0xFF, 0, kParentMatch, 5, 0, kMany));
    many.push_back(frames(0, 1, kServerMatch + 1, 5, 0, kMany));
    seed("match-of-130-players", many);

    // A real stream's header, as a broadcasting server cuts it (a three-player match), so the
    // spectator takes it and reaches stream input and stream ends.
    constexpr std::uint32_t id = kServerMatch;
    const std::uint8_t kEnd = InputStreamKinds::IndexOf(Kind::StreamEnd);
    const std::vector<Bytes> fragments = StreamHeaderOf(kDevices, id);
    Bytes header;
    for (const Bytes& fragment : fragments) Frame(header, 0xFF, fragment);
    const auto input = [](std::uint8_t devices, std::uint32_t first, std::uint32_t end) {
        return L::StreamWords(id, devices, 0, first, end);
    };
    const auto stream = [&](const char* name, const std::vector<Bytes>& after) {
        Bytes bytes = header;
        for (const Bytes& message : after) Frame(bytes, 0xFF, message);
        folder.Write(name, bytes);
    };
    stream("stream-played-to-its-end", {input(3, 0, 24), input(3, 24, 48), Message(kEnd, id), input(3, 48, 50)});
    stream("stream-end-of-another-match", {input(3, 0, 20), Message(kEnd, id + 1), input(3, 20, 40), Message(kEnd, id)});
    stream("stream-input-too-far-ahead", {input(3, 5000, 5010), input(1, 0, 24), input(4, 0, 2), Message(kEnd, id)});
    stream("stream-header-twice", {fragments.front(), input(3, 0, 8), Message(kEnd, id)});
    stream("stream-of-another-match", {input(3, 0, 8), Message(kEnd, id ^ 0x55)});

    // A header of three pieces taken in order, out of order and with pieces repeated (the
    // assembly meets pieces it already holds), and pieces of two headers of the match (streamed
    // again with other userdata), which are never put together.
    const std::vector<Bytes> pieces = StreamHeaderOf(kDevices, id, 1800);
    const std::vector<Bytes> again = StreamHeaderOf(kDevices, id, 1800, 2);
    if (pieces.size() != 3 || again.size() != 3) std::abort();
    const auto inPieces = [&](const char* name, const std::vector<Bytes>& order) {
        Bytes bytes;
        for (const Bytes& piece : order) Frame(bytes, 0xFF, piece);
        for (const Bytes& message : {input(3, 0, 24), Message(kEnd, id)}) Frame(bytes, 0xFF, message);
        folder.Write(name, bytes);
    };
    inPieces("stream-header-in-pieces", {pieces[0], pieces[1], pieces[2]});
    inPieces("stream-header-pieces-out-of-order", {pieces[2], pieces[0], pieces[1]});
    inPieces("stream-header-piece-repeated", {pieces[0], pieces[0], pieces[1], pieces[0], pieces[2], pieces[2]});
    inPieces("stream-header-of-two-editions", {pieces[0], again[1], pieces[2], again[0], again[2]});
}

}  // namespace

const std::vector<SeedSet>& LockstepSeeds()
{
    static const std::vector<SeedSet> sets = {
        {"input_stream_message", InputStreamMessages},
    };
    return sets;
}

}  // namespace Seeds
