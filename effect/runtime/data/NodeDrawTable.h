#pragma once

#include <cstdint>

namespace pfx {

struct NodeTableEntry;

// Draw kinds of the node table.
enum DrawKind : std::int32_t {
    kDrawQuad = 0,
    kDrawParticle = 1,
    kDrawSimpleParticle = 2,
    kDrawMassParticle = 3,
    kDrawModel = 4,
    kDrawStripe = 5,
};

// One node's draw record in one vertex-buffer row: eight native words.
struct NodeDrawRecord {
    void* firstVertex = nullptr;  // where the node's vertices begin in this pass (the draws read it)
    void* firstVertexCopy = nullptr;  // the node's write position, advanced by the vertex pass
    std::uintptr_t primitiveCount = 0;  // a
    std::uintptr_t secondCount = 0;  // b (Stripe extra points)
    std::uintptr_t vertexBytes = 0;
    std::uintptr_t drawKind = 0;
    const void* record = nullptr;  // the emitter's record
    std::uint32_t* stateBlock = nullptr;
};

struct NodeDrawRow {
    NodeDrawRecord* records = nullptr;
    std::uintptr_t rowWord = 0;
    std::int64_t largestBytes = 0;
};

// Which node draws what, where its vertices lie in each vertex buffer and how many bytes each
// needs. Built on the thread that creates the instance, used by the vertex pass (writing
// thread) and the draw (drawing thread) under the effect's lock.
struct NodeDrawTable {
    static constexpr int kMaxRows = 64;

    const void* root = nullptr;
    std::uint32_t* stateBlocks = nullptr;
    std::int32_t nodeCount = 0;
    NodeDrawRow* rows = nullptr;
    std::int32_t rowCount = 0;

    // Counts a and b per node come from the instance's counter tables A and B.
    bool Build(std::int32_t rows, const NodeTableEntry* nodes, std::int32_t count, const void* rootRecord,
               const std::int32_t* countsA, const std::int32_t* countsB, const std::int32_t* strides);
    std::int64_t ComputeRowBytes(std::int32_t row, const std::int32_t* countsA, const std::int32_t* countsB);
    // Release is FinishRows, then Free. An owner that keeps objects of its own in the node
    // blocks (the GPU particles' state, see gpu/) lets go of them between the two.
    void Release();
    // Hands every row that was given vertex space back to the vertex manager.
    void FinishRows();
    // Returns the table's memory and empties it.
    void Free();
    // Words per node state block, by draw kind.
    static std::int32_t StateWords(std::int32_t drawKind);
    // Word `index` of a node's state block, or 0 when the block has no such word: an emitter
    // reads by its own kind, which a hostile file can make differ from the node's draw kind.
    static std::uint32_t StateWord(const NodeDrawRecord* node, std::int32_t index);
    // Vertex stride of Quad, Particle and Stripe by texture-layer mode.
    static std::int32_t StrideForLayerMode(std::int32_t mode);
};

// Reserves the vertex space of every node of the row for one vertex pass; false (records
// nulled) when the vertex manager refuses it.
bool AllocateNodeVertices(NodeDrawTable& table, std::int32_t row, const void* pass, const std::int32_t* countsA,
                          const std::int32_t* countsB);

}  // namespace pfx
