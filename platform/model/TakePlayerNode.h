#pragma once

#include "host/d3d9/D3DXMath.h"
#include "platform/model/TakeCurve.h"

#include <cstdint>

namespace GX4 {

class TakeNode;
class TakeTrack;

// A posed node of a take player. The plain node follows its parent.
class TakePlayerNode {
public:
    TakePlayerNode();
    virtual ~TakePlayerNode() = default;

    virtual void SetTrack(TakeTrack* newTrack) { track = newTrack; }
    // Plain node: the parent's matrix, and the parent's accumulated rotation and scale for
    // its children.
    virtual void UpdateMatrix();
    virtual void SetCurves(const TakeNode& node, std::uint32_t clip);
    virtual void SetFrame(std::uint32_t frame);

    TakeTrack* track = nullptr;
    D3DXMATRIX matrix;
    D3DXVECTOR3 translation{};
    D3DXQUATERNION rotation{0.0f, 0.0f, 0.0f, 1.0f};
    D3DXVECTOR3 scale{1.0f, 1.0f, 1.0f};
    TakePlayerNode* parent = nullptr;
    std::int32_t index = 0;
};

// The root: its matrix comes from its own (constant) scale, rotation and translation.
class TakePlayerRootNode : public TakePlayerNode {
public:
    void UpdateMatrix() override;
};

// Remembers a key index and the last frame on one curve, so that moving forward by a few
// frames costs a few comparisons.
template <class Value>
struct TakeCurveCursor {
    const TakeCurve<Value>* curve = nullptr;
    std::uint32_t key = 0;
    std::uint32_t lastFrame = 0;

    void Point(const TakeCurve<Value>* target)
    {
        curve = target;
        key = 0;
        lastFrame = 0;
    }
    void MoveTo(std::uint32_t frame);
    // Position between key and key + 1 at the last frame, 0 on the last key.
    float Fraction() const;
};

// A node driven by its take node's curves of the track's clip.
class TakeControllerCurveNode : public TakePlayerNode {
public:
    void UpdateMatrix() override;
    void SetCurves(const TakeNode& node, std::uint32_t clip) override;
    void SetFrame(std::uint32_t frame) override;

    // The pose at the last clip change, which a cross-fade starts from.
    D3DXVECTOR3 fromTranslation{};
    D3DXQUATERNION fromRotation{0.0f, 0.0f, 0.0f, 1.0f};
    D3DXVECTOR3 fromScale{1.0f, 1.0f, 1.0f};
    TakeCurveCursor<D3DXVECTOR3> translationCursor;
    TakeCurveCursor<D3DXQUATERNION> rotationCursor;
    TakeCurveCursor<D3DXVECTOR3> scaleCursor;
};

// Evaluates a cursor: linear for vectors, spherical for rotations; a cursor without a curve
// gives the neutral value.
D3DXVECTOR3 EvaluateTranslation(const TakeCurveCursor<D3DXVECTOR3>& cursor);
D3DXVECTOR3 EvaluateScale(const TakeCurveCursor<D3DXVECTOR3>& cursor);
D3DXQUATERNION EvaluateRotation(const TakeCurveCursor<D3DXQUATERNION>& cursor);

}  // namespace GX4
