#pragma once

#include <atomic>
#include <optional>
#include <cstddef>
#include <cstdint>

#include "effect/runtime/data/Random.h"
#include "effect/runtime/fxsln/Image.h"

class IDirect3DDevice9;

namespace pfx {

class DrawInfo;
class RenderContext;
class UpdateInfo;
struct AllocationBudget;
struct Environment;
struct SpawnSlot;
struct SpawnTransform;
namespace fxsln {
class HandleBase;
}
namespace obj {
struct Generator;
}
namespace obj::emitter {
class Base;
}

inline constexpr int kMaxChildren = 64;

// The object of every group node: the instance root and each Null child. An instance is built
// on the thread that creates instances and from then on used by one thread at a time (its
// owner serialises stepping, writing and drawing). Its child objects live in one block
// addressed by 16-bit offsets; every buffer comes through the runtime allocator.
class Effect {
public:
    Effect();
    Effect(const Effect&) = delete;
    Effect& operator=(const Effect&) = delete;

    // A new instance of the image's tree, or null (what was built is torn down). The build can
    // be called off: cancel (when given) is read between warm-up steps, and once it is true the
    // build stops there and gives null as for a failure.
    static Effect* Create(Environment& environment, const fxsln::Image::Record& root, const fxsln::Image& image,
                          const std::atomic<bool>* cancel = nullptr);
    // Why an image gives no instance. A sound image may hold nothing that plays (no emitter
    // under its root, its references included): it loads and plays as nothing. Any other reason
    // is a fault of the image (or of the runtime's memory), and loaders refuse such a file.
    struct NoInstance {
        const char* why = nullptr;  // a short phrase
        bool playsNothing = false;
    };
    // Nothing when an instance of the image can be built, else why not: builds one without its
    // warm-up and tears it down.
    static std::optional<NoInstance> WhyNoInstance(Environment& environment, const fxsln::Image::Record& root,
                                                   const fxsln::Image& image);
    // Destroys an instance and returns its memory; nothing for null.
    static void Delete(Effect* instance);
    // The binary's destruction path: the same tear-down.
    static void Destroy(Effect* instance);
    // Tear-down steps; each may run twice without freeing anything twice.
    static void Cleanup(Effect& instance);
    static void ReleaseBuffers(Effect& node);
    // Every emitter's capacity reservation into the instance's counters.
    void AccumulateCounts();

    bool Initialize(const fxsln::Image& image, const fxsln::Image::Record& root, float countScale,
                    const std::atomic<bool>* cancel = nullptr);

    // Entry points of the step (the simulation fills in what the stand-ins leave out). Reset
    // runs the warm-up again and is false when cancel stopped it part way: the instance then
    // needs another Reset before it is used.
    bool Reset(const std::atomic<bool>* cancel = nullptr);
    void Update(const UpdateInfo& info);
    bool IsFinished() const;
    bool IsFrozen() const;
    void SetWorldMatrix(const float* matrix);
    void WriteVertices(const void* pass);
    void Draw(const DrawInfo& info);
    // MassParticle nodes: device objects released (device loss, release of the instance) and
    // made again on device reset for the nodes that still hold them.
    void ReleaseDeviceObjects();
    void RestoreDeviceObjects(IDirect3DDevice9* device);

    SpawnSlot* Slot0() const;
    std::int32_t Time() const;
    // The step of a Null child; the root's phases run in Update.
    void UpdateAsChild(const UpdateInfo& info);
    // Reset of a Null child with the instance data slot; false when a draw list is missing.
    bool ResetAsChild(SpawnSlot* instance);
    // Activation of a Null child by a new parent slot.
    void AddGenerator(SpawnTransform* parent);
    // Reseeds the group's generator by its seed mode (other modes keep the state).
    void SeedRandom();
    // The vertex pass over the children (the first 64) in child order.
    void WriteChildVertices(const DrawInfo& pass);
    void WriteNullChildVertices(const DrawInfo& pass);
    // Child objects in child order (null for modifiers and the 65th child on).
    void* ChildObject(std::int32_t index) const;

