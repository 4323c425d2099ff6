#pragma once

// Orientation pieces shared by the writers of every kind: the Euler order of each alpha family,
// facing a point through a look-at and its inverse, and the alignment of +Y with a direction of
// movement followed by the turn about that direction toward the eye. Plain functions on the
// caller's matrices; callable from any thread.

#include "effect/runtime/math/Matrix.h"
#include "effect/runtime/math/Vector.h"

namespace pfx::draw {

enum class Family { Straight, Premultiplied };

// The primitive's own turn: X, Y, Z for the straight writers and every format-5 frame, Z, X, Y
// for the premultiplied ones; a zero angle is skipped.
template <Family F>
void RotateEuler(math::Matrix& M, const math::Vector& rotation)
{
    if constexpr (F == Family::Straight) {
        math::Matrix::RotateEulerXYZ(rotation, M);
    } else {
        math::Matrix::RotateEulerZXY(rotation, M);
    }
}

// The precision the arc cosine is taken in: single for the Quad writers, double (rounded to a
// float) for the Model writers.
enum class Acos { Single, Double };

// The arc cosine with its argument clamped to [-1, 1]: a dot product of unit vectors may round
// just past 1. NaN stays NaN.
float ClampedAcos(float value, Acos precision = Acos::Single);

// M = M x (upper 3x3 of the inverse of the look-at from `eye` toward `target`, up +Y). A
// singular look-at (eye on the target, or straight above or below it) inverts to the identity.
void FaceToward(math::Matrix& M, const math::Vector& eye, const math::Vector& target);

// The direction of movement: the recorded step when `position` equals `previous` in all four
// components, else the change since the record (x, y, z; w of `position`).
math::Vector MovementDirection(const math::Vector& position, const math::Vector& previous,
                               const math::Vector& movement);

// Normalises d in place and post-multiplies M by the shortest turn that takes +Y onto it; a
// direction along Y (or zero) turns about +Z.
void AlignYTo(math::Matrix& M, math::Vector& d, Acos precision = Acos::Single);

// Turns M about the unit direction d so that the image of its local z faces `toEye` (the eye
// minus the position) as nearly as a turn about d allows.
void TurnAboutPathTowardEye(math::Matrix& M, const math::Vector& d, math::Vector toEye,
                            Acos precision = Acos::Single);

// Rows 0-2 of the upper 3x3 of M into rows[3] (w 0).
void UpperRows(const math::Matrix& M, math::Vector rows[3]);

// The tangent frame of the Euler-oriented modes: rows of Rx Ry Rz times the upper 3x3 of
// `parent`, without the primitive's scale.
void EulerTangentFrame(const math::Vector& rotation, const math::Matrix& parent, math::Vector rows[3]);

}  // namespace pfx::draw
