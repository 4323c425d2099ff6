#pragma once

#include <cstdint>

#include "effect/runtime/data/DrawList.h"
#include "effect/runtime/data/GeneratorRecord.h"
#include "effect/runtime/data/Random.h"
#include "effect/runtime/fxsln/Image.h"
#include "effect/runtime/instance/Records.h"
#include "effect/runtime/math/Matrix.h"

namespace pfx {
class DrawInfo;
class UpdateInfo;
struct AllocationBudget;
struct SpawnSlot;
struct SpawnTransform;
}  // namespace pfx
namespace pfx::prim {
struct Life;
}

namespace pfx::obj::emitter {

struct KindRecord;

// The one field layout of the six emitter objects. They live in their group's child block
// and are destroyed in place. Used by the thread that owns the instance.
class Base {
public:
    explicit Base(std::int32_t kind);
    // Frees the per-primitive arrays, the generators and (when sorting) the draw list.
    virtual ~Base();
    Base(const Base&) = delete;
    Base& operator=(const Base&) = delete;

    virtual bool FollowsParentTransform(const fxsln::Image::Record&) const { return false; }
    virtual bool KeepsBirthTransform(const fxsln::Image::Record&) const { return false; }
    virtual void ApplyTransformInheritance(math::Matrix&, const fxsln::Image::Record&) const {}

    // Reset with the instance data slot: node index, cleared rings, the draw list of a sorting
    // image (false when it cannot be allocated), reseeding.
    bool Reset(SpawnSlot* instance);
    // Activation for a new parent slot: the next generator of the ring.
    void AddGenerator(SpawnTransform* parent);
    // One step: generation, primitive pass, parent transforms, finished test.
    void Update(const UpdateInfo& info);
    void Generate(const UpdateInfo& info);
    void UpdatePrimitives(const UpdateInfo& info);
    void UpdateParentTransforms();
    // Prepares the modifier state blocks of the primitives [first, end), one per modifier
    // child among the first 64, in child order.
    void InitModifierStates(std::int32_t first, std::int32_t end);
    // Advances each live primitive's state blocks by a step (curves at its age fraction).
    void UpdateModifierStates(const UpdateInfo& info);
    // Rebuilds each live primitive's modifierOffset from (0, 0, 0, 1) through the modifier
    // children in order.
    void ApplyModifiers(const UpdateInfo& info);
    bool IsFinished() const;
    // The vertex pass into the node's space of the current vertex buffer.
    void WriteVertices(const DrawInfo& pass);
    // The Stripe's pass: per stripe a lead-in vertex, its point pairs and a lead-out vertex, the
    // joins copies of the stripe's first and last vertices.
    void WriteStripeVertices(const DrawInfo& pass);
    // Adds the capacity reservation into the instance's counters.
    void AddCounts() const;

    // The per-primitive modifier-state size over the emitter's children.
    std::int32_t ComputeModifierStateSize() const;
    bool AllocateGenerators(AllocationBudget& budget);
    bool AllocatePrimitives(AllocationBudget& budget);
    void FreePrimitiveArrays();

    std::int32_t kind;
    const fxsln::Image* image = nullptr;
    SpawnSlot* instanceData = nullptr;
    const fxsln::Image::Record* record = nullptr;
    std::int32_t nodeIndex = 0;
    std::int32_t modifierStateSize = 0;
    std::uint8_t finished = 0;
    std::int32_t generatorCapacity = 0;
    std::int32_t generatorWriteIndex = 0;
    std::int32_t activeGenerators = 0;
    std::int32_t perGeneratorCapacity = 0;
    EmitterGenerator* generators = nullptr;
    std::int32_t primitiveCapacity = 0;
    std::int32_t liveCount = 0;
    std::uint8_t* primitives = nullptr;  // at the first cache line of primitiveBlock
    std::uint8_t* primitiveBlock = nullptr;
    prim::Life* lives = nullptr;  // the primitives' life blocks, same index (not MassParticle)
    MatrixEntry* matrixPool = nullptr;
    SpawnTransform** parentSlots = nullptr;
    std::int32_t* liveList = nullptr;
    std::uint8_t* modifierStates = nullptr;
    // The kind's record as its manipulator reads it, made at the first step that needs it and
    // kept with the primitive arrays (the image does not change under an instance).
    KindRecord* kindRecord = nullptr;
    float emissionAccumulator = 0.0f;
    DrawList drawList;
    Random random;
    std::uint32_t lastSeed = 0;  // 0 until a seeding by mode 0 or 1
    res::GeneratorFields generatorFields;  // read once at construction
    bool sorts = false;  // the image sorts: the draw list is the emitter's
    // The record's inheritance tests, taken by AllocatePrimitives: the primitives follow their
    // parent slot, or keep their birth copy. Kept, as every step asks.
    bool followsParent = false;
    bool keepsBirth = false;
};

// Quad, Particle, SimpleParticle, Model and Stripe: the inheritance modes where the kind's row
// (EmitterKinds.h) says.
class QuadLike : public Base {
public:
    explicit QuadLike(std::int32_t kind) : Base(kind) {}
    bool FollowsParentTransform(const fxsln::Image::Record& r) const override;
    bool KeepsBirthTransform(const fxsln::Image::Record& r) const override;
    void ApplyTransformInheritance(math::Matrix& m, const fxsln::Image::Record& r) const override;
};

class Quad final : public QuadLike {
public:
    static constexpr std::int32_t kKind = fxsln::kQuad;
    Quad() : QuadLike(kKind) {}
};
class Particle final : public QuadLike {
public:
    static constexpr std::int32_t kKind = fxsln::kParticle;
    Particle() : QuadLike(kKind) {}
};
class SimpleParticle final : public QuadLike {
public:
    static constexpr std::int32_t kKind = fxsln::kSimpleParticle;
    SimpleParticle() : QuadLike(kKind) {}
    // One 20-byte point vertex per live primitive, per generator slice.
    void WriteVertices(const DrawInfo& pass);
};
class Model final : public QuadLike {
public:
    static constexpr std::int32_t kKind = fxsln::kModel;
    Model() : QuadLike(kKind) {}
};
class Stripe final : public QuadLike {
public:
    static constexpr std::int32_t kKind = fxsln::kStripe;
    Stripe() : QuadLike(kKind) {}
};
class MassParticle final : public Base {
public:
    static constexpr std::int32_t kKind = fxsln::kMassParticle;
    MassParticle() : Base(kKind) {}
    bool FollowsParentTransform(const fxsln::Image::Record&) const override { return true; }
    bool KeepsBirthTransform(const fxsln::Image::Record& r) const override;
    // The vertex pass (Base::WriteVertices hands MassParticle nodes here).
    void WriteVertices(const DrawInfo& pass);
};

// Constructs the emitter object of the kind at memory (which holds kMaxObjectBytes); null for a
// kind that is no emitter.
Base* ConstructEmitter(std::int32_t kind, void* memory);

}  // namespace pfx::obj::emitter
