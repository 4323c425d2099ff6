/*
 * Pins the effect math library to exact results: sines and cosines that must round as the long
 * double functions do, matrix and vector operations, min and max with NaN, and a few constants.
 * Tables of cases apply one operation to a copy of their input and compare, bit for bit where the
 * result is exact and within 1e-6 otherwise. Rows, SameBits and ExpectNear are the helpers that
 * build and compare the 16 matrix elements in storage order.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "effect/runtime/math/Extended.h"
#include "effect/runtime/math/Matrix.h"

namespace pfx::math {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kHalfPi = 1.5707963705062866f;

// Fills elements in storage order; in these tests indices 12 to 14 hold the translation, and any
// values not given keep Matrix's defaults.
Matrix Rows(std::initializer_list<float> values)
{
    Matrix m;
    int i = 0;
    for (float v : values) {
        m.m[i++] = v;
    }
    return m;
}

// Compares bit patterns, so 0 and -0 differ and identical NaNs match.
bool SameBits(const Matrix& a, const Matrix& b)
{
    for (int i = 0; i < 16; ++i) {
        if (std::bit_cast<std::uint32_t>(a.m[i]) != std::bit_cast<std::uint32_t>(b.m[i])) {
            return false;
        }
    }
    return true;
}

void ExpectNear(const Matrix& actual, const Matrix& expected, float tolerance, const std::string& name)
{
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << name << " element " << i;
    }
}

// Column 3 is 0, 0, 0, 1 and the translation row is 5, 6, 7, so keeping or losing the translation
// is visible.
const Matrix kSample = Rows({0.3f, -1.7f, 2.5f, 0.0f, 4.1f, 0.25f, -0.6f, 0.0f, -2.0f, 3.3f, 1.1f, 0.0f, 5, 6, 7, 1});

// Each case transforms a matrix; exact cases compare bits, the others a tolerance.
struct MatrixCase {
    const char* name;
    Matrix input;
    void (*operation)(Matrix&);
    Matrix expected;
    bool exact;
};

// Sines and cosines taken in double when that is safe must be the floats the long double path
// gives, bit for bit: random angles of every size, angles near multiples of pi/4 (results near
// 0, 1 and 1/sqrt 2) and the special values.
TEST(EffectMathTest, SinesAndCosinesRoundAsInLongDouble)
{
    // The reference is computed in long double and rounded once to float; SinCos must agree with
    // Sin and Cos bit for bit, and when the reference is NaN only NaN is required.
    const auto check = [](float angle) {
        const float s = static_cast<float>(std::sin(static_cast<long double>(angle)));
        const float c = static_cast<float>(std::cos(static_cast<long double>(angle)));
        const float fastS = extended::Sin(angle);
        const float fastC = extended::Cos(angle);
        float pairS = 0.0f;
        float pairC = 0.0f;
        extended::SinCos(angle, pairS, pairC);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(pairS), std::bit_cast<std::uint32_t>(fastS)) << angle;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(pairC), std::bit_cast<std::uint32_t>(fastC)) << angle;
        if (std::isnan(s)) {
            EXPECT_TRUE(std::isnan(fastS)) << angle;
            EXPECT_TRUE(std::isnan(fastC)) << angle;
            return;
        }
        ASSERT_EQ(std::bit_cast<std::uint32_t>(fastS), std::bit_cast<std::uint32_t>(s)) << angle;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(fastC), std::bit_cast<std::uint32_t>(c)) << angle;
    };
    // Values on or next to a rounding midpoint never take the double result.
    EXPECT_FALSE(extended::detail::RoundsAsTheExactValue(1.0 + 0x1p-24));
    // Just below 1 the float step is 2^-24, so 1 - 2^-25 is again a midpoint.
    EXPECT_FALSE(extended::detail::RoundsAsTheExactValue(1.0 - 0x1p-25));
    // At 0.5 the midpoint is 0.5 + 2^-25; adding 2^-60 puts the value next to it, still too close
    // to trust double.
    EXPECT_FALSE(extended::detail::RoundsAsTheExactValue(-(0.5 + 0x1p-25 + 0x1p-60)));
    EXPECT_FALSE(extended::detail::RoundsAsTheExactValue(0.0));
    EXPECT_FALSE(extended::detail::RoundsAsTheExactValue(std::nan("")));
    // 0.75 is exactly a float, and -0.7071... is far from any midpoint, so both may use the double
    // result.
    EXPECT_TRUE(extended::detail::RoundsAsTheExactValue(0.75));
    EXPECT_TRUE(extended::detail::RoundsAsTheExactValue(-0.70710678118654757));
    for (const float special : {0.0f, -0.0f, 1e-45f, -1e-45f, 1e-30f, std::numeric_limits<float>::max(),
                                std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), kNaN,
                                0.7853982f, -0.7853982f, kHalfPi, 3.1415927f}) {
        check(special);
    }
    std::mt19937 random(7);
    std::uniform_real_distribution<float> small(-8.0f, 8.0f);
    for (int i = 0; i < 400000; ++i) {
        check(small(random));
        // Random bit patterns cover huge angles, subnormals, infinities and NaNs, alongside the
        // uniform angles in [-8, 8].
        check(std::bit_cast<float>(static_cast<std::uint32_t>(random())));
    }
    for (int k = -64; k <= 64; ++k) {
        // The multiple of pi/4 is formed in double and rounded to float; the walk then checks the
        // 200 floats below it, the float itself and the 199 above.
        const float near = static_cast<float>(k * 0.78539816339744830962);
        float at = near;
        for (int u = 0; u < 200; ++u) {
            at = std::nextafter(at, -HUGE_VALF);
        }
        for (int u = 0; u < 400; ++u, at = std::nextafter(at, HUGE_VALF)) {
            check(at);
        }
    }
}

TEST(EffectMathTest, MatrixOperations)
{
    const MatrixCase cases[] = {
        {"RotateXYZ of zero angles leaves every bit", kSample, [](Matrix& m) { Matrix::RotateXYZ(m, 0, 0, 0); },
         kSample, true},
        {"RotateZXY of zero angles leaves every bit", kSample, [](Matrix& m) { Matrix::RotateZXY(m, 0, -0.0f, 0); },
         kSample, true},
        {"RotateZXY with only z is one RotateZ", kSample, [](Matrix& m) { Matrix::RotateZXY(m, 0, 0, 0.7f); },
         [] {
             Matrix m = kSample;
             Matrix::RotateZ(0.7f, m);
             return m;
         }(),
         true},
        {"RotateX keeps the translation row", kSample, [](Matrix& m) { Matrix::RotateX(1.2f, m); },
         [] {
             Matrix m = kSample;
             Matrix::RotateX(1.2f, m);
             // Restoring 5, 6, 7 on top of RotateX changes no bits, which shows that RotateX left
             // the translation row as it was.
             Matrix::SetTranslationRow(m, 5, 6, 7);
             return m;
         }(),
         true},
        {"Translate of the identity", Matrix(), [](Matrix& m) { Matrix::Translate(m, 1, 2, 3); },
         Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}), true},
        {"Scale scales the translation", Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}),
         [](Matrix& m) { Matrix::Scale(m, 2, 2, 2); }, Rows({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 2, 4, 6, 1}), true},
        {"Inverse of a zero row is the identity", Rows({1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 9, 1, 2, 3}),
         [](Matrix& m) { Matrix::Inverse(m); }, Matrix(), true},
        {"Inverse of a translation", Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}),
         [](Matrix& m) { Matrix::Inverse(m); }, Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, -2, -3, 1}), true},
        {"Inverse of a scaled rotation", Rows({0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 4, 0, 1, 1, 1, 1}),
         [](Matrix& m) { Matrix::Inverse(m); },
         Rows({0, -0.5f, 0, 0, 0.5f, 0, 0, 0, 0, 0, 0.25f, 0, -0.5f, 0.5f, -0.25f, 1}), false},
        {"MakeRotationAxis does not normalise", Matrix(),
         [](Matrix& m) { Matrix::MakeRotationAxis(kHalfPi, Vector{2, 0, 0, 0}, m); },
         Rows({4, 0, 0, 0, 0, 0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 1}), false},
        {"MakeRotationAxis about x equals MakeRotationX", Matrix(),
         [](Matrix& m) { Matrix::MakeRotationAxis(0.9f, Vector{1, 0, 0, 0}, m); },
         [] {
             Matrix m;
             Matrix::MakeRotationX(0.9f, m);
             return m;
         }(),
         false},
        {"MakeRotationY of zero writes identity rows", kSample, [](Matrix& m) { Matrix::MakeRotationY(0.0f, m); },
         Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1}), true},
        {"LookAt down the z axis", Matrix(),
         [](Matrix& m) { Matrix::LookAt(m, Vector{0, 0, 10, 1}, Vector{0, 0, 0, 1}, Vector{0, 1, 0, 0}); },
         Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -10, 1}), false},
        {"Transpose", Rows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}),
         [](Matrix& m) { Matrix::Transpose(m); },
         Rows({1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16}), true},
        {"Multiply3x3 leaves row 3 and column 3", Rows({1, 2, 0, 9, 3, 4, 0, 9, 0, 0, 1, 9, 5, 6, 7, 8}),
         [](Matrix& m) { Matrix::Multiply3x3(m, Rows({0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1})); },
         Rows({2, 1, 0, 9, 4, 3, 0, 9, 0, 0, 2, 9, 5, 6, 7, 8}), true},
    };
    for (const MatrixCase& c : cases) {
        // Each case works on its own copy of the input.
        Matrix m = c.input;
        c.operation(m);
        if (c.exact) {
            EXPECT_TRUE(SameBits(m, c.expected)) << c.name;
        } else {
            ExpectNear(m, c.expected, 1e-6f, c.name);
        }
    }
}

TEST(EffectMathTest, MultiplyMayWriteIntoEitherOperand)
{
    const Matrix a = Rows({1, 2, 0, 0, 0, 1, 0, 0, 3, 0, 1, 0, 1, 1, 1, 1});
    const Matrix b = Rows({2, 0, 0, 0, 0, 3, 0, 0, 0, 1, 1, 0, 4, 5, 6, 1});
    Matrix expected;
    Matrix::MultiplyTo(expected, a, b);
    // First row worked through: (1, 2, 0, 0) times b is 1*(2, 0, 0, 0) + 2*(0, 3, 0, 0) = (2, 6,
    // 0, 0).
    EXPECT_TRUE(SameBits(expected, Rows({2, 6, 0, 0, 0, 3, 0, 0, 6, 1, 1, 0, 6, 9, 7, 1})));
    Matrix left = a;
    // The output aliases the left operand here and the right one below; both must still equal the
    // separate-target result bit for bit.
    Matrix::Multiply(left, left, b);
    Matrix right = b;
    Matrix::Multiply(right, a, right);
    EXPECT_TRUE(SameBits(left, expected));
    EXPECT_TRUE(SameBits(right, expected));
}

TEST(EffectMathTest, VectorOperations)
{
    struct Case {
        const char* name;
        Vector input;
        void (*operation)(Vector&);
        Vector expected;
    };
    // Worked values: (3, 0, 4) has length 5, giving 0.6 and 0.8; (3, 4, 0) has length 5, so
    // SetLength3 to 10 doubles it to (6, 8, 0). ClampNonNegative3, Cross3 and Sub3 are expected to
    // set w to 1, while Add3 and Mul3InPlace keep it.
    const Case cases[] = {
        {"Normalize3 of a zero direction keeps w", {0, 0, 0, 7}, [](Vector& v) { Normalize3(v); }, {0, 0, 0, 7}},
        {"Normalize3", {3, 0, 4, 2}, [](Vector& v) { Normalize3(v); }, {0.6f, 0, 0.8f, 2}},
        {"SetLength3", {3, 4, 0, 1}, [](Vector& v) { SetLength3(v, 10); }, {6, 8, 0, 1}},
        {"SetLength3 of zero", {0, 0, 0, 5}, [](Vector& v) { SetLength3(v, 10); }, {0, 0, 0, 5}},
        {"ClampNonNegative3", {-1, kNaN, 2, 0}, [](Vector& v) { ClampNonNegative3(v); }, {0, 0, 2, 1}},
        {"Cross3 sets w", {1, 0, 0, 9}, [](Vector& v) { Cross3(v, v, Vector{0, 1, 0, 0}); }, {0, 0, 1, 1}},
        {"Sub3 sets w", {5, 5, 5, 0}, [](Vector& v) { Sub3(v, v, Vector{1, 2, 3, 0}); }, {4, 3, 2, 1}},
        {"Add3 keeps w", {1, 2, 3, 9}, [](Vector& v) { Add3(v, v, Vector{1, 1, 1, 1}); }, {2, 3, 4, 9}},
        {"Mul3InPlace keeps w", {1, 2, 3, 9}, [](Vector& v) { Mul3InPlace(v, Vector{2, 3, 4, 0}); }, {2, 6, 12, 9}},
    };
    for (const Case& c : cases) {
        Vector v = c.input;
        c.operation(v);
        EXPECT_NEAR(v.x, c.expected.x, 1e-6f) << c.name;
        EXPECT_NEAR(v.y, c.expected.y, 1e-6f) << c.name;
        EXPECT_NEAR(v.z, c.expected.z, 1e-6f) << c.name;
        // w is compared exactly, since the cases check whether it is kept or set.
        EXPECT_EQ(v.w, c.expected.w) << c.name;
    }
}

TEST(EffectMathTest, SmallNodeOperations)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct MinMax {
        float a, b, min, max;
    };
    for (const MinMax& c : {MinMax{1, 2, 1, 2}, MinMax{2, 1, 1, 2}, MinMax{3, 3, 3, 3}}) {
        EXPECT_EQ(Min(c.a, c.b), c.min);
        EXPECT_EQ(Max(c.a, c.b), c.max);
    }
    // With NaN the result depends on operand order: Min gives NaN when NaN comes first but 1 when
    // it comes second, and Max with NaN first gives 1.
    EXPECT_TRUE(std::isnan(Min(nan, 1.0f)));
    EXPECT_EQ(Max(nan, 1.0f), 1.0f);
    EXPECT_EQ(Min(1.0f, nan), 1.0f);
    Vector v{-0.5f, 0.25f, 2.0f, nan};
    // Clamps each component to [0, 1], with NaN expected to become 0.
    Saturate4(v);
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.y, 0.25f);
    EXPECT_EQ(v.z, 1.0f);
    EXPECT_EQ(v.w, 0.0f);
    EXPECT_EQ(Reciprocal(4.0f), 0.25f);
    EXPECT_EQ(GetY(Vector{1, 2, 3, 4}), 2.0f);
    SetZeroVector4(v);
    EXPECT_EQ(v.w, 0.0f);
}

TEST(EffectMathTest, ComparisonsAndConstants)
{
    EXPECT_FALSE(Equal4(Vector{kNaN, 1, 2, 3}, Vector{kNaN, 1, 2, 3}));
    // Equal4 follows float comparison: NaN never equals itself, and -0 equals 0.
    EXPECT_TRUE(Equal4(Vector{0, 1, 2, 3}, Vector{-0.0f, 1, 2, 3}));
    EXPECT_TRUE(IsZeroPoint(Vector{0, 0, -0.0f, 1}));
    // A zero point needs w equal to 1, so the all-zero vector is not one.
    EXPECT_FALSE(IsZeroPoint(Vector{0, 0, 0, 0}));
    EXPECT_TRUE(IsZeroPoint(kZeroPointA));
    EXPECT_TRUE(IsZeroPoint(kZeroPointB));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(kDegToRad), 0x3C8EFA35u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(DegToRad(1.0f)), 0x3C8EFA35u);
    // DegToRad is a single multiply by the stored constant, so 180 degrees gives exactly 180 times
    // it.
    EXPECT_EQ(DegToRad(180.0f), 180.0f * std::bit_cast<float>(0x3C8EFA35u));
    EXPECT_EQ(Length3(Vector{3, 4, 12, 0}), 13.0f);
    // Scale is the length of each of the first three rows: (0, 3, 4) gives 5, (2, 0, 0) gives 2
    // and (0, 0, 5) gives 5, while w is 1.
    const Vector scale = Matrix::GetScale(Rows({0, 3, 4, 0, 2, 0, 0, 0, 0, 0, 5, 0, 1, 1, 1, 1}));
    EXPECT_EQ(scale.x, 5.0f);
    EXPECT_EQ(scale.y, 2.0f);
    EXPECT_EQ(scale.z, 5.0f);
    EXPECT_EQ(scale.w, 1.0f);
}

// Sines and cosines are rounded once from extended precision, so a rotation matches the
// correctly rounded reference values.
TEST(EffectMathTest, RotationUsesCorrectlyRoundedSineAndCosine)
{
    const float angle = 0.3f;
    Matrix m;
    Matrix::MakeRotationZ(angle, m);
    // Element (0, 0) holds the cosine and (0, 1) the sine, each equal to the long double value
    // rounded once.
    EXPECT_EQ(m.At(0, 0), static_cast<float>(std::cos(static_cast<long double>(angle))));
    EXPECT_EQ(m.At(0, 1), static_cast<float>(std::sin(static_cast<long double>(angle))));
    float s = 0;
    float c = 0;
    SinCos(angle, s, c);
    EXPECT_EQ(s, m.At(0, 1));
    EXPECT_EQ(c, m.At(0, 0));
}

}  // namespace
}  // namespace pfx::math
