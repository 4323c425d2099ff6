/*
 * Reads a node's modifier children from the image and lays out their state blocks. The Children
 * constructor gives each child of a modifier kind its record and a byte offset, with the blocks
 * back to back in child order. StateBytes takes a block's size from the kind list. InitRun fills
 * one target's run at birth, and UpdateRuns later reads the same offsets through BlockAt, so a run
 * must span the sum of the children's StateBytes.
 */
#include "effect/runtime/instance/ModifierChildren.h"

#include <type_traits>

#include "effect/runtime/fxsln/ImageLayout.h"

namespace pfx::obj::modifier {
namespace {

constexpr math::Vector kZeroPoint{0.0f, 0.0f, 0.0f, 1.0f};

NodeRecord ReadNode(const fxsln::Image& image, const fxsln::Image::Record& record)
{
    NodeRecord node;
    WithModifierKind(record.kind, [&](auto* entry) {
        // Builds the variant alternative named by the entry's Record type from the image. A kind
        // not in ModifierKinds leaves the variant as monostate.
        node.emplace<typename std::remove_pointer_t<decltype(entry)>::Record>(image, record);
    });
    return node;
}

}  // namespace

Children::Children(const fxsln::Image& image, const fxsln::Image::Record& parent)
{
    std::int64_t at = 0;
    // Children with StateBytes 0 take neither a slot nor room. For example, blocks of 48 and 32
    // bytes with a skipped child between them sit at offsets 0 and 48.
    for (const std::uint32_t index : image.NodeChildren(parent)) {
        const fxsln::Image::Record& child = image.Records()[index];
        const std::int64_t bytes = StateBytes(child.kind);
        if (bytes <= 0) {
            continue;
        }
        children_[static_cast<std::size_t>(count_)] = Child{ReadNode(image, child), at};
        ++count_;
        at += bytes;
    }
}

std::int64_t StateBytes(std::int32_t kind)
{
    std::int64_t bytes = 0;
    WithModifierKind(kind, [&](auto* entry) {
        // The size of the kind's State. Unmatched kinds leave 0, which the constructor treats as
        // not a modifier.
        bytes = sizeof(typename std::remove_pointer_t<decltype(entry)>::State);
    });
    return bytes;
}

void InitRun(const Children& children, std::uint8_t* run, Random& random)
{
    // Vector fields are preset to (0, 0, 0, 1) before each initialiser, so a field that an
    // initialiser skips for an unknown source holds nothing left over from an earlier occupant of
    // the run. Random draws happen in child order, so reordering the children changes every later
    // draw.
    for (const Child& child : children) {
        std::visit(detail::Overloaded{
                       [](const std::monostate&) {},
                       [&](const res::Acceleration& node) {
                           auto& s = BlockAt<Acceleration::State>(run, child.at);
                           s.direction = kZeroPoint;
                           InitState_Type9(node, s);
                       },
                       [&](const res::ForceField& node) {
                           auto& s = BlockAt<ForceField::State>(run, child.at);
                           s.offset = s.velocity = s.direction = s.halfExtent = s.centre = kZeroPoint;
                           InitState_Type10(random, node, s);
                       },
                       [&](const res::Vortex& node) {
                           auto& s = BlockAt<Vortex::State>(run, child.at);
                           s.axis = s.centre = s.offset = s.velocity = kZeroPoint;
                           InitState_Type11(random, node, s);
                       },
                       [&](const res::RadialForce& node) {
                           auto& s = BlockAt<RadialForce::State>(run, child.at);
                           s.offset = s.velocity = s.target = kZeroPoint;
                           InitState_Type12(node, s);
                       },
                       [&](const res::Damping& node) { InitState_Type13(node, BlockAt<Damping::State>(run, child.at)); },
                       [&](const res::Collision& node) {
                           InitState_Collision(node, BlockAt<Collision::State>(run, child.at));
                       },
                       [&](const res::Goal& node) {
                           auto& s = BlockAt<Goal::State>(run, child.at);
                           s.target = s.shapeOffset = kZeroPoint;
                           InitState_Type15(random, node, s);
                       },
                   },
                   child.node);
    }
}

}  // namespace pfx::obj::modifier
