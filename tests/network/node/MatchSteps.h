#pragma once

// Playing a lockstep match's steps in a test: pads whose buttons the test sets, and the words
// every device of a session plays at each step. Game thread only.

#include "engine/input/InputRecorder.h"
#include "engine/input/InputSingle.h"
#include "network/node/NetworkInputSession.h"
#include "platform/input/InputDevice.h"

#include <array>
#include <cstdint>
#include <memory>

namespace NetTest {

using Step = std::array<std::uint16_t, 2>;

// Every device of a two-player match plays its next word; the words it played.
inline Step PlayStep(Orrery::NetworkInputSession& session)
{
    Step step{};
    for (std::size_t d = 0; d < step.size(); ++d) {
        session.devices[d]->Update();
        step[d] = GX4::InputRecorder::PackState(*session.devices[d]->GetState());
    }
    return step;
}

// A pad whose buttons the test sets, given to one side's match as its local device.
inline std::shared_ptr<GX4::InputDevice> GivePad(Orrery::NetworkInputSession& session)
{
    auto pad = std::make_shared<GX4::InputDevice>();
    session.localDevice = pad;
    return pad;
}

// A pad whose buttons the test sets: the local device of one player.
inline void Press(GX4::InputDevice& pad, std::uint32_t bits)
{
    pad.Clear();
    pad.x = (bits & 1) != 0 ? -1 : (bits & 2) != 0 ? 1 : 0;
    for (int i = 0; i < GX4::kInputButtons; ++i) pad.b[i] = (bits >> (2 + i) & 1) != 0 ? 1 : 0;
}

}  // namespace NetTest
