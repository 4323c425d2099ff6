#pragma once

#include <squirrel.h>

#include <cstddef>
#include <string>

namespace GX4 {

class PackageFileSystem;

// Table files: u32 length of the compressed stream, then the zlib stream of the serialised table.

// Reads a table file into the target (a table; an array takes integer keys): from the package
// archives when a package file system is given, else a loose file. An empty file, or one of a
// stream length of 0 and nothing else, loads nothing and gives true; bytes after a stream it
// states (one of 1 byte or more) are not read. False when the file cannot be opened, or when it
// is not whole, judged from the file as it is: a file of 1 to 3 bytes (cut inside its length), a
// stated 0 with bytes behind it, one shorter than the stream length it states (even when the
// bytes present inflate), a stated stream that is not one whole stream (it does not inflate to
// its end, or it ends before the stated length does: other bytes or a second stream follow), a
// stream or table past what kMaxTableBodyBytes allows, or a body the reader refuses (see
// ReadScriptValue). Nothing is loaded then and refusal says why.
bool LoadTableFile(HSQUIRRELVM vm, const char* path, const HSQOBJECT& target, PackageFileSystem* packageFileSystem,
                   std::string* refusal = nullptr);

// The same over the bytes of a whole table file already in memory.
bool ReadTableFileBytes(HSQUIRRELVM vm, const void* bytes, std::size_t size, const HSQOBJECT& target,
                        std::string* refusal = nullptr);

// Script functions of the system table.
// LoadTable(path, table): a loose file.
bool LoadTable(HSQUIRRELVM vm, const char* path, const HSQOBJECT& table, std::string* refusal = nullptr);
// LoadTableEx(path, table, fromPackage): through the global package file system when fromPackage.
bool LoadTableEx(HSQUIRRELVM vm, const char* path, const HSQOBJECT& table, bool fromPackage,
                 std::string* refusal = nullptr);
// SaveTable(path, table): false when the table cannot be serialised (a value the format cannot
// carry, nested too deep or too large: refusal then names the entry), compressed or written;
// the old file then stays as it was.
bool SaveTable(HSQUIRRELVM vm, const char* path, const HSQOBJECT& table, std::string* refusal = nullptr);

}  // namespace GX4
