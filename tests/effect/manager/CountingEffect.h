/*
 * A fake effect for manager tests that counts CreateInstance and Update calls in atomics, runs an
 * optional test hook from each, and records the device lost and reset calls in a list under a
 * mutex. GetShared relies on shared_from_this, so an instance must be owned by a std::shared_ptr
 * before the manager asks for it.
 */
#pragma once

// A fake playing effect that counts what the manager asks of it and logs the device hooks.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "effect/manager/IFXEffect.h"

namespace Orrery::Testing {

class CountingEffect : public IFXEffect, public std::enable_shared_from_this<CountingEffect> {
public:
    std::shared_ptr<IFXEffect> GetShared() override { return shared_from_this(); }
    // The call is counted and the hook runs before the result is returned, so setting giveInstance
    // to false makes creation fail while still counting the attempt.
    bool CreateInstance() override
    {
        ++instances;
        if (onCreate) {
            onCreate();
        }
        return giveInstance;
    }
    void OnLostDevice() override { Log("lost"); }
    void OnResetDevice() override { Log("reset"); }
    void SetFrame(float) override {}
    void Draw() override {}
    void Rewind() override {}
    void Stop() override {}
    void SetWorldMatrix(const D3DXMATRIX*) override {}
    void SetColor(float, float, float, float) override {}
    void SetColorVector(const D3DXVECTOR4*) override {}
    void SetOffset(float, float, float) override {}
    void SetOffsetVector(const D3DXVECTOR4*) override {}
    bool IsFinished() override { return false; }
    bool Update() override
    {
        ++updates;
        if (onUpdate) {
            onUpdate();
        }
        return true;
    }

    // Returns a copy taken under the lock, so a test can read the log while device hooks append to
    // it.
    std::vector<std::string> Events()
    {
        std::lock_guard lock(mutex_);
        return events_;
    }

    std::atomic<int> instances{0};
    std::atomic<int> updates{0};
    bool giveInstance = true;
    std::function<void()> onCreate;
    std::function<void()> onUpdate;

private:
    void Log(const char* event)
    {
        std::lock_guard lock(mutex_);
        events_.push_back(event);
    }

    std::mutex mutex_;
    std::vector<std::string> events_;
};

}  // namespace Orrery::Testing
