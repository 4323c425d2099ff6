#include "platform/model/NodeTree.h"

#include <utility>
#include <vector>

namespace GX4 {

namespace {

bool ReadChildCount(ByteCursor& in, std::size_t minimumRecordBytes, std::uint32_t& count)
{
    // Every child brings at least its record and a child count of its own.
    count = in.U32();
    return in.Ok() && in.Has(count, minimumRecordBytes + 4);
}

}  // namespace

bool ReadNodeTree(ByteCursor& in, std::int32_t rootIndex, std::size_t minimumRecordBytes,
                  const std::function<std::int32_t(std::int32_t parentIndex)>& readChild)
{
    std::uint32_t count = 0;
    if (!ReadChildCount(in, minimumRecordBytes, count))
        return false;
    // (node whose list is being read, children of it still to read)
    std::vector<std::pair<std::int32_t, std::uint32_t>> open;
    open.emplace_back(rootIndex, count);
    while (!open.empty()) {
        auto& [parent, remaining] = open.back();
        if (remaining == 0) {
            open.pop_back();
            continue;
        }
        --remaining;
        const std::int32_t child = readChild(parent);
        if (child < 0 || !in.Ok() || !ReadChildCount(in, minimumRecordBytes, count))
            return false;
        open.emplace_back(child, count);
    }
    return in.Ok();
}

}  // namespace GX4
