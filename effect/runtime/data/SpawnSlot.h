#pragma once

#include <cstdint>

#include "effect/runtime/data/DrawList.h"
#include "effect/runtime/data/NodeDrawTable.h"
#include "effect/runtime/fxsln/Image.h"
#include "effect/runtime/math/Matrix.h"

namespace pfx {

namespace obj::emitter {
class Base;
}

// The transform part every spawn slot has.
struct SpawnTransform {
    math::Matrix localMatrix;
    math::Matrix birthMatrix;
    math::Vector birthScale{0, 0, 0, 1};
    math::Matrix worldMatrix;
    math::Vector worldScale{0, 0, 0, 1};
    SpawnTransform* parent = nullptr;
    std::uint8_t alive = 1;
    math::Vector colour{1, 1, 1, 1};

    void ResetTransform();
};

// One entry of an instance's node table: an emitter in draw order.
struct NodeTableEntry {
    float drawOrder = 0.0f;
    std::int32_t drawKind = 0;
    const fxsln::Image::Record* record = nullptr;
    obj::emitter::Base* emitter = nullptr;
    // The image the record lies in: a nested effect's emitters keep the records of their own
    // file, which only that file's image reads.
    const fxsln::Image* image = nullptr;
};

// A spawn slot of the instance root; slot 0 carries the instance-wide data.
struct SpawnSlot : SpawnTransform {
    SpawnSlot();

    NodeDrawTable drawTable;
    const fxsln::Image* image = nullptr;
    float countScale = 1.0f;
    std::uint8_t premultiplied = 0;
    std::int32_t* counterA = nullptr;  // live primitives per node-table entry
    std::int32_t* counterB = nullptr;  // live generators per node-table entry
    std::int32_t counterCount = 0;
    std::int32_t vertexBufferCount = 1;
    std::int32_t currentBufferIndex = 0;
    std::int32_t nodeCount = 0;
    NodeTableEntry* nodeTable = nullptr;
    math::Vector instanceColour{1, 1, 1, 1};
    math::Vector instanceVector{0, 0, 0, 1};
    std::uint32_t flags = 0;  // bit 0: stop request
    MergeList mergeA;
    MergeList mergeB;
    MergeList* currentMerge = &mergeA;
    DrawList** drawListTable = nullptr;  // per node-table entry
    std::int32_t endFrame = 0;
    std::int32_t time = 0;  // 16.16

    // Merge lists of totalCapacity references and the per-node draw-list table.
    bool AllocateDrawLists(std::int64_t totalCapacity);
    void ClearDrawLists();
    void MergeDrawLists();
    bool AllocateNodeTable(std::int32_t count);
    // Frees what slot 0 owns: node table, merge lists, draw-list table, counters B then A.
    void ReleaseResources();
};

}  // namespace pfx
