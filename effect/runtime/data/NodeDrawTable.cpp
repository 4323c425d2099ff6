/*
 * Lays out, per vertex-buffer row, one draw record for each node, and sizes and places those
 * nodes' vertices. Build allocates the rows and their records, gives each node one state block
 * shared by every row, computes each row's byte total from the counts and opens the row with the
 * vertex manager's Begin. AllocateNodeVertices then recomputes a row's bytes for one pass, takes a
 * single allocation from the manager and slices it among the nodes in node order. Release closes
 * each row that received space with Finish before freeing anything, because Free resets rows and
 * rowCount.
 */
#include "effect/runtime/data/NodeDrawTable.h"

#include <algorithm>
#include <new>

#include "effect/runtime/Environment.h"
#include "effect/runtime/VertexManagerInterface.h"
#include "effect/runtime/data/Allocation.h"
#include "effect/runtime/data/SpawnSlot.h"

namespace pfx {
namespace {

// A MassParticle node's block: two words, then the address of its GPU-particle state.
constexpr std::int32_t kGpuParticleStateWords = 4;
constexpr std::int32_t kModelInstanceBytes = 92;
constexpr std::int32_t kPointVertexBytes = 20;
constexpr std::int32_t kMassVertexBytes = 8;

}  // namespace

// Words per node: 2 for SimpleParticle and Model, 4 for MassParticle and Stripe, and 3 for Quad,
// Particle and any other value. Build packs the blocks back to back by these counts, so Build and
// StateWord must agree on them.
std::int32_t NodeDrawTable::StateWords(std::int32_t drawKind)
{
    switch (drawKind) {
    case kDrawSimpleParticle:
    case kDrawModel: return 2;
    case kDrawMassParticle: return kGpuParticleStateWords;
    case kDrawStripe: return 4;
    default: return 3;
    }
}

std::uint32_t NodeDrawTable::StateWord(const NodeDrawRecord* node, std::int32_t index)
{
    // The bound comes from the node's own draw kind. A caller reading by another kind's layout
    // gets 0 instead of reading into the next node's block.
    if (!node || !node->stateBlock || index < 0 ||
        index >= StateWords(static_cast<std::int32_t>(node->drawKind))) {
        return 0;
    }
    return node->stateBlock[index];
}

std::int32_t NodeDrawTable::StrideForLayerMode(std::int32_t mode)
{
    // Mode 5 gives 60 bytes, mode 0 gives 16 + 8 = 24, and every other mode gives 16 + 16 = 32.
    if (mode == 5) {
        return 60;
    }
    return 16 + 8 * (mode == 0 ? 1 : 2);
}

bool NodeDrawTable::Build(std::int32_t rowTotal, const NodeTableEntry* nodes, std::int32_t count,
                          const void* rootRecord, const std::int32_t* countsA, const std::int32_t* countsB,
                          const std::int32_t* strides)
{
    root = rootRecord;
    nodeCount = count;
    // The row count is held to 0..kMaxRows, so 100 becomes 64 and -3 becomes 0.
    rowTotal = std::clamp(rowTotal, 0, kMaxRows);
    rows = static_cast<NodeDrawRow*>(AllocateBlock(std::int64_t{rowTotal} * sizeof(NodeDrawRow)));
    if (!rows) {
        return false;
    }
    // rowCount is set only once the row array exists. If a later records allocation fails, Build
    // returns false and the rows after it keep null records.
    rowCount = rowTotal;
    for (std::int32_t r = 0; r < rowCount; ++r) {
        new (&rows[r]) NodeDrawRow();
    }
    for (std::int32_t r = 0; r < rowCount; ++r) {
        rows[r].records = static_cast<NodeDrawRecord*>(AllocateBlock(std::int64_t{count} * sizeof(NodeDrawRecord)));
        if (!rows[r].records) {
            return false;
        }
        for (std::int32_t i = 0; i < count; ++i) {
            new (&rows[r].records[i]) NodeDrawRecord();
            // Every row gets the same draw kind and emitter record for node i; only the counts,
            // sizes and vertex pointers differ per row.
            rows[r].records[i].drawKind = static_cast<std::uintptr_t>(nodes[i].drawKind);
            rows[r].records[i].record = nodes[i].record;
        }
    }
    std::int64_t words = 0;
    // This sums every node's block size. For example, Quad, Model and Stripe give 3 + 2 + 4 = 9
    // words, with blocks at 0, 3 and 5.
    for (std::int32_t i = 0; i < count; ++i) {
        words += StateWords(nodes[i].drawKind);
    }
    stateBlocks = static_cast<std::uint32_t*>(AllocateBlock(words * 4));
    if (!stateBlocks) {
        return false;
    }
    // Zeroing makes every word a kind does not set below read as 0.
    std::fill(stateBlocks, stateBlocks + words, 0u);
    std::int64_t at = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        std::uint32_t* block = stateBlocks + at;
        const std::int32_t kind = nodes[i].drawKind;
        // The stride goes to word 2 for Quad and Particle and to word 3 for Stripe, which is where
        // ComputeRowBytes reads it. Model's word 1 holds its fixed instance size.
        if (kind == kDrawQuad || kind == kDrawParticle) {
            block[2] = static_cast<std::uint32_t>(strides[i]);
        } else if (kind == kDrawStripe) {
            block[3] = static_cast<std::uint32_t>(strides[i]);
        } else if (kind == kDrawModel) {
            block[1] = kModelInstanceBytes;
        }
        // Each row points at the same block for node i, so a state change made through one row is
        // seen by all rows.
        for (std::int32_t r = 0; r < rowCount; ++r) {
            rows[r].records[i].stateBlock = block;
        }
        at += StateWords(kind);
    }
    VertexManagerInterface* manager = Environment::Get().vertexManager;
    for (std::int32_t r = 0; r < rowCount; ++r) {
        VertexRowRecord record;
        // The row total is held to INT32_MAX before the narrowing cast. Begin may rewrite rowWord,
        // which is stored back; with no manager, the word passes through unchanged.
        record.byteCount = static_cast<std::int32_t>(std::min<std::int64_t>(ComputeRowBytes(r, countsA, countsB), INT32_MAX));
        record.rowWord = rows[r].rowWord;
        if (manager) {
            manager->Begin(record);
        }
        rows[r].rowWord = record.rowWord;
    }
    return true;
}

