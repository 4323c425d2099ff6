#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "effect/runtime/math/Extended.h"
#include "effect/runtime/math/Matrix.h"
#include "effect/writers/CameraRoll.h"

namespace pfx::draw {
namespace {

using math::Matrix;
using math::Vector;

constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// The rows as the matrix operations give them (long double sums).
void Reference(const Vector& scale, float theta, const Matrix& camera, Vector rows[3])
{
    Matrix M;
    Matrix::SetScale3x3FromVector(scale, M);
    if (!(theta == 0.0f)) {
        Matrix::RotateZ(theta, M);
    }
    Matrix::Multiply3x3(M, camera);
    for (int r = 0; r < 3; ++r) {
        rows[r] = Vector{M.At(r, 0), M.At(r, 1), M.At(r, 2), 0.0f};
    }
}

Matrix Camera(float ax, float ay, float az, float k = 1.0f)
{
    Matrix C;
    Matrix::SetScale3x3(C, k, k, k);
    Matrix::RotateXYZ(C, ax, ay, az);
    Matrix::SetTranslationRow(C, 50, 50, -100);
    return C;
}

::testing::AssertionResult SameBits(const Vector& scale, float theta, const Matrix& camera)
{
    Vector expected[3];
    Reference(scale, theta, camera, expected);
    Vector got[3];
    ScaleRollCamera(scale, theta, CameraRows(camera), got);
    for (int r = 0; r < 3; ++r) {
        const float e[4] = {expected[r].x, expected[r].y, expected[r].z, expected[r].w};
        const float g[4] = {got[r].x, got[r].y, got[r].z, got[r].w};
        for (int k = 0; k < 4; ++k) {
            if (std::bit_cast<std::uint32_t>(e[k]) != std::bit_cast<std::uint32_t>(g[k])) {
                return ::testing::AssertionFailure()
                       << "row " << r << " column " << k << ": " << g[k] << " instead of " << e[k] << " (scale "
                       << scale.x << ' ' << scale.y << ' ' << scale.z << ", theta " << theta << ')';
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// The camera-facing turn must give the matrix operations' bits for every input, whichever way
// it takes: cameras that turn and that do not, zero and signed-zero rolls and scales, values
// whose products sit on a float midpoint, tiny and huge values, infinities and NaN.
TEST(CameraRollTest, GivesTheBitsOfTheMatrixOperations)
{
    const Matrix cameras[] = {
        Camera(0, 0, 0),
        Camera(0, 0, 0, -2.5f),
        Camera(0.3f, -1.1f, 2.0f),
        Camera(3.1415927f, 0, 0),
        Camera(0, 0, 1.5707964f),
        Camera(0.25f, 0.5f, 0.75f, 1e-20f),
        Camera(0.25f, 0.5f, 0.75f, 1e30f),
    };
    const float specials[] = {0.0f, -0.0f, 1.0f, -1.0f, 1.0f + 0x1p-23f, 1.5f, 1e-45f, -1e-40f, 1e-20f, 3e38f,
                              kInf, -kInf, kNaN};
    const float angles[] = {0.0f, -0.0f, 0.75f, -2.0f, 1.5707964f, 3.1415927f, 1e-40f, 1e-8f, 1e30f, kInf, kNaN};
    for (const Matrix& camera : cameras) {
        for (const float theta : angles) {
            for (const float s : specials) {
                EXPECT_TRUE(SameBits(Vector{s, 2.0f, 0.5f, 1}, theta, camera));
                EXPECT_TRUE(SameBits(Vector{1.5f, s, -3.0f, 1}, theta, camera));
                EXPECT_TRUE(SameBits(Vector{1.0f, 1.0f, s, 1}, theta, camera));
            }
        }
        for (const float bad : {kInf, -kInf, kNaN}) {
            Matrix broken = camera;
            broken.At(1, 2) = bad;
            EXPECT_TRUE(SameBits(Vector{1, 1, 1, 1}, 0.5f, broken));
            EXPECT_TRUE(SameBits(Vector{1, 1, 1, 1}, 0.0f, broken));
        }
    }
    // A product exactly between two floats: (1 + 2^-23) x 1.5 needs 25 bits.
    Matrix scaled;
    Matrix::SetScale3x3(scaled, 1.5f, 1.5f, 1.5f);
    EXPECT_TRUE(SameBits(Vector{1.0f + 0x1p-23f, 1.0f + 0x1p-23f, 1.0f + 0x1p-23f, 1}, 0.0f, scaled));
    EXPECT_TRUE(SameBits(Vector{1.0f + 0x1p-23f, 1.0f + 0x1p-23f, 1.0f + 0x1p-23f, 1}, 0.5f, Camera(0.5f, 0, 0.5f, 1.5f)));

    // A sum just past a midpoint, by less than a double can hold: the roll's first entry
    // 1 + 3 x 2^-23 times 1.5 is the midpoint 1.5 + 2^-21 + 2^-24 (between an even and an odd
    // float), its second entry times the camera adds about 2^-60. Long double rounds up; the
    // double sum sits on the midpoint, would round to even (down) and must not be used.
    const float theta = 0.5f;
    const float c = math::extended::Cos(theta);
    const float s = math::extended::Sin(theta);
    float sx = (1.0f + 0x3p-23f) / c;
    for (int step = 0; step < 64 && c * sx != 1.0f + 0x3p-23f; ++step) {
        sx = std::nextafter(sx, c * sx < 1.0f + 0x3p-23f ? kInf : -kInf);
    }
    ASSERT_EQ(c * sx, 1.0f + 0x3p-23f);
    Matrix past;
    past.At(0, 0) = 1.5f;
    past.At(1, 0) = 0x1p-60f / (s * sx);
    past.At(0, 1) = 0.25f;
    EXPECT_TRUE(SameBits(Vector{sx, 1, 1, 1}, theta, past));

    std::mt19937 random(11);
    std::uniform_real_distribution<float> plain(-4.0f, 4.0f);
    const auto anyFloat = [&] { return std::bit_cast<float>(static_cast<std::uint32_t>(random())); };
    for (int i = 0; i < 20000; ++i) {
        const Matrix camera = Camera(plain(random), plain(random), plain(random), plain(random));
        EXPECT_TRUE(SameBits(Vector{plain(random), plain(random), plain(random), 1}, plain(random), camera));
        EXPECT_TRUE(SameBits(Vector{plain(random), plain(random), plain(random), 1}, plain(random), Camera(0, 0, 0)));
        Matrix wild;
        for (float& m : wild.m) {
            m = anyFloat();
        }
        EXPECT_TRUE(SameBits(Vector{anyFloat(), anyFloat(), anyFloat(), 1}, anyFloat(), wild));
    }
}

// The scaled roll alone (the Model writers' start) has the matrix operations' bits too, or
// declines (non-finite values) and leaves them to the caller.
TEST(CameraRollTest, ScaledRollGivesTheBitsOfScaleAndRotateZ)
{
    const auto same = [](const Vector& scale, float theta) {
        Matrix R;
        if (!ScaledRoll(scale, theta, R)) {
            return std::isfinite(scale.x) && std::isfinite(scale.y) && std::isfinite(scale.z) && std::isfinite(theta)
                       ? ::testing::AssertionFailure() << "declined finite values"
                       : ::testing::AssertionSuccess();
        }
        Matrix M;
        Matrix::SetScale3x3FromVector(scale, M);
        if (!(theta == 0.0f)) {
            Matrix::RotateZ(theta, M);
        }
        for (int r = 0; r < 3; ++r) {
            for (int k = 0; k < 4; ++k) {
                if (std::bit_cast<std::uint32_t>(R.At(r, k)) != std::bit_cast<std::uint32_t>(M.At(r, k))) {
                    return ::testing::AssertionFailure() << "row " << r << " column " << k << ": " << R.At(r, k)
                                                         << " instead of " << M.At(r, k) << " (theta " << theta << ')';
                }
            }
        }
        return ::testing::AssertionSuccess();
    };
    for (const float theta : {0.0f, -0.0f, 0.75f, -2.0f, 1.5707964f, 3.1415927f, 1e-40f, 1e30f, kInf, kNaN}) {
        for (const float s : {0.0f, -0.0f, 1.0f, -1.5f, 1e-45f, -1e-40f, 3e38f, kInf, kNaN}) {
            EXPECT_TRUE(same(Vector{s, 2.0f, -0.5f, 1}, theta));
            EXPECT_TRUE(same(Vector{1.5f, s, s, 1}, theta));
        }
    }
    std::mt19937 random(5);
    const auto anyFloat = [&] { return std::bit_cast<float>(static_cast<std::uint32_t>(random())); };
    for (int i = 0; i < 50000; ++i) {
        EXPECT_TRUE(same(Vector{anyFloat(), anyFloat(), anyFloat(), 1}, anyFloat()));
    }
}

// Which double sums may stand for the long double ones: not on a midpoint between floats, not
// in the subnormal range, not infinite or NaN; zero of either sign may.
TEST(CameraRollTest, DoubleSumsStandInOnlyAwayFromFloatMidpoints)
{
    struct Case {
        double sum;
        bool usable;
    };
    const Case cases[] = {
        {1.0, true},
        {1.0 + 0x1p-24, false},
        {-(1.0 + 0x1p-24), false},
        {1.0 + 0x1p-24 + 0x1p-52, true},
        {0.5 + 0x1p-25, false},
        {0.0, true},
        {-0.0, true},
        {0x1p-126, true},
        {0x1p-127, false},
        {0x1p127, false},
        {0x1p126 * 1.5, true},
        {std::numeric_limits<double>::infinity(), false},
        {std::numeric_limits<double>::quiet_NaN(), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(math::extended::RoundsAsExtendedSum(c.sum), c.usable) << c.sum;
    }
}

}  // namespace
}  // namespace pfx::draw
