/*
 * Manages spawn slots: resetting their transforms and, for slot 0, the node table, the per-node
 * draw-list table and two merge lists. AllocateNodeTable sets nodeCount, which AllocateDrawLists
 * uses to size its table, so it must run first. MergeDrawLists combines the node lists into one
 * depth-ordered list and collapses runs from the same node. ReleaseResources frees all of this and
 * restores the empty state.
 */
#include "effect/runtime/data/SpawnSlot.h"

#include "effect/runtime/data/Allocation.h"

namespace pfx {

void SpawnTransform::ResetTransform()
{
    math::Matrix::MakeIdentity(localMatrix);
    math::Matrix::MakeIdentity(birthMatrix);
    birthScale = math::Vector{0, 0, 0, 1};
    math::Matrix::MakeIdentity(worldMatrix);
    worldScale = math::Vector{0, 0, 0, 1};
    alive = 1;
    colour = math::Vector{1, 1, 1, 1};
}

SpawnSlot::SpawnSlot() { ResetTransform(); }

bool SpawnSlot::AllocateDrawLists(std::int64_t totalCapacity)
{
    // Both merge lists get the same size because MergeDrawLists swaps their roles as input and
    // output.
    const std::int64_t bytes = totalCapacity * static_cast<std::int64_t>(sizeof(DrawEntry*));
    mergeA.entries = static_cast<DrawEntry**>(AllocateBlock(bytes));
    mergeB.entries = static_cast<DrawEntry**>(AllocateBlock(bytes));
    const auto capacity = static_cast<std::int32_t>(totalCapacity);
    // A failed list keeps capacity 0, so the merge loop never writes into it.
    mergeA.capacity = mergeA.entries ? capacity : 0;
    mergeB.capacity = mergeB.entries ? capacity : 0;
    mergeA.count = mergeB.count = 0;
    currentMerge = &mergeA;
    drawListTable = static_cast<DrawList**>(AllocateBlock(std::int64_t{nodeCount} * sizeof(DrawList*)));
    if (drawListTable) {
        for (std::int32_t i = 0; i < nodeCount; ++i) {
            drawListTable[i] = nullptr;
        }
    }
    // A failed merge list fails the creation like a failed table: the step never allocates.
    return drawListTable && (totalCapacity <= 0 || (mergeA.entries && mergeB.entries));
}

void SpawnSlot::ClearDrawLists()
{
    mergeA.count = 0;
    mergeB.count = 0;
    if (!drawListTable) {
        return;
    }
    for (std::int32_t i = 0; i < nodeCount; ++i) {
        if (drawListTable[i]) {
            drawListTable[i]->count = 0;
        }
    }
}

void SpawnSlot::MergeDrawLists()
{
    // The two lists alternate between holding the merged result and receiving the next merge.
    MergeList* accumulated = &mergeA;
    MergeList* output = &mergeB;
    accumulated->count = 0;
    for (std::int32_t node = 0; drawListTable && node < nodeCount; ++node) {
        const DrawList* list = drawListTable[node];
        if (!list || list->count == 0) {
            continue;
        }
        output->count = 0;
        std::int32_t a = 0;
        std::int32_t e = 0;
        // Once the output is full, the remaining entries are dropped.
        while ((a < accumulated->count || e < list->count) && output->count < output->capacity) {
            DrawEntry* next;
            if (a < accumulated->count && e < list->count) {
                // The strict > keeps an accumulated entry ahead on equal depth. For example, {1,
                // 4} merged with {2, 4} gives 1, 2, 4 (accumulated), 4 (list).
                next = accumulated->entries[a]->depth > list->entries[e].depth ? &list->entries[e++]
                                                                             : accumulated->entries[a++];
            } else if (a < accumulated->count) {
                next = accumulated->entries[a++];
            } else {
                next = &list->entries[e++];
            }
            output->entries[output->count++] = next;
        }
        MergeList* swap = accumulated;
        accumulated = output;
        output = swap;
    }
    // The list not holding the result is reused for the compacted output, which is never longer
    // than its input.
    currentMerge = output;
    output->count = 0;
    if (accumulated->count == 0) {
        return;
    }
    // Adjacent entries from the same node fold into the kept entry's primitiveCount. For example,
    // nodes 3, 3, 5, 3 become 3 (count + 1), 5, 3.
    output->entries[output->count++] = accumulated->entries[0];
    for (std::int32_t i = 1; i < accumulated->count; ++i) {
        DrawEntry* last = output->entries[output->count - 1];
        if (accumulated->entries[i]->nodeIndex == last->nodeIndex) {
            ++last->primitiveCount;
        } else {
            output->entries[output->count++] = accumulated->entries[i];
        }
    }
}

bool SpawnSlot::AllocateNodeTable(std::int32_t count)
{
    // On failure, nodeCount keeps its previous value.
    if (count <= 0) {
        return false;
    }
    nodeTable = static_cast<NodeTableEntry*>(AllocateBlock(std::int64_t{count} * sizeof(NodeTableEntry)));
    if (!nodeTable) {
        return false;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        // AllocateBlock returns raw memory, so each entry is constructed in place to get its
        // defaults.
        new (&nodeTable[i]) NodeTableEntry();
    }
    nodeCount = count;
    return true;
}

void SpawnSlot::ReleaseResources()
{
    FreeBlock(nodeTable);
    nodeTable = nullptr;
    FreeBlock(mergeA.entries);
    FreeBlock(mergeB.entries);
    // Resetting after freeing leaves capacity and count at 0 and points currentMerge back to
    // mergeA.
    mergeA = MergeList{};
    mergeB = MergeList{};
    currentMerge = &mergeA;
    FreeBlock(drawListTable);
    drawListTable = nullptr;
    FreeBlock(counterB);
    counterB = nullptr;
    FreeBlock(counterA);
    counterA = nullptr;
    counterCount = 0;
}

}  // namespace pfx
