/*
 * Poses take player nodes from key curves. A TakeCurveCursor keeps its key index between frames
 * and gives the fraction toward the next key; the Evaluate functions turn it into a local
 * translation, rotation and scale. A curve node's UpdateMatrix accumulates scale and rotation from
 * its parent, blends from the pose saved at the last curve change while the track cross-fades, and
 * places the node at its translation transformed by the parent's matrix. Plain nodes copy their
 * parent, and the root builds its matrix from its own values.
 */
#include "platform/model/TakePlayerNode.h"

#include "platform/model/TakeNode.h"
#include "platform/model/TakeTrack.h"

namespace GX4 {

namespace {

D3DXVECTOR3 Lerp(const D3DXVECTOR3& from, const D3DXVECTOR3& to, float t)
{
    return {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t, from.z + (to.z - from.z) * t};
}

D3DXVECTOR3 EvaluateVector(const TakeCurveCursor<D3DXVECTOR3>& cursor, const D3DXVECTOR3& neutral)
{
    if (cursor.curve == nullptr)
        return neutral;
    const auto& values = cursor.curve->values;
    // values holds keyCount + 1 entries, so key + 1 exists even on the last key.
    return Lerp(values[cursor.key], values[cursor.key + 1], cursor.Fraction());
}

}  // namespace

template <class Value>
void TakeCurveCursor<Value>::MoveTo(std::uint32_t frame)
{
    if (curve == nullptr)
        return;
    // Going back in time, as when a clip loops, restarts the search from the first key.
    if (frame < lastFrame)
        key = 0;
    // frames ends with 0xFFFFFFFF; the size test only matters for that very frame number.
    const auto& frames = curve->frames;
    // Example: frames 0, 10, 20 and the end marker; frame 15 moves key from 0 to 1 and stops
    // there, since 20 is past 15.
    while (key + 1 < frames.size() - 1 && frame >= frames[key + 1])
        ++key;
    lastFrame = frame;
}

template <class Value>
float TakeCurveCursor<Value>::Fraction() const
{
    // On the last key the curve holds its value, which values[key + 1] repeats.
    if (curve == nullptr || key + 1 >= curve->keyCount)
        return 0.0f;
    const std::uint32_t span = curve->frames[key + 1] - curve->frames[key];
    // Keys on the same frame: the later key holds.
    if (span == 0)
        return 0.0f;
    // Example: keys on frames 10 and 20 with the last frame at 15 give 0.5.
    return static_cast<float>(lastFrame - curve->frames[key]) / static_cast<float>(span);
}

template struct TakeCurveCursor<D3DXVECTOR3>;
template struct TakeCurveCursor<D3DXQUATERNION>;

D3DXVECTOR3 EvaluateTranslation(const TakeCurveCursor<D3DXVECTOR3>& cursor)
{
    return EvaluateVector(cursor, D3DXVECTOR3{0.0f, 0.0f, 0.0f});
}

D3DXVECTOR3 EvaluateScale(const TakeCurveCursor<D3DXVECTOR3>& cursor)
{
    return EvaluateVector(cursor, D3DXVECTOR3{1.0f, 1.0f, 1.0f});
}

D3DXQUATERNION EvaluateRotation(const TakeCurveCursor<D3DXQUATERNION>& cursor)
{
    if (cursor.curve == nullptr)
        return {0.0f, 0.0f, 0.0f, 1.0f};
    const auto& values = cursor.curve->values;
    D3DXQUATERNION out;
    D3DXQuaternionSlerp(&out, &values[cursor.key], &values[cursor.key + 1], cursor.Fraction());
    return out;
}

TakePlayerNode::TakePlayerNode()
{
    D3DXMatrixIdentity(&matrix);
}

void TakePlayerNode::UpdateMatrix()
{
    if (parent == nullptr)
        return;
    // A plain node takes its parent's whole matrix, so it sits exactly where its parent does.
    matrix = parent->matrix;
    rotation = parent->rotation;
    scale = parent->scale;
}

void TakePlayerNode::SetCurves(const TakeNode&, std::uint32_t) {}

void TakePlayerNode::SetFrame(std::uint32_t) {}

void TakePlayerRootNode::UpdateMatrix()
{
    D3DXMatrixTransformation(&matrix, nullptr, nullptr, &scale, nullptr, &rotation, &translation);
}

void TakeControllerCurveNode::SetCurves(const TakeNode& node, std::uint32_t clip)
{
    // The current pose is saved before the cursors are repointed, so a cross-fade starts from
    // where the node was.
    fromTranslation = translation;
    fromRotation = rotation;
    fromScale = scale;
    // A take node without curves of that clip (not animated in this take) holds the neutral pose.
    const bool hasCurves = node.animated != 0 && clip < node.translationCurves.size();
    translationCursor.Point(hasCurves ? &node.translationCurves[clip] : nullptr);
    rotationCursor.Point(hasCurves ? &node.rotationCurves[clip] : nullptr);
    scaleCursor.Point(hasCurves ? &node.scaleCurves[clip] : nullptr);
}

void TakeControllerCurveNode::SetFrame(std::uint32_t frame)
{
    translationCursor.MoveTo(frame);
    rotationCursor.MoveTo(frame);
    scaleCursor.MoveTo(frame);
}

void TakeControllerCurveNode::UpdateMatrix()
{
    D3DXVECTOR3 localTranslation = EvaluateTranslation(translationCursor);
    D3DXQUATERNION localRotation = EvaluateRotation(rotationCursor);
    D3DXVECTOR3 localScale = EvaluateScale(scaleCursor);

    static const D3DXMATRIX kIdentity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    const D3DXMATRIX& parentMatrix = parent != nullptr ? parent->matrix : kIdentity;
    if (parent != nullptr) {
        // Scale multiplies component by component down the tree, and the local rotation is applied
        // before the parent's.
        localScale = {parent->scale.x * localScale.x, parent->scale.y * localScale.y, parent->scale.z * localScale.z};
        D3DXQUATERNION accumulated;
        D3DXQuaternionMultiply(&accumulated, &localRotation, &parent->rotation);
        localRotation = accumulated;
    }
    if (track != nullptr && track->blendFrames != 0) {
        const float weight = track->blendWeight;
        // At weight 0 the saved pose holds, at weight 1 the curve pose does.
        localScale = Lerp(fromScale, localScale, weight);
        D3DXQUATERNION blended;
        D3DXQuaternionSlerp(&blended, &fromRotation, &localRotation, weight);
        localRotation = blended;
        localTranslation = Lerp(fromTranslation, localTranslation, weight);
    }
    translation = localTranslation;
    rotation = localRotation;
    scale = localScale;
    D3DXVECTOR3 position;
    // Only the position goes through the parent's matrix; rotation and scale are already
    // accumulated, so applying the parent's matrix to them as well would count the parent twice.
    D3DXVec3TransformCoord(&position, &translation, &parentMatrix);
    D3DXMatrixTransformation(&matrix, nullptr, nullptr, &scale, nullptr, &rotation, &position);
}

}  // namespace GX4
