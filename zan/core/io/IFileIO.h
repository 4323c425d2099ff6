#pragma once

// Every byte the layout library reads or writes passes through an IFileIO that OpenFileReader
// or OpenFileWriter hands out. The application installs factories (readers over the package
// archives, writers over loose files); without them the library falls back to its own disk
// reader and writer. An IFileIO belongs to its caller and is used by one thread at a time; the
// factories are installed once during start-up.
//
// Writers never destroy the file they replace before the new one is complete: the bytes are
// held until a clean Close writes them as the file whole, keeping what a plain write would have
// kept (Host::ReplaceFileWhole). Flush tells a saver whether every write so far was taken, Finish
// whether the file now holds them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <typeinfo>

#include "core/files/LittleEndian.h"

namespace Zan {

class IFileIO {
public:
    virtual ~IFileIO() = default;
    virtual bool Open(const char* path) = 0;
    // True when at least one byte was delivered (a short read counts); false at the end, for
    // zero bytes and on writers.
    virtual bool Read(void* buffer, int count) = 0;
    virtual bool Write(const void* buffer, int count) = 0;
    // Origin 0 from the start, 1 from the current position, 2 from the end. The result is the
    // new position of the underlying file, which for an archive member is its place in the
    // archive: measure positions with Tell.
    virtual std::int32_t Seek(std::int32_t offset, int origin) = 0;
    virtual void Close() = 0;
    // When type is the dynamic type of the inner handle object, stores its address in *out.
    virtual bool QueryHandle(const std::type_info& type, void** out) = 0;
    virtual std::int64_t GetSize() = 0;
    // Writers: pushes buffered bytes to the file and answers whether every write so far
    // succeeded. Readers answer false.
    virtual bool Flush() = 0;
    // Closes; a writer answers whether the file now holds every byte written (when not, the
    // earlier file is as it was). Readers answer true.
    virtual bool Finish()
    {
        Close();
        return true;
    }
    // Bytes from the start of the file, or of the member for an archive member: the one
    // position to compare with GetSize. A stream whose Seek answers another position (the
    // archive reader) overrides it.
    virtual std::int64_t Tell() { return Seek(0, 1); }

    // A number (integer, enum or float of 1, 2, 4 or 8 bytes), stored little-endian. A short
    // read keeps Read's rule: the bytes that arrived replace the first (lowest) bytes of value,
    // the others stay as they were.
    template <class V>
    bool ReadNumber(V& value)
    {
        std::uint8_t bytes[sizeof(V)];
        GX4::StoreLittle(bytes, value);
        const bool read = Read(bytes, static_cast<int>(sizeof bytes));
        value = GX4::LoadLittle<V>(bytes);
        return read;
    }
    template <class V>
    bool WriteNumber(V value)
    {
        std::uint8_t bytes[sizeof(V)];
        GX4::StoreLittle(bytes, value);
        return Write(bytes, static_cast<int>(sizeof bytes));
    }

    // A u32 byte count, then that many bytes; out keeps the bytes up to the first NUL. False (out
    // unchanged) when either read fails. The bytes are taken as they arrive, so a stored length
    // larger than the data sizes nothing beyond what the stream holds.
    bool ReadString(std::string& out);
    // Exactly length bytes into out (false when a read fails or length is 0), taken as they
    // arrive; the text is cut at its first NUL.
    bool ReadStringBytes(std::uint32_t length, std::string& out);
    // Exactly count bytes into buffer, taken as they arrive; false when fewer come.
    bool ReadWhole(std::uint8_t* buffer, std::size_t count);
    // Moves forward by an unsigned count of bytes (one past the data at most).
    void SkipForward(std::uint32_t count);
};

}  // namespace Zan
