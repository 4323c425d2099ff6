#pragma once

#include "core/files/LittleEndian.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace GX4 {

// Growing byte array with a write cursor at its end; every number is little-endian. Appends go
// through one capacity check (Extend) and write in place. The storage is sized ahead, at least
// doubling when it grows; it is never zero-filled, and grows with realloc, which moves large
// blocks by remapping their pages instead of copying them. Used by one thread at a time.
class BlobWriter {
public:
    BlobWriter() = default;
    explicit BlobWriter(std::size_t initialCapacity) { Grow(initialCapacity); }

    void WriteU32(std::uint32_t value) { StoreU32(Extend(4), value); }
    void WriteByte(std::uint8_t value) { *Extend(1) = value; }
    void WriteBytes(const void* source, std::size_t n)
    {
        if (n != 0)
            std::memcpy(Extend(n), source, n);
    }

    std::size_t Size() const { return size_; }
    // The bytes written (null while none are).
    const std::uint8_t* Data() const { return storage_.get(); }
    // A copy of the bytes written.
    std::vector<std::uint8_t> Bytes() const { return std::vector<std::uint8_t>(Data(), Data() + size_); }

private:
    struct Free {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };

    // Room for n more bytes; returns where they go.
    std::uint8_t* Extend(std::size_t n)
    {
        if (capacity_ - size_ < n) [[unlikely]]
            Grow(std::max({size_ + n, 2 * capacity_, std::size_t{64}}));
        std::uint8_t* at = storage_.get() + size_;
        size_ += n;
        return at;
    }

    void Grow(std::size_t capacity)
    {
        if (capacity <= capacity_)
            return;
        void* grown = std::realloc(storage_.get(), capacity);
        if (grown == nullptr)
            throw std::bad_alloc();
        static_cast<void>(storage_.release());
        storage_.reset(static_cast<std::uint8_t*>(grown));
        capacity_ = capacity;
    }

    std::unique_ptr<std::uint8_t[], Free> storage_;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
};

}  // namespace GX4
