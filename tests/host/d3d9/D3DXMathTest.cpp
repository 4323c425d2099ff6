/*
 * Checks the host's D3DX math against the conventions Direct3D code relies on: row vectors
 * multiplied on the left of matrices, left-handed rotations, yaw-pitch-roll order, inversion that
 * returns null on a singular matrix, quaternion product and slerp, composed transformations,
 * normalising, the divide by w in TransformCoord, and the look-at and perspective camera matrices.
 * Most tests build the expected result from simpler functions of the same header, so they pin how
 * the functions compose as well as fixed numbers. The helpers compare element by element within
 * kTolerance.
 */
#include "host/d3d9/D3DXMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// Allowed float error per element; the trigonometry and inversion here are exact only up to
// rounding.
constexpr float kTolerance = 1e-5f;
// Ninety degrees in radians, used for the quarter-turn rotations and the field of view.
constexpr float kQuarterTurn = std::numbers::pi_v<float> / 2;

// Compares all 16 elements through the matrix's (row, column) accessor and names the one that
// fails.
void ExpectMatrixNear(const D3DXMATRIX& actual, const D3DXMATRIX& expected)
{
    for (UINT r = 0; r < 4; ++r) {
        for (UINT c = 0; c < 4; ++c) {
            EXPECT_NEAR(actual(r, c), expected(r, c), kTolerance) << "row " << r << " column " << c;
        }
    }
}

void ExpectVectorNear(const D3DXVECTOR3& actual, float x, float y, float z)
{
    EXPECT_NEAR(actual.x, x, kTolerance);
    EXPECT_NEAR(actual.y, y, kTolerance);
    EXPECT_NEAR(actual.z, z, kTolerance);
}

D3DXMATRIX Identity()
{
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    return identity;
}

TEST(D3DXMathTest, RowVectorsTimesMatrices)
{
    D3DXMATRIX scale;
    D3DXMATRIX move;
    D3DXMatrixScaling(&scale, 2, 3, 4);
    D3DXMatrixTranslation(&move, 10, 20, 30);
    // Scale first, then move: v * S * T.
    D3DXVECTOR3 point{1, 1, 1};
    // Worked: (1, 1, 1) scaled gives (2, 3, 4), then moved gives (12, 23, 34); with row vectors
    // the left matrix applies first.
    D3DXMATRIX both = scale * move;
    D3DXVec3TransformCoord(&point, &point, &both);
    ExpectVectorNear(point, 12, 23, 34);
    D3DXMATRIX product;
    D3DXMatrixMultiply(&product, &scale, &move);
    // operator* and D3DXMatrixMultiply must agree exactly, not only within the tolerance.
    EXPECT_TRUE(product == both);
}

// Left-handed rotations: y turns x towards -z, x turns y towards z, z turns x towards y.
TEST(D3DXMathTest, RotationsAreLeftHanded)
{
    struct Case {
        D3DXMATRIX* (*rotate)(D3DXMATRIX*, float);
        D3DXVECTOR3 in;
        float x, y, z;
    };
    const Case cases[] = {
        {D3DXMatrixRotationY, {1, 0, 0}, 0, 0, -1},
        {D3DXMatrixRotationX, {0, 1, 0}, 0, 0, 1},
        {D3DXMatrixRotationZ, {1, 0, 0}, 0, 1, 0},
    };
    for (const Case& c : cases) {
        D3DXMATRIX rotation;
        // A quarter turn takes each unit input to a unit axis, so the expected coordinates are 0
        // or plus or minus 1.
        c.rotate(&rotation, kQuarterTurn);
        D3DXVECTOR3 out;
        D3DXVec3TransformCoord(&out, &c.in, &rotation);
        ExpectVectorNear(out, c.x, c.y, c.z);
    }
}

TEST(D3DXMathTest, YawPitchRollIsRollThenPitchThenYaw)
{
    D3DXMATRIX combined;
    D3DXMatrixRotationYawPitchRoll(&combined, 0.3f, 0.5f, 0.7f);
    D3DXMATRIX roll;
    D3DXMATRIX pitch;
    D3DXMATRIX yaw;
    D3DXMatrixRotationZ(&roll, 0.7f);
    D3DXMatrixRotationX(&pitch, 0.5f);
    D3DXMatrixRotationY(&yaw, 0.3f);
    // With row vectors, roll * pitch * yaw applies roll first, so the combined matrix must turn
    // about z, then x, then y.
    ExpectMatrixNear(combined, roll * pitch * yaw);
}

