#pragma once

#include <cstdint>
#include <string_view>

namespace pfx {

// Resources by name: textures, models and effect binaries register under their file names; the
// value is the address of the resource's handle object, 0 meaning "not found" to every caller.
class HashInterface {
public:
    virtual ~HashInterface() = default;
    // Keeps the first value when the name is present; the name is copied.
    virtual void Add(std::u16string_view name, std::uintptr_t value) = 0;
    virtual void Remove(std::u16string_view name) = 0;
    virtual void Clear() = 0;
    virtual bool Contains(std::u16string_view name) const = 0;
    virtual std::uintptr_t Find(std::u16string_view name, std::uintptr_t defaultValue) const = 0;
};

}  // namespace pfx
