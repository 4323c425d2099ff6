/*
 * Loads a take file into a _Take: clip names and lengths, then the root record, then the remaining
 * nodes depth-first through ReadNodeTree, each linked to its parent and entered in the name map. A
 * failed read leaves the take empty.
 */
#include "platform/model/Take.h"

#include "core/files/PackageFileSystem.h"
#include "platform/graphics/image/MemberBytes.h"
#include "platform/model/NodeTree.h"

#include <cstring>

namespace GX4 {

namespace {

constexpr char kRefusedMagic[4] = {'G', 'X', 'T', 'K'};
// Name length and animated flag.
constexpr std::size_t kMinimumNodeBytes = 4 + 1;

}  // namespace

std::shared_ptr<_Take> _Take::Create()
{
    return std::make_shared<_Take>();
}

bool _Take::Load(const char* path, _Take& take)
{
    std::vector<std::uint8_t> bytes;
    if (!ReadFileBytes(path, GetPackageFileSystem(), bytes))
        return false;
    ByteCursor in(bytes.data(), bytes.size());
    return take.Read(in);
}

bool _Take::Read(ByteCursor& in)
{
    *this = _Take{};
    if (in.Size() >= sizeof kRefusedMagic && std::memcmp(in.Data(), kRefusedMagic, sizeof kRefusedMagic) == 0)
        return false;
    // Reading starts at byte 0 whatever position the cursor had before.
    in.Seek(0);
    clipCount = in.U32();
    // Each clip brings at least a name length, its value and its length.
    if (!in.Ok() || !in.Has(clipCount, 12))
        return false;
    for (std::uint32_t clip = 0; clip < clipCount; ++clip) {
        std::string name;
        in.String(name);
        // A repeated clip name keeps the value of its last entry.
        clipNames[name] = in.U32();
    }
    clipLengths.resize(clipCount);
    for (auto& length : clipLengths)
        length = in.U32();

    auto root = std::make_unique<TakeNode>();
    in.String(root->name);
    root->animated = in.U8();  // the root has no curves whatever its flag says
    if (!in.Ok())
        return false;
    nodes.push_back(std::move(root));
    const bool read = ReadNodeTree(in, 0, kMinimumNodeBytes, [&](std::int32_t parentIndex) -> std::int32_t {
        auto node = std::make_unique<TakeNode>();
        if (!node->Read(in, clipCount))
            return -1;
        // A node's index is its slot in nodes, so every parent is stored before its children and
        // parentIndex already names a stored node.
        node->index = static_cast<std::int32_t>(nodes.size());
        node->parent = nodes[parentIndex].get();
        nodeNames[node->name] = node->index;
        nodes.push_back(std::move(node));
        return nodes.back()->index;
    });
    // A partially read tree is dropped rather than kept.
    if (!read) {
        *this = _Take{};
        return false;
    }
    nodeCount = static_cast<std::uint32_t>(nodes.size());
    return true;
}

bool _Take::HasSameNodes(const _Take& take, const _Take& other)
{
    if (take.nodeCount != other.nodeCount)
        return false;
    // Starts at 1 because the root has no parent; the equal node counts keep both index ranges
    // valid.
    for (std::uint32_t i = 1; i < take.nodeCount; ++i) {
        if (take.nodes[i]->parent->index != other.nodes[i]->parent->index)
            return false;
    }
    return true;
}

std::int32_t _Take::FindNodeIndex(const std::string& name) const
{
    const auto found = nodeNames.find(name);
    return found == nodeNames.end() ? -1 : found->second;
}

}  // namespace GX4
