#pragma once

#include <cstdint>

namespace pfx {

// One run of simulation steps, built on the caller's stack. The engine always steps whole
// frames: rate 1.0, time step 65,536 (1.0 in 16.16) and count factor 1.0.
class UpdateInfo {
public:
    UpdateInfo() = default;
    UpdateInfo(float rate, std::int32_t timeStep, float countFactor)
        : rate(rate), timeStep(timeStep), countFactor(countFactor)
    {
    }
    virtual ~UpdateInfo() = default;
    // Around each primitive pass; nothing in the engine.
    virtual void BeginPrimitiveUpdate(const void*) {}
    virtual void EndPrimitiveUpdate(const void*) {}

    float rate = 1.0f;
    std::int32_t timeStep = 65536;
    float countFactor = 1.0f;
};

}  // namespace pfx
