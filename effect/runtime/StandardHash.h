#pragma once

#include <map>
#include <mutex>
#include <string>

#include "effect/runtime/HashInterface.h"

namespace pfx {

// An ordered map from owned UTF-16 names (unsigned code-unit order, no folding) to values.
// Every operation takes the hash's own lock: binaries load on the game thread and the System's
// worker, the loader thread looks names up, and textures leave on whatever thread drops them.
class StandardHash final : public HashInterface {
public:
    void Add(std::u16string_view name, std::uintptr_t value) override;
    void Remove(std::u16string_view name) override;
    void Clear() override;
    bool Contains(std::u16string_view name) const override;
    std::uintptr_t Find(std::u16string_view name, std::uintptr_t defaultValue) const override;
    // Owned name copies.
    std::size_t Size() const;

private:
    mutable std::mutex mutex_;
    // The keys are the owned copies; std::less<> lets look-ups compare the caller's view
    // without copying it.
    std::map<std::u16string, std::uintptr_t, std::less<>> entries_;
};

}  // namespace pfx
