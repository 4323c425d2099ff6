#pragma once

// The modifier children of a group or emitter node, read once per pass: each record with the
// byte offset of its state block within a target's run. Only the children that take part count
// (fxsln::Image::NodeChildren, the list the blocks are sized from); children of other kinds take
// no room. A run is one block per modifier child, back to back.
// Built on the stack by the thread that steps the instance; it holds no allocation of its own
// beyond the goal's model name.

#include <array>
#include <cstdint>
#include <tuple>
#include <variant>

#include "effect/runtime/data/ModifierRecords.h"
#include "effect/runtime/fxsln/Image.h"
#include "effect/runtime/fxsln/ImageLayout.h"
#include "effect/runtime/instance/Collision.h"
#include "effect/runtime/instance/KindList.h"
#include "effect/runtime/instance/Modifiers.h"

namespace pfx {
struct Random;
}

namespace pfx::obj::modifier {

// The modifier kinds, one entry each: the record read from the image and the modifier whose
// State is the block every target keeps of it.
template <std::int32_t Kind, class R, class Modifier>
struct ModifierKind {
    static constexpr std::int32_t kKind = Kind;
    using Record = R;
    using State = typename Modifier::State;
};

using ModifierKinds = std::tuple<ModifierKind<fxsln::kGravity, res::Acceleration, Acceleration>,
                                 ModifierKind<fxsln::kDirectionalForce, res::ForceField, ForceField>,
                                 ModifierKind<fxsln::kVortex, res::Vortex, Vortex>,
                                 ModifierKind<fxsln::kAttractor, res::RadialForce, RadialForce>,
                                 ModifierKind<fxsln::kDrag, res::Damping, Damping>,
                                 ModifierKind<fxsln::kCollision, res::Collision, Collision>,
                                 ModifierKind<fxsln::kGoal, res::Goal, Goal>>;

// Calls visit with a pointer to the kind's ModifierKind; false for the other kinds.
template <class Visit>
bool WithModifierKind(std::int32_t kind, Visit&& visit)
{
    return WithKindEntry<ModifierKinds>(kind, visit);
}

using NodeRecord = std::variant<std::monostate, res::Acceleration, res::ForceField, res::Vortex, res::RadialForce,
                                res::Damping, res::Collision, res::Goal>;

struct Child {
    NodeRecord node;
    std::int64_t at = 0;  // byte offset of the block in a run
};

class Children {
public:
    static constexpr std::size_t kMaxChildren = fxsln::Image::kMaxNodeChildren;

    Children(const fxsln::Image& image, const fxsln::Image::Record& parent);

    const Child* begin() const { return children_.data(); }
    const Child* end() const { return children_.data() + count_; }
    std::int32_t Count() const { return count_; }

private:
    std::array<Child, kMaxChildren> children_;
    std::int32_t count_ = 0;
};

// Bytes of one block of a modifier kind (9-15), 0 for other kinds.
std::int64_t StateBytes(std::int32_t kind);

// The block at a byte offset of a run.
template <class State>
State& BlockAt(std::uint8_t* run, std::int64_t at)
{
    return *reinterpret_cast<State*>(run + at);
}

// One target's run at birth: each block's vector fields set to (0, 0, 0, 1), then its
// initialiser, in child order, drawing from random.
void InitRun(const Children& children, std::uint8_t* run, Random& random);
namespace detail {
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;
}  // namespace detail

// The runs of the listed targets (area + index x stride) advanced by a step, each at its age
// fraction 1 - remaining of its life block (lives: an emitter's Life array, a group's slot
// states); child by child, so each record is dispatched once.
template <class Lives>
void UpdateRuns(const Children& children, std::uint8_t* area, std::int64_t stride, const Lives* lives,
                const std::int32_t* live, std::int32_t count, float dt)
{
    const auto each = [&](auto&& update) {
        for (std::int32_t k = 0; k < count; ++k) {
            const std::int32_t i = live[k];
            update(area + i * stride, 1.0f - lives[i].remaining);
        }
    };
    for (const Child& child : children) {
        const std::int64_t at = child.at;
        std::visit(detail::Overloaded{
                       [](const std::monostate&) {},
                       [&](const res::Acceleration& node) {
                           each([&](std::uint8_t* run, float t) {
                               UpdateState_Type9(node, BlockAt<Acceleration::State>(run, at), dt, t);
                           });
                       },
                       [&](const res::ForceField& node) {
                           each([&](std::uint8_t* run, float t) {
                               UpdateState_Type10(node, BlockAt<ForceField::State>(run, at), t);
                           });
                       },
                       [&](const res::Vortex& node) {
                           each([&](std::uint8_t* run, float t) {
                               UpdateState_Type11(node, BlockAt<Vortex::State>(run, at), t);
                           });
                       },
                       [&](const res::RadialForce& node) {
                           each([&](std::uint8_t* run, float t) {
                               UpdateState_Type12(node, BlockAt<RadialForce::State>(run, at), dt, t);
                           });
                       },
                       [&](const res::Damping& node) {
                           each([&](std::uint8_t* run, float t) {
                               UpdateState_Type13(node, BlockAt<Damping::State>(run, at), dt, t);
                           });
                       },
                       [](const res::Collision&) {},
                       [&](const res::Goal& node) {
                           each([&](std::uint8_t* run, float t) {
                               UpdateState_Type15(node, BlockAt<Goal::State>(run, at), t);
                           });
                       },
                   },
                   child.node);
    }
}

}  // namespace pfx::obj::modifier