TEST(D3DXMathTest, InverseUndoesAndSingularGivesNull)
{
    D3DXMATRIX turn;
    D3DXMATRIX move;
    D3DXMatrixRotationYawPitchRoll(&turn, 0.2f, 0.4f, 0.6f);
    D3DXMatrixTranslation(&move, 3, -2, 5);
    const D3DXMATRIX matrix = turn * move;
    D3DXMATRIX inverse;
    float determinant = 0;
    ASSERT_NE(D3DXMatrixInverse(&inverse, &determinant, &matrix), nullptr);
    // A rotation and a translation each have determinant 1, so their product does too.
    EXPECT_NEAR(determinant, 1.0f, kTolerance);
    ExpectMatrixNear(matrix * inverse, Identity());
    D3DXMATRIX singular;
    // Scaling y by 0 makes the determinant 0.
    D3DXMatrixScaling(&singular, 1, 0, 1);
    D3DXMATRIX untouched = Identity();
    // A null determinant pointer is accepted, and on failure the output must stay as it was, here
    // the identity.
    EXPECT_EQ(D3DXMatrixInverse(&untouched, nullptr, &singular), nullptr);
    ExpectMatrixNear(untouched, Identity());
}

TEST(D3DXMathTest, QuaternionMultiplyAppliesTheFirstThenTheSecond)
{
    const float s = std::sin(0.25f);
    // Half-angle 0.25 makes each quaternion a 0.5 radian turn, which is why mx is compared with
    // RotationX(0.5) below.
    const D3DXQUATERNION aboutX{s, 0, 0, std::cos(0.25f)};
    const D3DXQUATERNION aboutY{0, s, 0, std::cos(0.25f)};
    D3DXQUATERNION both;
    D3DXQuaternionMultiply(&both, &aboutX, &aboutY);
    D3DXMATRIX mx;
    D3DXMATRIX my;
    D3DXMATRIX mboth;
    D3DXMatrixRotationQuaternion(&mx, &aboutX);
    D3DXMatrixRotationQuaternion(&my, &aboutY);
    D3DXMatrixRotationQuaternion(&mboth, &both);
    // Multiply(a, b) must turn by a first and then by b, the same order as mx * my with row
    // vectors.
    ExpectMatrixNear(mboth, mx * my);
    D3DXMATRIX rotationX;
    D3DXMatrixRotationX(&rotationX, 0.5f);
    ExpectMatrixNear(mx, rotationX);
}

TEST(D3DXMathTest, SlerpTakesTheShorterArc)
{
    const D3DXQUATERNION identity{0, 0, 0, 1};
    const D3DXQUATERNION quarterZ{0, 0, std::sin(kQuarterTurn / 2), std::cos(kQuarterTurn / 2)};
    // The negated quaternion is the same rotation; slerp must take the shorter way so that halfway
    // from identity is 45 degrees about z for both, taking x to (square root of 0.5, square root
    // of 0.5, 0).
    const D3DXQUATERNION negatedQuarterZ{0, 0, -quarterZ.z, -quarterZ.w};
    for (const D3DXQUATERNION& target : {quarterZ, negatedQuarterZ}) {
        D3DXQUATERNION half;
        D3DXQuaternionSlerp(&half, &identity, &target, 0.5f);
        D3DXMATRIX turn;
        D3DXMatrixRotationQuaternion(&turn, &half);
        D3DXVECTOR3 out;
        const D3DXVECTOR3 x{1, 0, 0};
        D3DXVec3TransformCoord(&out, &x, &turn);
        ExpectVectorNear(out, std::sqrt(0.5f), std::sqrt(0.5f), 0);
    }
    D3DXQUATERNION same;
    // Both ends equal: the angle between them is zero, and any t must give quarterZ back.
    D3DXQuaternionSlerp(&same, &quarterZ, &quarterZ, 0.3f);
    EXPECT_NEAR(same.z, quarterZ.z, kTolerance);
    EXPECT_NEAR(same.w, quarterZ.w, kTolerance);
}

