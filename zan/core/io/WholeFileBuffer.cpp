/*
 * Collects a writer's bytes in memory with a position no larger than kMostBytes. On Close it hands
 * them all to Host::ReplaceFileWhole unless a write failed. An empty path_ means closed, and Close
 * resets every field, so one object can be reopened.
 */
#include "zan/core/io/WholeFileBuffer.h"

#include "host/files/ReplaceFile.h"
#include "host/text/LoosePath.h"

#include <cstring>
#include <limits>
#include <new>

namespace Zan {
namespace {

constexpr std::size_t kMostBytes = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());

}  // namespace

bool WholeFileBuffer::Open(const char* path)
{
    // Closing first saves any file still open before the new path is taken.
    Close();
    if (path == nullptr)
        return false;
    std::optional<std::string> diskPath = Host::MapLoosePath(path);
    if (!diskPath || !Host::MayWriteFile(*diskPath))
        return false;
    path_ = std::move(*diskPath);
    failed_ = false;
    return true;
}

bool WholeFileBuffer::Write(const void* data, std::size_t count)
{
    // Written as a subtraction: position_ never exceeds kMostBytes, so position_ + count cannot
    // overflow.
    if (!IsOpen() || (data == nullptr && count > 0) || count > kMostBytes - position_) {
        failed_ = true;
        return false;
    }
    if (count == 0)
        return true;
    try {
        // A write past the end grows the vector with zeros; position 100 and count 50 on 80 bytes
        // resizes it to 150.
        if (bytes_.size() < position_ + count)
            bytes_.resize(position_ + count);
    } catch (const std::bad_alloc&) {
        failed_ = true;
        return false;
    }
    std::memcpy(bytes_.data() + position_, data, count);
    position_ += count;
    return true;
}

std::int64_t WholeFileBuffer::Seek(std::int64_t offset, int origin)
{
    if (!IsOpen() || origin < 0 || origin > 2)
        return -1;
    const std::int64_t base = origin == 0 ? 0 : origin == 1 ? static_cast<std::int64_t>(position_)
                                                            : static_cast<std::int64_t>(bytes_.size());
    const std::int64_t target = base + offset;
    if (target < 0 || target > static_cast<std::int64_t>(kMostBytes))
        return -1;
    // A write past the end fills the gap with zeros, as a file does.
    position_ = static_cast<std::size_t>(target);
    return target;
}

bool WholeFileBuffer::Close()
{
    if (!IsOpen())
        return false;
    const bool saved = !failed_ && Host::ReplaceFileWhole(path_, bytes_.data(), bytes_.size());
    path_.clear();
    // Swapping with an empty vector releases the memory, which clear alone would keep.
    std::vector<std::uint8_t>().swap(bytes_);
    position_ = 0;
    failed_ = false;
    return saved;
}

}  // namespace Zan
