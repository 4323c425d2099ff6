#pragma once

// Script nodes of the harness's machine over real transports on 127.0.0.1, ticked the way the
// game thread ticks them, and two-player matches played through them. Game thread only (the
// test's thread); the transports' threads work between the ticks.

#include "core/script/bind/Sqrat.h"
#include "engine/input/InputSingle.h"
#include "network/node/NetworkInputSession.h"
#include "network/node/Node.h"
#include "network/transport/UDP.h"
#include "platform/input/InputDevice.h"
#include "tests/engine/EngineFixture.h"
#include "tests/network/node/MatchSteps.h"
#include "tests/network/node/NodeTestSupport.h"
#include "tests/support/TimingFactor.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace NetTest {

class LoopbackMatchFixture : public EngineTests::EngineFixture {
protected:
    template <class T>
    std::shared_ptr<T> Instance(const std::string& name)
    {
        return InstanceOf<T>(Engine(), name);
    }
    // One tick of the game thread, a millisecond after the last.
    void TickOnce()
    {
        Engine().Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Tick limits of loops that wait for the transports, stretched for the sanitizer builds.
    static int Ticks(int limit) { return limit * TestSupport::kTimingFactor; }
    // Ticks until the expression is true; false after `limit` ticks.
    bool TickUntil(const std::string& expression, int limit = 5000)
    {
        for (int i = 0; i < Ticks(limit); ++i) {
            const Sqrat::Object value = Engine().Evaluate(expression);
            if (value.GetType() == OT_BOOL && value.GetObject()._unVal.nInteger != 0) return true;
            TickOnce();
        }
        return false;
    }
    // The port of a node's own UDP transport, as a script literal.
    static std::string PortOf(Orrery::NetworkNode& node)
    {
        auto* udp = dynamic_cast<GX4::UDP*>(node.Transport().get());
        return udp != nullptr ? std::to_string(udp->OwnEndpoint().Port()) : "0";
    }
};

}  // namespace NetTest