TEST(D3DXMathTest, TransformationScalesRotatesThenTranslates)
{
    const D3DXVECTOR3 scaling{2, 3, 4};
    const D3DXQUATERNION rotation{0, std::sin(0.3f), 0, std::cos(0.3f)};
    const D3DXVECTOR3 translation{5, 6, 7};
    D3DXMATRIX result;
    // No scaling centre, scaling rotation or rotation centre; what remains must compose as S * R *
    // T.
    D3DXMatrixTransformation(&result, nullptr, nullptr, &scaling, nullptr, &rotation, &translation);
    D3DXMATRIX s;
    D3DXMATRIX r;
    D3DXMATRIX t;
    D3DXMatrixScaling(&s, 2, 3, 4);
    D3DXMatrixRotationQuaternion(&r, &rotation);
    D3DXMatrixTranslation(&t, 5, 6, 7);
    ExpectMatrixNear(result, s * r * t);
    // All arguments null gives the identity.
    D3DXMatrixTransformation(&result, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    ExpectMatrixNear(result, Identity());
    // Rotation about a centre leaves the centre in place.
    const D3DXVECTOR3 centre{1, 2, 3};
    // With rotation centre c the turn happens about c, so c itself maps back to (1, 2, 3).
    D3DXMatrixTransformation(&result, nullptr, nullptr, nullptr, &centre, &rotation, nullptr);
    D3DXVECTOR3 moved;
    D3DXVec3TransformCoord(&moved, &centre, &result);
    ExpectVectorNear(moved, 1, 2, 3);
}

TEST(D3DXMathTest, VectorsNormaliseAndDivideByW)
{
    D3DXVECTOR3 v{3, 0, 4};
    // Length 5, so the unit vector is (0.6, 0, 0.8).
    D3DXVec3Normalize(&v, &v);
    ExpectVectorNear(v, 0.6f, 0, 0.8f);
    D3DXVECTOR3 zero{};
    // A zero vector must stay zero instead of being divided by its zero length.
    D3DXVec3Normalize(&zero, &zero);
    ExpectVectorNear(zero, 0, 0, 0);
    D3DXMATRIX halve = Identity();
    // The point (x, y, z, 1) gets w = 2, so TransformCoord divides by 2: (2, 4, 6) gives (1, 2,
    // 3).
    halve(3, 3) = 2;
    const D3DXVECTOR3 point{2, 4, 6};
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &point, &halve);
    ExpectVectorNear(out, 1, 2, 3);
}

TEST(D3DXMathTest, CameraMatricesMapTheViewVolume)
{
    const D3DXVECTOR3 eye{0, 0, -5};
    const D3DXVECTOR3 at{0, 0, 0};
    const D3DXVECTOR3 up{0, 1, 0};
    D3DXMATRIX view;
    // Eye 5 units behind the origin along z, looking at it: the origin ends at z = 5 in view
    // space.
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXVECTOR3 origin;
    D3DXVec3TransformCoord(&origin, &at, &view);
    ExpectVectorNear(origin, 0, 0, 5);
    D3DXMATRIX projection;
    // 90-degree field of view, aspect 1, near 1, far 100: after the divide by w, depth at the near
    // plane maps to 0 and at the far plane to 1.
    D3DXMatrixPerspectiveFovLH(&projection, kQuarterTurn, 1.0f, 1.0f, 100.0f);
    const D3DXVECTOR3 nearPoint{0, 0, 1};
    const D3DXVECTOR3 farPoint{0, 0, 100};
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &nearPoint, &projection);
    EXPECT_NEAR(out.z, 0.0f, kTolerance);
    D3DXVec3TransformCoord(&out, &farPoint, &projection);
    EXPECT_NEAR(out.z, 1.0f, kTolerance);
    const D3DXVECTOR3 edge{1, 0, 1};  // 45 degrees off the axis: the edge of a 90-degree view
    D3DXVec3TransformCoord(&out, &edge, &projection);
    // At 90 degrees the x scale is 1 and w equals z = 1, so a point at the edge of the view maps
    // to x = 1.
    EXPECT_NEAR(out.x, 1.0f, kTolerance);
}

}  // namespace
