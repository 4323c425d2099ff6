#pragma once

#include "core/files/ByteCursor.h"
#include "platform/model/TakeNode.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace GX4 {

// A loaded take: the node tree in file order (root first) with its key curves, the clips'
// lengths and names. Immutable after loading and shared by the take players.
class _Take {
public:
    static std::shared_ptr<_Take> Create();

    // Opens path through the published package file system (loose files without one) and reads
    // the take. False when it does not open, begins with "GXTK" or is not a whole take file.
    static bool Load(const char* path, _Take& take);
    // The take file from its first byte.
    bool Read(ByteCursor& in);

    // Same node count and, for every node but the root, the same parent index.
    static bool HasSameNodes(const _Take& take, const _Take& other);

    // Index of a node by exact name; the root is not in the map. -1 when absent.
    std::int32_t FindNodeIndex(const std::string& name) const;

    std::vector<std::unique_ptr<TakeNode>> nodes;
    std::uint32_t nodeCount = 0;
    std::uint32_t clipCount = 0;
    std::vector<std::uint32_t> clipLengths;
    std::unordered_map<std::string, std::uint32_t> clipNames;
    std::unordered_map<std::string, std::int32_t> nodeNames;
};

}  // namespace GX4
