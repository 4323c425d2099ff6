#pragma once

#include <atomic>
#include <memory>

namespace pfx {
class Effect;
}

namespace Orrery {

class IFX;

// One loaded effect file, shared by every effect made from it, with a pool of playing
// instances. AcquireInstance runs where instances are made (the loader thread), ReleaseInstance
// where effects die, ClearPool in the device-lost hook with the loader stopped.
class IFXBinary {
public:
    virtual ~IFXBinary() = default;
    virtual std::shared_ptr<IFX>* GetManager() = 0;
    // A pooled instance, reset, or a new one; null when none can be built, or when cancel
    // (read between warm-up steps) turned true before its warm-up ended.
    virtual pfx::Effect* AcquireInstance(const std::atomic<bool>* cancel = nullptr) = 0;
    virtual void ReleaseInstance(pfx::Effect* instance) = 0;
    virtual bool ClearPool() = 0;
    virtual bool IsLoading() = 0;
};

}  // namespace Orrery
