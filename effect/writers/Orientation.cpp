/*
 * Helpers that post-multiply the caller's matrix in place; AlignYTo leaves d normalised, so
 * passing that same d on to TurnAboutPathTowardEye gives it the unit axis its projections assume.
 */
#include "effect/writers/Orientation.h"

#include <cmath>

namespace pfx::draw {

float ClampedAcos(float value, Acos precision)
{
    if (value > 1.0f) {
        value = 1.0f;
    } else if (value < -1.0f) {
        value = -1.0f;
    }
    // Double takes the arc cosine in double and rounds once to float, which can differ in the last
    // bit from the float call.
    return precision == Acos::Double ? static_cast<float>(std::acos(static_cast<double>(value))) : std::acos(value);
}

void FaceToward(math::Matrix& M, const math::Vector& eye, const math::Vector& target)
{
    math::Matrix view;
    math::Matrix::LookAt(view, eye, target, math::Vector{0.0f, 1.0f, 0.0f, 0.0f});
    math::Matrix::Inverse(view);
    math::Matrix::Multiply3x3(M, view);
}

math::Vector MovementDirection(const math::Vector& position, const math::Vector& previous,
                               const math::Vector& movement)
{
    if (math::Equal4(position, previous)) {
        return movement;
    }
    return math::Vector{position.x - previous.x, position.y - previous.y, position.z - previous.z, position.w};
}

void AlignYTo(math::Matrix& M, math::Vector& d, Acos precision)
{
    math::Normalize3(d);
    // (0, 1, 0) x d and (0, 1, 0) . d, written out as the products they are.
    math::Vector axis{d.z - 0.0f * d.y, 0.0f * d.x - 0.0f * d.z, 0.0f * d.y - d.x, 1.0f};
    const float angle = ClampedAcos(0.0f * d.x + d.y + 0.0f * d.z, precision);
    // d = (0, -1, 0) gives a zero axis and angle pi, a half turn about any axis across Y, so +Z is
    // used; d = (0, 1, 0) gives angle 0, where the axis does not matter.
    if (math::Dot3(axis, axis) == 0.0f) {
        axis = math::Vector{0.0f, 0.0f, 1.0f, 1.0f};
    } else {
        math::Normalize3(axis);
    }
    math::Matrix::RotateAxis(M, axis, angle);
}

void TurnAboutPathTowardEye(math::Matrix& M, const math::Vector& d, math::Vector toEye, Acos precision)
{
    // Row 2 of M, the image of local z, and toEye are both projected across d, so the angle
    // between them is the turn about d.
    math::Vector n{M.At(2, 0), M.At(2, 1), M.At(2, 2), 0.0f};
    const auto dropAlongPath = [&d](math::Vector& v) {
        math::Normalize3(v);
        const float along = math::Dot3(v, d);
        v.x = v.x - along * d.x;
        v.y = v.y - along * d.y;
        v.z = v.z - along * d.z;
        math::Normalize3(v);
    };
    dropAlongPath(n);
    dropAlongPath(toEye);
    float angle = ClampedAcos(math::Dot3(toEye, n), precision);
    math::Vector side;
    math::Cross3(side, toEye, n);
    // The arc cosine is never negative; the side of n the eye lies on, from toEye x n against d,
    // sets the sign.
    if (math::Dot3(side, d) > 0.0f) {
        angle = -angle;
    }
    math::Matrix turn;
    math::Matrix::MakeRotationAxis(angle, d, turn);
    math::Matrix::Multiply3x3(M, turn);
}

void UpperRows(const math::Matrix& M, math::Vector rows[3])
{
    for (int r = 0; r < 3; ++r) {
        rows[r] = math::Vector{M.At(r, 0), M.At(r, 1), M.At(r, 2), 0.0f};
    }
}

void EulerTangentFrame(const math::Vector& rotation, const math::Matrix& parent, math::Vector rows[3])
{
    math::Matrix frame;
    math::Matrix::RotateEulerXYZ(rotation, frame);
    math::Matrix::Multiply3x3(frame, parent);
    UpperRows(frame, rows);
}

}  // namespace pfx::draw
