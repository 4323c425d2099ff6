/*
 * Keeps each node's local and world matrices beside the read-only image, whose node records cannot
 * hold them. The constructor loads the local matrices from the file, records the nodes in
 * depth-first order and, for skinned models, reads the bind-shape matrix, the inverse-bind
 * matrices and the bone nodes. Animate overwrites the local matrix of the node named by an
 * animation record. UpdateWorld then recomputes world matrices from the start node downwards, so
 * every animation of a frame must run before it.
 */
#include "effect/runtime/model/NodeTree.h"

#include <cstring>

#include "effect/runtime/model/ModelCurve.h"

namespace pfx::model {

namespace {

constexpr std::uint32_t kNodeKind = 0;
constexpr std::uint32_t kNodeFirstChild = 12;
constexpr std::uint32_t kNodeChildCount = 16;
constexpr std::uint32_t kNodeTranslation = 32;
constexpr std::uint32_t kNodeRotation = 48;
constexpr std::uint32_t kNodeScale = 64;
constexpr std::uint32_t kNodeLocal = 80;
constexpr std::uint32_t kNodeName = 208;
constexpr std::uint32_t kAnimationName = 64;
constexpr int kMatrixCurveWord = 9;

// The view ends at the first zero byte or after room bytes. It points into the image bytes and is
// valid only as long as the image is.
std::string_view NameAt(const ModelImage& image, std::uint32_t at, std::uint32_t room)
{
    const auto* begin = reinterpret_cast<const char*>(image.At(at));
    return std::string_view(begin, strnlen(begin, room));
}

}  // namespace

NodeTree::NodeTree(const ModelImage& image)
    : image_(image), locals_(static_cast<std::size_t>(image.NodeCount())), worlds_(locals_.size())
{
    for (std::int32_t node = 0; node < image.NodeCount(); ++node) {
        // The local matrix is the 16 floats at byte 80 of each node record, in file order.
        ReadMatrix(image.NodeAt(node) + kNodeLocal, Local(node));
    }
    // Validation made the children a tree; depth-first, children in order.
    std::vector<std::int32_t> pending{0};
    while (!pending.empty()) {
        const std::int32_t node = pending.back();
        pending.pop_back();
        preorder_.push_back(node);
        // A leaf's first-child word is not read: it may hold anything.
        const std::int32_t count = image.I32(image.NodeAt(node) + kNodeChildCount);
        const std::int32_t first = count > 0 ? image.I32(image.NodeAt(node) + kNodeFirstChild) : 0;
        // Children are pushed last to first, so the lowest index is popped first. For example, a
        // root with children 1 and 2, where node 1 has child 3, gives the order 0, 1, 3, 2.
        for (std::int32_t child = first + count - 1; count > 0 && child >= first; --child) {
            pending.push_back(child);
        }
    }
    if (image.Skinned()) {
        const std::uint32_t palette = image.Palette();
        paletteNode_ = image.I32(palette);
        boneCount_ = image.I32(palette + 4);
        // The bind-shape matrix is at palette + 16. The inverse-bind matrices follow at palette +
        // 80, 64 bytes each, so bone 2's is at palette + 208.
        ReadMatrix(palette + 16, bindShape_);
        for (std::int32_t bone = 0; bone < boneCount_; ++bone) {
            inverseBind_.emplace_back();
            ReadMatrix(palette + 80 + static_cast<std::uint32_t>(bone) * 64, inverseBind_.back());
            // ReadPalette already checked that each bone's node number is inside the node array.
            boneNodes_.push_back(image.I32(palette + (532 + static_cast<std::uint32_t>(bone)) * 4));
        }
    }
}

void NodeTree::ReadMatrix(std::uint32_t at, math::Matrix& out) const
{
    for (std::uint32_t e = 0; e < 16; ++e) {
        out.m[e] = image_.F32(at + 4 * e);
    }
}

std::string_view NodeTree::Name(std::int32_t node) const
{
    return NameAt(image_, image_.NodeAt(node) + kNodeName, ModelImage::kNodeBytes - kNodeName);
}

std::int32_t NodeTree::FindByName(std::string_view name) const
{
    for (std::int32_t node : preorder_) {
        // Names are compared byte by byte. When two nodes share a name, the earlier one in
        // depth-first order wins.
        if (Name(node) == name) {
            return node;
        }
    }
    return -1;
}

std::int32_t NodeTree::FindFirstOfKind(std::int32_t kind) const
{
    for (std::int32_t node : preorder_) {
        // The kind is the signed word at byte 0 of the node record. Nodes are searched in
        // depth-first order.
        if (image_.I32(image_.NodeAt(node) + kNodeKind) == kind) {
            return node;
        }
    }
    return -1;
}

void NodeTree::Animate(const AnimationRecord& record, float t)
{
    const std::int32_t node =
        FindByName(NameAt(image_, record.offset + kAnimationName, ModelImage::kAnimationBytes - kAnimationName));
    // An animation whose name matches no node does nothing.
    if (node < 0) {
        return;
    }
    const auto& curves = image_.Curves();
    math::Matrix& local = Local(node);
    if (record.curves[kMatrixCurveWord] >= 0) {
        math::Matrix keyOrder;
        EvaluateMatrixCurve(image_, curves[static_cast<std::size_t>(record.curves[kMatrixCurveWord])], keyOrder, t);
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                // The key stores its elements column by column and is transposed into the local
                // matrix. For example, key element 1 becomes row 1, column 0. Later animations of
                // the same node overwrite earlier ones.
                local.At(r, c) = keyOrder.m[4 * c + r];
            }
        }
        return;
    }
    // Words 0 to 8 are the translation, rotation (in degrees) and scale, each with x, y and z. A
    // word with no curve, or a curve with no keys, takes the node's own value at bytes 32, 48 or
    // 64.
    const std::uint32_t at = image_.NodeAt(node);
    const std::uint32_t defaults[9] = {at + kNodeTranslation,     at + kNodeTranslation + 4, at + kNodeTranslation + 8,
                                       at + kNodeRotation,        at + kNodeRotation + 4,    at + kNodeRotation + 8,
                                       at + kNodeScale,           at + kNodeScale + 4,       at + kNodeScale + 8};
    float values[9];
    for (int i = 0; i < 9; ++i) {
        const std::int32_t curve = record.curves[i];
        // Curve indices come from ReadAnimations, so any non-negative index is inside Curves().
        values[i] = curve >= 0 && curves[static_cast<std::size_t>(curve)].keyCount >= 1
                        ? EvaluateScalarCurve(image_, curves[static_cast<std::size_t>(curve)], t)
                        : image_.F32(defaults[i]);
    }
    // Rx Ry Rz T S: with row vectors the rotations apply X first, then the translation, and
    // the scale last (so it scales the translation too).
    math::Matrix rx, ry, rz, translation, scale;
    math::Matrix::MakeRotationX(math::DegToRad(values[3]), rx);
    math::Matrix::MakeRotationY(math::DegToRad(values[4]), ry);
    math::Matrix::MakeRotationZ(math::DegToRad(values[5]), rz);
    math::Matrix::SetTranslationRow(translation, values[0], values[1], values[2]);
    math::Matrix::SetScale3x3(scale, values[6], values[7], values[8]);
    math::Matrix::Multiply(local, rx, ry);
    math::Matrix::Multiply(local, local, rz);
    math::Matrix::Multiply(local, local, translation);
    math::Matrix::Multiply(local, local, scale);
}

