// The helper-library math that sprites, meshes and the take player rely on, checked against
// the row-vector conventions (v' = v x M) the drawing code assumes.

#include "host/d3d9/D3DXMath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Absolute tolerance shared by every near-comparison in this file, including the
// element-by-element matrix checks.
constexpr float kTolerance = 1e-5f;
// acos(0) is pi/2, so quarter turns are computed once at start-up rather than written as a
// literal.
const float kHalfPi = std::acos(0.0f);

// Compares all sixteen elements and tags each failure with its row and column, so a transposed
// convention shows up as mirrored mismatches.
void ExpectMatrixNear(const D3DXMATRIX& actual, const D3DXMATRIX& expected)
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(actual.m[r][c], expected.m[r][c], kTolerance) << "row " << r << " column " << c;
    }
}

// Treats v as a row vector with w = 1, multiplies it by m and returns the result after the
// division by w that the last test checks.
D3DXVECTOR3 Transform(const D3DXVECTOR3& v, const D3DXMATRIX& m)
{
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &v, &m);
    return out;
}

void ExpectVectorNear(const D3DXVECTOR3& actual, float x, float y, float z)
{
    EXPECT_NEAR(actual.x, x, kTolerance);
    EXPECT_NEAR(actual.y, y, kTolerance);
    EXPECT_NEAR(actual.z, z, kTolerance);
}

// Unit quaternion (x, y, z, w) for a turn of angle about z: the axis carries sin(angle/2) and w
// carries cos(angle/2), so pi/2 gives (0, 0, 0.7071, 0.7071).
D3DXQUATERNION AboutZ(float angle)
{
    return {0.0f, 0.0f, std::sin(angle / 2), std::cos(angle / 2)};
}

D3DXQUATERNION AboutX(float angle)
{
    return {std::sin(angle / 2), 0.0f, 0.0f, std::cos(angle / 2)};
}

TEST(D3DXMath, MultiplyAppliesTheLeftMatrixFirst)
{
    D3DXMATRIX translation, scaling, product;
    D3DXMatrixTranslation(&translation, 1.0f, 2.0f, 3.0f);
    D3DXMatrixScaling(&scaling, 2.0f, 3.0f, 4.0f);
    // product = translation x scaling, so the origin is first moved to (1, 2, 3) and then scaled
    // to (2, 6, 12); the other order would leave it at (1, 2, 3).
    D3DXMatrixMultiply(&product, &translation, &scaling);
    ExpectVectorNear(Transform({0, 0, 0}, product), 2.0f, 6.0f, 12.0f);
    ExpectVectorNear(Transform({1, 1, 1}, translation), 2.0f, 3.0f, 4.0f);
}

TEST(D3DXMath, RotationsTurnAxesTheRowVectorWay)
{
    D3DXMATRIX z;
    D3DXMatrixRotationYawPitchRoll(&z, 0.0f, 0.0f, kHalfPi);
    // A roll of pi/2 about z sends the x axis to +y when the row vector multiplies the matrix from
    // the left.
    ExpectVectorNear(Transform({1, 0, 0}, z), 0.0f, 1.0f, 0.0f);
    D3DXMATRIX yaw;
    D3DXMatrixRotationYawPitchRoll(&yaw, kHalfPi, 0.0f, 0.0f);
    // Yaw turns about y: z goes to x in a left-handed frame.
    ExpectVectorNear(Transform({0, 0, 1}, yaw), 1.0f, 0.0f, 0.0f);
    D3DXMATRIX pitch;
    D3DXMatrixRotationYawPitchRoll(&pitch, 0.0f, kHalfPi, 0.0f);
    // A pitch of pi/2 about x sends the y axis to +z.
    ExpectVectorNear(Transform({0, 1, 0}, pitch), 0.0f, 0.0f, 1.0f);
}

TEST(D3DXMath, YawPitchRollIsRollThenPitchThenYaw)
{
    const float yaw = 0.3f, pitch = -0.7f, roll = 1.1f;
    D3DXMATRIX combined, rz, rx, ry, expected;
    D3DXMatrixRotationYawPitchRoll(&combined, yaw, pitch, roll);
    D3DXMatrixRotationZ(&rz, roll);
    D3DXMatrixRotationX(&rx, pitch);
    D3DXMatrixRotationY(&ry, yaw);
    // expected = Rz x Rx x Ry, so with row vectors the roll acts first, then the pitch, then the
    // yaw.
    D3DXMatrixMultiply(&expected, &rz, &rx);
    D3DXMatrixMultiply(&expected, &expected, &ry);
    ExpectMatrixNear(combined, expected);
}

