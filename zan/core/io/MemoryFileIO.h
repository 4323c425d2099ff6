#pragma once

#include "zan/core/io/IFileIO.h"

#include <cstdint>
#include <vector>

namespace Zan {

// A byte stream in memory with the readers' rules (short reads true, zero-byte reads and reads
// at the end false) and a writer's (writes append or overwrite at the position). For tests,
// fuzzing and in-memory copies.
class MemoryFileIO : public IFileIO {
public:
    MemoryFileIO() = default;
    explicit MemoryFileIO(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    MemoryFileIO(const std::uint8_t* data, std::size_t size) : bytes_(data, data + size) {}

    // Always true: the bytes stay as they are.
    bool Open(const char* path) override;
    bool Read(void* buffer, int count) override;
    bool Write(const void* buffer, int count) override;
    // Positions outside the bytes are clamped to them.
    std::int32_t Seek(std::int32_t offset, int origin) override;
    void Close() override {}
    bool QueryHandle(const std::type_info& type, void** out) override;
    std::int64_t GetSize() override { return static_cast<std::int64_t>(bytes_.size()); }
    std::int64_t Tell() override { return static_cast<std::int64_t>(position_); }
    bool Flush() override { return true; }

    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
    std::size_t Position() const { return position_; }
    void Rewind() { position_ = 0; }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

}  // namespace Zan
