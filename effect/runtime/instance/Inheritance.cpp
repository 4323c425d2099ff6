/*
 * Reduces parent matrices to the parts a child inherits. ApplyInheritanceToMatrix edits one matrix
 * in place by mode numbers. MakeInheritedMatrix either returns the current matrix P or the birth
 * copy Q as they are, or builds the result in out from their rows, stored lengths and translation.
 * Both do nothing for the two plain mode sets, where the source matrix is already what is
 * inherited. Rows 0-2 hold the axes, whose lengths are the scale, and row 3 holds the translation.
 */
#include "effect/runtime/instance/Inheritance.h"

namespace pfx {
namespace {

bool Plain(std::int32_t p, std::int32_t r, std::int32_t s)
{
    // These are the two mode sets whose matrix needs no change: current position, rotation and
    // scale, or birth position, rotation and scale.
    return (p == 0 && r == 1 && s == 1) || (p == 1 && r == 2 && s == 2);
}

// Reads all four columns, while SetRow3 writes back only three, so column 3 is left as it was.
math::Vector Row(const math::Matrix& M, int row) { return {M.At(row, 0), M.At(row, 1), M.At(row, 2), M.At(row, 3)}; }

void SetRow3(math::Matrix& M, int row, const math::Vector& v)
{
    M.At(row, 0) = v.x;
    M.At(row, 1) = v.y;
    M.At(row, 2) = v.z;
}

// Drops the scale but keeps the rotation, by making each axis row unit length.
void NormalizeRows(math::Matrix& M)
{
    for (int row = 0; row < 3; ++row) {
        math::Vector v = Row(M, row);
        math::Normalize3(v);
        SetRow3(M, row, v);
    }
}

}  // namespace

void ApplyInheritanceToMatrix(std::int32_t p, std::int32_t r, std::int32_t s, math::Matrix& M)
{
    if (Plain(p, r, s)) {
        return;
    }
    // The lengths must be read before normalising, because afterwards every row would be 1 long.
    const math::Vector lengths = math::Matrix::GetScale(M);
    const bool normalised = s == 0;
    if (normalised) {
        NormalizeRows(M);
    }
    // Rotation modes 1 and 2 keep the rotated rows; only mode 0 goes on to replace them with a
    // diagonal.
    if (r != 0) {
        return;
    }
    // For example, lengths (2, 3, 4) with s 1 give diag(2, 3, 4), and s 0 gives the identity; the
    // translation row is never touched.
    const float diagonal[3] = {normalised ? 1.0f : lengths.x, normalised ? 1.0f : lengths.y,
                               normalised ? 1.0f : lengths.z};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            M.At(row, column) = row == column ? diagonal[row] : 0.0f;
        }
    }
}

const math::Matrix& MakeInheritedMatrix(std::int32_t rs, std::int32_t ss, math::Matrix& out, const math::Matrix& P,
                                        const math::Vector& scaleP, const math::Matrix& Q, const math::Vector& scaleQ,
                                        std::int32_t ps)
{
    // In the plain cases the source itself is returned and out is left unwritten, so callers must
    // use the returned reference.
    if (ps == 0 && rs == 1 && ss == 1) {
        return P;
    }
    if (ps == 1 && rs == 2 && ss == 2) {
        return Q;
    }
    // Starting from the identity means an rs outside 1 and 2 inherits no rotation, and the
    // translation stays zero unless ps sets it.
    math::Matrix::MakeIdentity(out);
    if (rs == 1) {
        out = P;
    } else if (rs == 2) {
        out = Q;
    }
    if (ss == 0) {
        // A zero scale has no direction to normalise, so the axes become the identity and column 3
        // is cleared.
        if (math::IsZeroPoint(scaleP)) {
            for (int row = 0; row < 3; ++row) {
                SetRow3(out, row, math::Vector{row == 0 ? 1.0f : 0.0f, row == 1 ? 1.0f : 0.0f, row == 2 ? 1.0f : 0.0f, 0});
                out.At(row, 3) = 0.0f;
            }
        } else {
            NormalizeRows(out);
        }
    } else if (ss == 1 || ss == 2) {
        // Each row gets the stored length: with ss 2 and scaleQ (2, 2, 2), every axis ends up 2
        // long, whatever rotation rs gave.
        const math::Vector& scale = ss == 1 ? scaleP : scaleQ;
        const float lengths[3] = {scale.x, scale.y, scale.z};
        for (int row = 0; row < 3; ++row) {
            math::Vector v = Row(out, row);
            math::SetLength3(v, lengths[row]);
            SetRow3(out, row, v);
        }
    }
    // For any other ps, the translation stays as it was copied from P or Q, or zero from the
    // identity.
    if (ps == 0 || ps == 1) {
        const math::Matrix& source = ps == 0 ? P : Q;
        math::Matrix::SetTranslationRow(out, source.m[12], source.m[13], source.m[14]);
    }
    return out;
}

}  // namespace pfx
