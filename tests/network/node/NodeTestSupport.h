#pragma once

#include "core/files/LittleEndian.h"
#include "core/script/bind/Sqrat.h"
#include "engine/input/InputRecorder.h"
#include "network/node/NetworkInputSession.h"
#include "tests/engine/EngineFixture.h"
#include "tests/support/TimingFactor.h"

#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace NetTest {

// The engine object behind a script variable of the harness's machine.
template <class T>
std::shared_ptr<T> InstanceOf(EngineTests::EngineHarness& engine, const std::string& name)
{
    HSQUIRRELVM v = engine.Vm();
    sq_pushobject(v, engine.Evaluate(name).GetObject());
    auto object = Sqrat::GetSharedInstance<T>(v, -1);
    sq_pop(v, 1);
    return object;
}

// Ticks the harness about 60 times a second until the script expression is true or the limit
// (stretched by the timing factor) passes; answers the expression at the end.
inline bool TickUntil(EngineTests::EngineHarness& engine, const std::string& expression, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + TestSupport::Scaled(limit);
    while (!engine.Evaluate(expression).Cast<bool>() && std::chrono::steady_clock::now() < end) {
        engine.Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    return engine.Evaluate(expression).Cast<bool>();
}

// Script function Wrong(side) of the link-change tests: the messages a side's scripts got twice,
// or got on a later link than their send that answered false. A side is a table of `answers`
// (number -> ok) and `heard` ([number, link sent on, link got on] a message).
inline constexpr const char* kWrongDeliveries =
    "function Wrong(side) {"
    "  local got = {}; local wrong = [];"
    "  foreach (h in side.heard) {"
    "    local n = h[0];"
    "    if (n in got) wrong.append(\"twice \" + n);"
    "    got[n] <- true;"
    "    if ((n in side.answers) && !side.answers[n] && h[2] > h[1]) wrong.append(\"failed send \" + n + \" got later\");"
    "  }"
    "  return wrong; }";

// Every word a session's recorder holds for a device.
inline std::vector<std::uint16_t> WordsOf(Orrery::NetworkInputSession& session, std::uint32_t device)
{
    std::vector<std::uint16_t> words(session.Written(device));
    session.recorder->ReadWords(device, words, 0, static_cast<std::uint32_t>(words.size()));
    return words;
}

// One entry of a table-update body: a type code and its value bytes (a string's bytes, or the
// 4 bytes of a number).
struct TableEntry {
    std::string name;
    std::uint8_t type;
    std::vector<std::uint8_t> value;
};

// A table-update body as a peer writes it: u16 raw length, then the zlib stream of the version,
// the entries and the end marker.
inline std::vector<std::uint8_t> TableUpdateBody(std::uint32_t version, const std::vector<TableEntry>& entries)
{
    std::vector<std::uint8_t> raw(4);
    GX4::StoreU32(raw.data(), version);
    for (const TableEntry& e : entries) {
        raw.push_back(static_cast<std::uint8_t>(e.name.size()));
        raw.insert(raw.end(), e.name.begin(), e.name.end());
        raw.push_back(e.type);
        if (e.type == 3) raw.push_back(static_cast<std::uint8_t>(e.value.size()));
        raw.insert(raw.end(), e.value.begin(), e.value.end());
    }
    raw.push_back(5);
    std::vector<std::uint8_t> body(2 + compressBound(raw.size()));
    uLongf packed = body.size() - 2;
    compress2(body.data() + 2, &packed, raw.data(), raw.size(), 9);
    GX4::StoreU16(body.data(), static_cast<std::uint16_t>(raw.size()));
    body.resize(2 + packed);
    return body;
}

}  // namespace NetTest