std::int64_t NodeDrawTable::ComputeRowBytes(std::int32_t row, const std::int32_t* countsA, const std::int32_t* countsB)
{
    std::int64_t total = 0;
    for (std::int32_t i = 0; i < nodeCount; ++i) {
        NodeDrawRecord& record = rows[row].records[i];
        // Null count arrays and negative counts both count as 0 primitives.
        const std::int64_t a = countsA ? std::max(countsA[i], 0) : 0;
        const std::int64_t b = countsB ? std::max(countsB[i], 0) : 0;
        const auto kind = static_cast<std::int32_t>(record.drawKind);
        std::int64_t bytes = 0;
        switch (kind) {
        case kDrawQuad:
        // Quad and Particle take six vertices of the node's stride per primitive, so 10 primitives
        // at stride 24 give 10 * 24 * 6 = 1440 bytes.
        case kDrawParticle: bytes = a * record.stateBlock[2] * 6; break;
        case kDrawSimpleParticle: bytes = a * kPointVertexBytes; break;
        case kDrawMassParticle: bytes = a * kMassVertexBytes; break;
        case kDrawModel: bytes = a * kModelInstanceBytes; break;
        // Stripe takes two vertices per point over a + b points, so 3 + 2 points at stride 32 give
        // 5 * 32 * 2 = 320 bytes.
        case kDrawStripe: bytes = (a + b) * record.stateBlock[3] * 2; break;
        // Unknown draw kinds need no vertex bytes.
        default: break;
        }
        // The counts and size are stored in the row's record as a side effect;
        // AllocateNodeVertices later walks vertexBytes to place each node.
        record.primitiveCount = static_cast<std::uintptr_t>(a);
        record.secondCount = static_cast<std::uintptr_t>(b);
        record.vertexBytes = static_cast<std::uintptr_t>(bytes);
        total += bytes;
    }
    return total;
}

void NodeDrawTable::Release()
{
    // Finish must run before Free, which clears rows and largestBytes.
    FinishRows();
    Free();
}

void NodeDrawTable::FinishRows()
{
    VertexManagerInterface* manager = Environment::Get().vertexManager;
    for (std::int32_t r = 0; rows && r < rowCount; ++r) {
        // Only rows that AllocateNodeVertices gave a nonzero allocation are finished, and each
        // reports the largest total that row ever requested.
        if (rows[r].largestBytes != 0 && manager) {
            VertexRowRecord record;
            record.byteCount = static_cast<std::int32_t>(rows[r].largestBytes);
            record.rowWord = rows[r].rowWord;
            manager->Finish(record);
        }
    }
}

void NodeDrawTable::Free()
{
    for (std::int32_t r = 0; rows && r < rowCount; ++r) {
        FreeBlock(rows[r].records);
    }
    FreeBlock(stateBlocks);
    // The table is then reset to its defaults, so a second Release finds no rows to finish.
    FreeBlock(rows);
    *this = NodeDrawTable{};
}

bool AllocateNodeVertices(NodeDrawTable& table, std::int32_t row, const void* pass, const std::int32_t* countsA,
                          const std::int32_t* countsB)
{
    // An unbuilt table or an out-of-range row is refused with nothing changed.
    if (!table.rows || row < 0 || row >= table.rowCount) {
        return false;
    }
    NodeDrawRow& target = table.rows[row];
    const std::int64_t total = table.ComputeRowBytes(row, countsA, countsB);
    VertexManagerInterface* manager = Environment::Get().vertexManager;
    VertexRequest request;
    request.byteCount = static_cast<std::int32_t>(std::min<std::int64_t>(total, INT32_MAX));
    // The manager sees the row's largest earlier total alongside this pass's need.
    request.largestAllocation = static_cast<std::int32_t>(target.largestBytes);
    request.rowWord = target.rowWord;
    void* base = nullptr;
    if (manager) {
        manager->PrepareAllocate(pass, request);
        base = manager->Allocate(request);
    }
    // rowWord is stored back whether or not space was given.
    target.rowWord = request.rowWord;
    if (!base) {
        // Without space, every node's vertex pointers are nulled, so draws of this pass find no
        // vertices instead of the previous pass's.
        for (std::int32_t i = 0; i < table.nodeCount; ++i) {
            target.records[i].firstVertex = nullptr;
            target.records[i].firstVertexCopy = nullptr;
        }
        return false;
    }
    // largestBytes only grows; it is what FinishRows hands back.
    target.largestBytes = std::max(target.largestBytes, total);
    auto* next = static_cast<std::uint8_t*>(base);
    // Nodes are packed back to back in node order, so vertexBytes of 1440, 0 and 320 start at
    // offsets 0, 1440 and 1440. Each node's write position starts equal to its first vertex.
    for (std::int32_t i = 0; i < table.nodeCount; ++i) {
        target.records[i].firstVertex = next;
        target.records[i].firstVertexCopy = next;
        next += target.records[i].vertexBytes;
    }
    return true;
}

}  // namespace pfx
