#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace Zan {

class IFileIO;
class IPropertyBinder;
class ISerializable;

using BinderRegistry = std::map<std::string, IPropertyBinder*>;

// The process-wide registry, by class key and legacy key; made on first use.
BinderRegistry& GetBinderRegistry();

// The class id files carry: boost's hash_combine step over the key's bytes, each sign-extended
// from a signed byte, in 32-bit arithmetic ("Layer" is 0x79890BB2).
std::uint32_t HashClassKey(const std::string& key);

// The binder of the first key (registry order) hashing to id; a null pointer when none does.
IPropertyBinder* const& FindBinderByClassId(std::uint32_t id);

// u32 class id, then a new object of that class loaded with version. Null (nothing left behind)
// on a failed read, an unknown id, a failed creation or a failed load.
ISerializable* ReadSerializable(IFileIO* stream, int version);

}  // namespace Zan
