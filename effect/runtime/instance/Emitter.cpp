/*
 * Creates and tears down the per-kind emitter objects and their buffers. Every buffer comes from
 * an AllocationBudget: AllocateGenerators builds the generator ring, and AllocatePrimitives builds
 * the per-primitive arrays sized by primitiveCapacity. FreePrimitiveArrays and the destructor hand
 * those blocks back. The inheritance-mode fields of an emitter's record decide how many matrix
 * entries each primitive gets. ConstructEmitter builds an emitter of the requested kind through
 * that kind's table row.
 */
#include "effect/runtime/instance/Emitter.h"

#include <cstring>
#include <new>

#include "effect/runtime/data/Allocation.h"
#include "effect/runtime/data/Primitive.h"
#include "effect/runtime/data/SpawnSlot.h"
#include "effect/runtime/instance/EmitterKinds.h"
#include "effect/runtime/instance/Inheritance.h"

namespace pfx::obj::emitter {

Base::Base(std::int32_t kind) : kind(kind) {}

Base::~Base()
{
    FreePrimitiveArrays();
    FreeBlock(generators);
    generators = nullptr;
    // The draw list's entries are freed only when both instanceData and sorts are set; the list
    // itself is always cleared.
    if (instanceData && sorts) {
        FreeBlock(drawList.entries);
    }
    drawList = DrawList{};
}

std::int32_t Base::ComputeModifierStateSize() const
{
    // Sums the modifier-state bytes of every child record's kind in 64 bits, then narrows the
    // total; it is 0 when image or record is unset.
    std::int64_t size = 0;
    if (image && record) {
        for (const std::uint32_t index : image->NodeChildren(*record)) {
            size += prim::ModifierStateBytes(image->Records()[index].kind);
        }
    }
    return static_cast<std::int32_t>(size);
}

bool Base::AllocateGenerators(AllocationBudget& budget)
{
    // A capacity of zero or less allocates nothing and succeeds, leaving generators null.
    if (generatorCapacity <= 0) {
        return true;
    }
    generators = static_cast<EmitterGenerator*>(budget.Allocate(std::int64_t{generatorCapacity} * sizeof(EmitterGenerator)));
    if (!generators) {
        return false;
    }
    for (std::int32_t i = 0; i < generatorCapacity; ++i) {
        new (&generators[i]) EmitterGenerator();
    }
    return true;
}

bool Base::AllocatePrimitives(AllocationBudget& budget)
{
    // Both flags are set before any allocation, because they choose the size of the matrix pool
    // below.
    followsParent = FollowsParentTransform(*record);
    keepsBirth = KeepsBirthTransform(*record);
    // A kind with a manipulator keeps its record even without primitives: a step reads the
    // record through kindRecord alone.
    if (WithManipulator(kind, [](auto*) {})) {
        void* block = budget.Allocate(static_cast<std::int64_t>(sizeof(KindRecord)));
        if (!block) {
            return false;
        }
        kindRecord = new (block) KindRecord();
    }
    if (primitiveCapacity <= 0) {
        return true;
    }
    const std::int64_t n = primitiveCapacity;
    // The records start on a cache line: a record of whole lines (the Quad's) then keeps what
    // its step touches in as few lines as its fields allow.
    constexpr std::uintptr_t kLine = 64;
    // The block is 63 bytes longer than the records so that an aligned start always fits;
    // primitiveBlock keeps the raw address for freeing.
    primitiveBlock = static_cast<std::uint8_t*>(budget.Allocate(n * prim::PrimitiveBytes(kind) + kLine - 1));
    if (!primitiveBlock) {
        return false;
    }
    // The negated address masked by 63 is the distance to the next 64-byte boundary. For example,
    // a block 16 bytes past a line start is moved up by 48.
    primitives = primitiveBlock + (-reinterpret_cast<std::uintptr_t>(primitiveBlock) & (kLine - 1));
    std::memset(primitives, 0, static_cast<std::size_t>(n * prim::PrimitiveBytes(kind)));
    // Life records exist only for kinds not simulated on the device.
    if (!KindOf(kind).simulatedOnDevice) {
        void* block = budget.Allocate(n * static_cast<std::int64_t>(sizeof(prim::Life)));
        if (!block) {
            return false;
        }
        // Zeroed padding too, so life blocks compare byte for byte.
        std::memset(block, 0, static_cast<std::size_t>(n) * sizeof(prim::Life));
        lives = static_cast<prim::Life*>(block);
    }
    // Following the parent needs no matrices, keeping the birth transform needs one per primitive,
    // and anything else needs two. For example, 100 primitives with two entries give 200
    // MatrixEntry objects.
    const int entries = followsParent ? 0 : keepsBirth ? 1 : 2;
    if (entries > 0) {
        matrixPool = static_cast<MatrixEntry*>(budget.Allocate(n * entries * static_cast<std::int64_t>(sizeof(MatrixEntry))));
        if (!matrixPool) {
            return false;
        }
        for (std::int64_t i = 0; i < n * entries; ++i) {
            new (&matrixPool[i]) MatrixEntry();
        }
    }
    parentSlots = static_cast<SpawnTransform**>(budget.Allocate(n * static_cast<std::int64_t>(sizeof(SpawnTransform*))));
    liveList = static_cast<std::int32_t*>(budget.Allocate(n * 4));
    // On a failed allocation, blocks already taken stay in their members for FreePrimitiveArrays
    // to release.
    if (!parentSlots || !liveList) {
        return false;
    }
    std::memset(parentSlots, 0, static_cast<std::size_t>(n) * sizeof(SpawnTransform*));
    std::memset(liveList, 0, static_cast<std::size_t>(n) * 4);
    if (modifierStateSize > 0) {
        modifierStates = static_cast<std::uint8_t*>(budget.Allocate(n * modifierStateSize));
        if (!modifierStates) {
            return false;
        }
        std::memset(modifierStates, 0, static_cast<std::size_t>(n * modifierStateSize));
    }
    return true;
}

void Base::FreePrimitiveArrays()
{
    FreeBlock(primitiveBlock);
    FreeBlock(lives);
    FreeBlock(matrixPool);
    FreeBlock(parentSlots);
    FreeBlock(liveList);
    FreeBlock(modifierStates);
    if (kindRecord) {
        // The record was built with placement new, so it is destroyed explicitly before its block
        // is returned.
        kindRecord->~KindRecord();
        FreeBlock(kindRecord);
    }
    // Every pointer is nulled, so a second call passes only null pointers.
    primitives = nullptr;
    primitiveBlock = nullptr;
    kindRecord = nullptr;
    lives = nullptr;
    matrixPool = nullptr;
    parentSlots = nullptr;
    liveList = nullptr;
    modifierStates = nullptr;
}

namespace {

// Compares the three 4-byte mode fields at at, at + 4 and at + 8 with p, rot and s.
bool ModesAre(const fxsln::Image& image, const fxsln::Image::Record& r, std::uint32_t at, std::int32_t p,
              std::int32_t rot, std::int32_t s)
{
    return image.Field(r, at) == p && image.Field(r, at + 4) == rot && image.Field(r, at + 8) == s;
}

}  // namespace

bool QuadLike::FollowsParentTransform(const fxsln::Image::Record& r) const
{
    // Follows the parent only when the modes are exactly 0, 1 and 1.
    return ModesAre(*image, r, KindOf(kind).inheritanceModes, 0, 1, 1);
}

bool QuadLike::KeepsBirthTransform(const fxsln::Image::Record& r) const
{
    // Keeps the birth transform only when the modes are exactly 1, 2 and 2.
    return ModesAre(*image, r, KindOf(kind).inheritanceModes, 1, 2, 2);
}

void QuadLike::ApplyTransformInheritance(math::Matrix& m, const fxsln::Image::Record& r) const
{
    const std::uint32_t at = KindOf(kind).inheritanceModes;
    ApplyInheritanceToMatrix(image->Field(r, at), image->Field(r, at + 4), image->Field(r, at + 8), m);
}

// MassParticle reads just one mode field and keeps the birth transform when it equals 2.
bool MassParticle::KeepsBirthTransform(const fxsln::Image::Record& r) const { return image->Field(r, 88) == 2; }

Base* ConstructEmitter(std::int32_t kind, void* memory)
{
    const EmitterKind& row = KindOf(kind);
    // Null when the kind's row has no constructor.
    return row.construct ? row.construct(memory) : nullptr;
}

}  // namespace pfx::obj::emitter