void NodeTree::UpdateWorld(std::int32_t node, const math::Matrix& parent)
{
    // An out-of-range start node leaves every world matrix unchanged. A start node other than 0
    // updates only that node's subtree.
    if (node < 0 || node >= NodeCount()) {
        return;
    }
    struct Pending {
        std::int32_t node;
        std::int32_t parent;  // -1: the given matrix
    };
    std::vector<Pending> pending{{node, -1}};
    while (!pending.empty()) {
        const Pending next = pending.back();
        pending.pop_back();
        // A parent's world matrix is always written before its children are pushed, so every child
        // combines with a world matrix already updated in this pass.
        const math::Matrix& above = next.parent < 0 ? parent : World(next.parent);
        // Each world matrix is derived from the node's local matrix and the matrix above it: the
        // given matrix for the start node, or the parent's world matrix otherwise.
        math::Matrix::MultiplyTo(worlds_[static_cast<std::size_t>(next.node)], Local(next.node), above);
        const std::int32_t count = image_.I32(image_.NodeAt(next.node) + kNodeChildCount);
        // As in the constructor, a leaf's first-child word is never read, and children are pushed
        // last to first so they are handled in order.
        const std::int32_t first = count > 0 ? image_.I32(image_.NodeAt(next.node) + kNodeFirstChild) : 0;
        for (std::int32_t child = first + count - 1; count > 0 && child >= first; --child) {
            pending.push_back({child, next.node});
        }
    }
}

}  // namespace pfx::model
