#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Zan {

// The bytes a writer is given, held until it closes and then written as the file whole
// (Host::ReplaceFileWhole): a failed save leaves the earlier file as it was, and a saved one
// keeps what a plain write would have kept (a read-only file's refusal, its mode and owner,
// names up to the file system's limit, a writable file in a read-only folder). What the layout
// library writes (a table, a script's text) is already held whole in memory. Used by the thread
// of the writer that holds it.
class WholeFileBuffer {
public:
    // False when a plain write could not open path (a script-visible name).
    bool Open(const char* path);
    bool IsOpen() const { return !path_.empty(); }
    // Writes at the position; false (and the save fails) when not open or past what a 32-bit
    // position says.
    bool Write(const void* data, std::size_t count);
    // Origin 0 from the start, 1 from the position, 2 from the end: the new position, or -1 with
    // the position unchanged.
    std::int64_t Seek(std::int64_t offset, int origin);
    std::int64_t Tell() const { return IsOpen() ? static_cast<std::int64_t>(position_) : -1; }
    std::int64_t Size() const { return IsOpen() ? static_cast<std::int64_t>(bytes_.size()) : -1; }
    // Marks the save failed: Close keeps the earlier file.
    void Fail() { failed_ = true; }
    bool Failed() const { return failed_; }
    // Writes the bytes as the file unless a write failed; true when the file holds them.
    bool Close();

private:
    std::string path_;
    std::vector<std::uint8_t> bytes_;
    std::size_t position_ = 0;
    bool failed_ = false;
};

}  // namespace Zan
