#pragma once

#include "core/files/data/BlobReader.h"
#include "core/files/data/BlobWriter.h"

#include <squirrel.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace GX4 {

// Every tag is the Squirrel 3 object-type value of what follows it.
inline constexpr std::uint32_t kBlobTagNull = 0x01000001;  // also ends a container
inline constexpr std::uint32_t kBlobTagBool = 0x01000008;
inline constexpr std::uint32_t kBlobTagInteger = 0x05000002;
inline constexpr std::uint32_t kBlobTagFloat = 0x05000004;
inline constexpr std::uint32_t kBlobTagString = 0x08000010;
inline constexpr std::uint32_t kBlobTagTable = 0x0A000020;
inline constexpr std::uint32_t kBlobTagArray = 0x08000040;
inline constexpr std::uint32_t kBlobTagUserData = 0x0A000080;
inline constexpr std::uint32_t kBlobEndTag = kBlobTagNull;

// Containers nested deeper than this are neither written nor read: a table that holds itself
// would otherwise recurse until the stack runs out, and hostile data could do the same.
inline constexpr int kMaxBlobNesting = 64;

// The smallest array entry is an integer key and a value tag (12 bytes): an element count
// larger than the bytes left divided by this cannot be genuine, nor can counts that together
// pass the body's bytes divided by it.
inline constexpr std::size_t kMinArrayEntryBytes = 12;

// The largest serialised table written or read (the body before compression); table files,
// memory blobs and peers cannot make the reader allocate more.
inline constexpr std::size_t kMaxTableBodyBytes = 64u * 1024 * 1024;

// Most serialised tables fit a body buffer of this size, so the serialiser rarely grows it.
inline constexpr std::size_t kInitialTableBodyBytes = 1024000;

// Appends the entries of a table or array and its end tag; any other object gives only the
// end tag. Entries whose key is neither an integer nor a string, and values the format has no
// tag for (functions, instances, userdata not made by the reader), are skipped as the format
// intends. False, with the reason and the entry's key path in refusal, when a value would not
// come back as it is: an integer (key or value) outside 32 bits, a string holding a NUL byte,
// nesting deeper than kMaxBlobNesting, or a body past kMaxTableBodyBytes (the bytes written are
// then incomplete).
bool WriteScriptValue(BlobWriter& buffer, HSQUIRRELVM vm, const HSQOBJECT& object, std::string* refusal = nullptr);

// Reads one container's entries into the target table or array with raw sets. Keys of the
// target that the data does not name stay. Texts are read whole by their byte count. No bytes
// at all read nothing. A body that is not whole is refused whole: false, the target unchanged
// and the reason in refusal. That is a body cut before its end marker, a text, userdata or
// array count the bytes left cannot hold, array counts that together claim more elements than
// the body's bytes, or containers nested deeper than kMaxBlobNesting.
bool ReadScriptValue(BlobReader& buffer, HSQUIRRELVM vm, const HSQOBJECT& target, std::string* refusal = nullptr);

}  // namespace GX4
