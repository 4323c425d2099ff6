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

// How deep records may be read inside records (layers in a layer's key or timeline list, a key
// frame's layout, a chip's attachment): each level takes stack, so a file may not choose the
// depth. Documents nest three or four deep; sixty-four levels take a small part of any stack.
constexpr int kMostRecordDepth = 64;

// A new object of the binder's class loaded with version, one record level below the caller.
// Null (nothing left behind) on a null binder, a failed creation or a failed load, and when the
// record would lie more than kMostRecordDepth deep, which is noted for the load to report
// (NoteReadFault) before anything is made. Every reader of a record inside a record passes here.
ISerializable* LoadNewObject(IPropertyBinder* binder, IFileIO* stream, int version);

// u32 class id, then a new object of that class loaded with version (LoadNewObject). Null
// (nothing left behind) on a failed read, an unknown id, a failed creation or a failed load.
ISerializable* ReadSerializable(IFileIO* stream, int version);

}  // namespace Zan