TEST(D3DXMath, TransformationIsScaleRotateTranslate)
{
    const D3DXVECTOR3 scale{2.0f, 2.0f, 2.0f};
    const D3DXQUATERNION rotation = AboutZ(kHalfPi);
    const D3DXVECTOR3 translation{10.0f, 0.0f, 0.0f};
    D3DXMATRIX m;
    // The null arguments leave out the scaling centre, scaling rotation and rotation centre, so
    // only scale, rotation and translation apply, in that order.
    D3DXMatrixTransformation(&m, nullptr, nullptr, &scale, nullptr, &rotation, &translation);
    // (1, 0, 0) -> scaled (2, 0, 0) -> turned (0, 2, 0) -> moved (10, 2, 0).
    ExpectVectorNear(Transform({1, 0, 0}, m), 10.0f, 2.0f, 0.0f);
    D3DXMATRIX none;
    // With every input null the result must be the identity.
    D3DXMatrixTransformation(&none, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    ExpectMatrixNear(none, identity);
}

TEST(D3DXMath, QuaternionMultiplyRotatesByTheFirstThenTheSecond)
{
    const D3DXQUATERNION first = AboutX(kHalfPi);
    const D3DXQUATERNION second = AboutZ(kHalfPi);
    D3DXQUATERNION product;
    // The product's matrix must equal M(first) x M(second): the x turn acts before the z turn on a
    // row vector.
    D3DXQuaternionMultiply(&product, &first, &second);
    D3DXMATRIX combined, m1, m2, expected;
    D3DXMatrixRotationQuaternion(&combined, &product);
    D3DXMatrixRotationQuaternion(&m1, &first);
    D3DXMatrixRotationQuaternion(&m2, &second);
    D3DXMatrixMultiply(&expected, &m1, &m2);
    ExpectMatrixNear(combined, expected);
}

TEST(D3DXMath, SlerpTable)
{
    struct Case {
        float t;
        float angle;
    };
    // Slerp from no turn to a quarter turn about z at t gives a turn of t x pi/2, so t = 0.25
    // expects pi/8.
    const Case cases[] = {{0.0f, 0.0f}, {0.5f, kHalfPi / 2}, {1.0f, kHalfPi}, {0.25f, kHalfPi / 4}};
    const D3DXQUATERNION from = AboutZ(0.0f);
    const D3DXQUATERNION to = AboutZ(kHalfPi);
    for (const auto& c : cases) {
        D3DXQUATERNION out;
        D3DXQuaternionSlerp(&out, &from, &to, c.t);
        const auto expected = AboutZ(c.angle);
        // Both ends have zero x and y, so only z and w are compared.
        EXPECT_NEAR(out.z, expected.z, kTolerance) << c.t;
        EXPECT_NEAR(out.w, expected.w, kTolerance) << c.t;
    }
    // The short way round: a negated target is the same rotation.
    const D3DXQUATERNION negated{-to.x, -to.y, -to.z, -to.w};
    D3DXQUATERNION out;
    // Halfway toward the negated target must still be a pi/4 turn, but its sign may flip, so
    // absolute values are compared.
    D3DXQuaternionSlerp(&out, &from, &negated, 0.5f);
    EXPECT_NEAR(std::fabs(out.z), std::sin(kHalfPi / 4), kTolerance);
    EXPECT_NEAR(std::fabs(out.w), std::cos(kHalfPi / 4), kTolerance);
    // Equal rotations stay put (no division by the sine of 0).
    D3DXQuaternionSlerp(&out, &to, &to, 0.3f);
    EXPECT_NEAR(out.z, to.z, kTolerance);
    EXPECT_TRUE(std::isfinite(out.w));
}

TEST(D3DXMath, NormalizeAndTransformCoord)
{
    D3DXVECTOR3 v{3.0f, 0.0f, 4.0f}, n;
    D3DXVec3Normalize(&n, &v);
    ExpectVectorNear(n, 0.6f, 0.0f, 0.8f);
    // TransformCoord divides by w.
    D3DXMATRIX m;
    D3DXMatrixScaling(&m, 1.0f, 1.0f, 1.0f);
    // With m[3][3] at 2, every point gets w = 2, so (2, 4, 6) comes out halved as (1, 2, 3).
    m.m[3][3] = 2.0f;
    ExpectVectorNear(Transform({2, 4, 6}, m), 1.0f, 2.0f, 3.0f);
}

}  // namespace
