#pragma once

#include "core/script/bind/Sqrat.h"
#include "engine/input/InputRecorder.h"
#include "network/node/NetworkInputSession.h"
#include "tests/engine/EngineFixture.h"

#include <cstdint>
#include <memory>
#include <string>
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

// Every word a session's recorder holds for a device.
inline std::vector<std::uint16_t> WordsOf(Orrery::NetworkInputSession& session, std::uint32_t device)
{
    std::vector<std::uint16_t> words(session.Written(device));
    session.recorder->ReadWords(device, words, 0, static_cast<std::uint32_t>(words.size()));
    return words;
}

}  // namespace NetTest
