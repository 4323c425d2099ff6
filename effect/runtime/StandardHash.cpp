/*
 * Implements the name hash as an ordered map behind one mutex: each call locks, does one look-up
 * or change and unlocks, so no caller sees another's change half done.
 */
#include "effect/runtime/StandardHash.h"

namespace pfx {

void StandardHash::Add(std::u16string_view name, std::uintptr_t value)
{
    std::lock_guard lock(mutex_);
    // When the name is already present, nothing changes and the first value stays registered.
    if (entries_.find(name) == entries_.end()) {
        entries_.emplace(std::u16string(name), value);
    }
}

void StandardHash::Remove(std::u16string_view name)
{
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(name);
    if (found != entries_.end()) {
        entries_.erase(found);
    }
}

void StandardHash::Clear()
{
    std::lock_guard lock(mutex_);
    entries_.clear();
}

bool StandardHash::Contains(std::u16string_view name) const
{
    std::lock_guard lock(mutex_);
    return entries_.find(name) != entries_.end();
}

std::uintptr_t StandardHash::Find(std::u16string_view name, std::uintptr_t defaultValue) const
{
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(name);
    return found == entries_.end() ? defaultValue : found->second;
}

std::size_t StandardHash::Size() const
{
    std::lock_guard lock(mutex_);
    return entries_.size();
}

}  // namespace pfx
