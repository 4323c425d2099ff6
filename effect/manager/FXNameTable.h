#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "effect/runtime/StandardHash.h"

namespace Orrery {

// One kind of named resource (textures, models or referenced binaries): the manager's weak
// cache by name and the runtime's names hash, kept consistent under one lock. The lock is held
// while a resource loads, so two threads asking for one name get one object; it is recursive
// because loading a binary may ask for further names of the same kind. Resources unregister
// through a weak reference to the table, so one that outlives the manager does no harm.
class FXNameTable {
public:
    using Lock = std::unique_lock<std::recursive_mutex>;

    Lock Hold() { return Lock(mutex_); }
    // The living resource of the name, or empty. Hold the lock.
    std::shared_ptr<void> Find(const std::u16string& name);
    // Caches the resource and registers it in the hash under the name with value, replacing
    // what a dead resource of the same name left. Hold the lock.
    void Insert(const std::u16string& name, const std::shared_ptr<void>& resource, std::uintptr_t value);
    // The resource of value dies: its name leaves the hash unless another resource holds it.
    void Forget(const std::u16string& name, std::uintptr_t value);

    pfx::StandardHash& Hash() { return hash_; }

private:
    std::recursive_mutex mutex_;
    std::map<std::u16string, std::weak_ptr<void>> cache_;
    pfx::StandardHash hash_;
};

}  // namespace Orrery