    const fxsln::Image* image = nullptr;
    const fxsln::Image::Record* record = nullptr;
    SpawnSlot* instanceData = nullptr;
    std::uint8_t isRoot = 0;
    std::int32_t childBlockSize = 0;
    std::int32_t modifierStateSize = 0;
    std::int16_t childOffsets[kMaxChildren];
    std::int32_t childCount = 0;  // children with a place in the layout (at most 64)
    std::uint8_t finished = 0;
    std::int32_t generatorCapacity = 0;
    std::int32_t generatorWriteIndex = 0;
    std::int32_t activeGenerators = 0;
    // A group's generator ring. The root keeps one byte a generator instead, which nothing
    // reads; it is allocated so that an instance takes the bytes it always took.
    obj::Generator* generators = nullptr;
    std::uint8_t* rootGenerators = nullptr;
    SpawnTransform** activatingSlots = nullptr;
    std::int32_t slotCapacity = 0;
    std::int32_t filledSlots = 0;
    std::int32_t liveSlotCount = 0;
    std::int32_t slotWriteIndex = 0;
    // The root's spawn slots (slot 0 carries the instance-wide data), or a group's slots.
    SpawnSlot* rootSlots = nullptr;
    SpawnTransform* slots = nullptr;
    std::uint8_t* slotStates = nullptr;
    std::int32_t* liveSlots = nullptr;
    std::uint8_t* childBlock = nullptr;
    std::uint8_t* slotModifierStates = nullptr;
    float emissionAccumulator = 0.0f;
    Random random;

    // The most warm-up steps run: the last whole step 16.16 time holds before it wraps.
    static constexpr std::int32_t kMaxWarmUpSteps = 32767;

private:
    friend class EffectBuilder;
    // Creation and reset share steps 2 to 4 (children reset and reseeded, slot 0 initialised,
    // children activated for slot 0).
    bool ResetToStart();
    bool ResetChildren(SpawnSlot* instance);
    void InitSlots();
    void AddChildGenerators(SpawnTransform* slot);
    void UpdateChildren(const UpdateInfo& info);
    // False when cancel stopped it before its last step.
    bool RunWarmUp(const std::atomic<bool>* cancel);
    // Initialisation without the warm-up; why names the first thing that failed.
    bool Build(const fxsln::Image& image, const fxsln::Image::Record& root, float countScale, NoInstance& verdict);
    void ClearFrameCounters();
    // The phases of a Null child's step.
    void GenerateAsChild(const UpdateInfo& info);
    // Slots [first, end) reset, placed in the parent slot and their children activated.
    void SpawnSlots(std::int32_t first, std::int32_t end, SpawnTransform* parent);
    // Slot states [first, end), then their modifier blocks, from the group's generator.
    void InitSlotRange(std::int32_t first, std::int32_t end);
    void UpdateSlotsAsChild(const UpdateInfo& info);
    void UpdateSlotModifierStatesAsChild(const UpdateInfo& info);
    void UpdateSlotTransformsAsChild();
    void ApplySlotModifiersAsChild(const UpdateInfo& info);
    bool CheckFinishedAsChild() const;
    void DrawNodes(const DrawInfo& info, const Environment& environment, RenderContext& context);
    void DestroyChildren();
    void FreeSlotArrays();
    void FreeCounterArrays();
};

// The object of a nested-effect node: the referenced binary's root children, found by name.
class FxslnReference {
public:
    FxslnReference();

    void Bind();
    void* ChildObject(std::int32_t index) const;
    // The referenced root's children run as if they were this node's; a nested effect among
    // them is skipped.
    bool Reset(SpawnSlot* instance);
    void Update(const UpdateInfo& info);
    void AddGenerators(SpawnTransform* slot);
    // Sets both counters of every emitter below to 0 (the record asks for no vertices).
    void ResetCounts();
    // No children, or every group and emitter child finished.
    bool IsFinished() const;
    void WriteVertices(const DrawInfo& pass);

    const fxsln::Image* image = nullptr;  // the image holding this node's record
    const fxsln::Image::Record* record = nullptr;
    SpawnSlot* instanceData = nullptr;
    std::int32_t childBlockSize = 0;
    std::int16_t childOffsets[kMaxChildren];
    std::uint8_t* childBlock = nullptr;
    const fxsln::HandleBase* handle = nullptr;
    const fxsln::Image* referencedImage = nullptr;
    const fxsln::Image::Record* referencedRoot = nullptr;
    std::int32_t childCount = 0;
};

// Room of one child object in a child block: 64 of them must stay within 16-bit offsets.
inline constexpr std::size_t kMaxObjectBytes = 480;

}  // namespace pfx
