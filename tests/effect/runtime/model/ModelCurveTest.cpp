/*
 * Tests of scalar and matrix curve evaluation on curves held in a model image built from a
 * one-node Fxm file. The cases cover linear interpolation and clamping, Bézier and Hermite keys
 * checked against double-precision references, step keys, unknown kinds, empty curves, keys at
 * equal times and per-element matrix blending. ImageOf writes the curves into the file, so curve i
 * is read back as Curves()[i]. MakeKey fills a key's kind, time, first value and handles.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "effect/runtime/model/ModelCurve.h"
#include "effect/runtime/model/ModelImage.h"
#include "tools/fxmfile/FxmRecipes.h"

namespace pfx::model {
namespace {

using Fixture::Fxm::Curve;
using Fixture::Fxm::Key;

// One file holding the curves; the tests evaluate curve i of it.
std::unique_ptr<ModelImage> ImageOf(const std::vector<Curve>& curves)
{
    Fixture::Fxm::File file = Fixture::Fxm::OneNodeFile();
    file.curves = curves;
    // A null image from Create fails the test at this point.
    auto image = ModelImage::Create(Fixture::Fxm::Write(file).bytes);
    EXPECT_NE(image, nullptr);
    return image;
}

Key MakeKey(std::int32_t kind, float time, float value, float outTime = 0, float outValue = 0, float inTime = 0,
            float inValue = 0)
{
    Key key;
    key.kind = kind;
    key.time = time;
    // Only value[0] is set, which is what scalar evaluation reads; the matrix test fills all 16
    // values itself.
    key.value[0] = value;
    key.outTime = outTime;
    key.outValue = outValue;
    key.inTime = inTime;
    key.inValue = inValue;
    return key;
}

TEST(ModelCurveTest, LinearKeysInterpolateAndClampOutside)
{
    auto image = ImageOf({Fixture::Fxm::LinearCurve({{0.0f, 0.0f}, {1.0f, 10.0f}})});
    const CurveRecord& curve = image->Curves()[0];
    // Halfway between (0, 0) and (1, 10) gives 5; times outside the keys clamp to the end values.
    EXPECT_FLOAT_EQ(EvaluateScalarCurve(*image, curve, 0.5f), 5.0f);
    EXPECT_FLOAT_EQ(EvaluateScalarCurve(*image, curve, -1.0f), 0.0f);
    EXPECT_FLOAT_EQ(EvaluateScalarCurve(*image, curve, 2.0f), 10.0f);
}

// Independent forms of the two handle curves, in double: the time is remapped once through the
// handle times, then the values are blended with the remapped parameter.
double BezierReference(double a, double b, double outTime, double inTime, double vs, double outValue, double inValue,
                       double vr, double t)
{
    // Cubic Bernstein form with control points p0 to p3.
    auto cubic = [](double p0, double p1, double p2, double p3, double u) {
        return std::pow(1 - u, 3) * p0 + 3 * std::pow(1 - u, 2) * u * p1 + 3 * (1 - u) * u * u * p2 + u * u * u * p3;
    };
    // For the third table case, a = 1, b = 3, t = 1.7 gives u = 0.35.
    const double u = (t - a) / (b - a);
    const double remapped = (cubic(a, outTime, inTime, b, u) - a) / (b - a);
    return cubic(vs, outValue, inValue, vr, remapped);
}

double HermiteReference(double a, double b, double outTime, double inTime, double vs, double outValue, double inValue,
                        double vr, double t)
{
    // Cubic Hermite basis: the handle values act as the end tangents m0 and m1.
    auto hermite = [](double p0, double m0, double p1, double m1, double u) {
        return (2 * u * u * u - 3 * u * u + 1) * p0 + (u * u * u - 2 * u * u + u) * m0 + (-2 * u * u * u + 3 * u * u) * p1 +
               (u * u * u - u * u) * m1;
    };
    const double u = (t - a) / (b - a);
    const double remapped = (hermite(a, outTime, b, inTime, u) - a) / (b - a);
    return hermite(vs, outValue, vr, inValue, remapped);
}

TEST(ModelCurveTest, BezierAndHermiteTables)
{
    struct Case {
        std::int32_t kind;
        float a, b, outTime, inTime, vs, outValue, inValue, vr, t;
    };
    // Kind 2 is checked against the Bézier reference and kind 3 against the Hermite one. The first
    // key carries the out handles, and the second key, of kind 1, carries the in handles.
    const Case cases[] = {
        {2, 0.0f, 1.0f, 0.25f, 0.75f, 0.0f, 2.0f, 8.0f, 10.0f, 0.5f},
        {2, 0.0f, 1.0f, 0.25f, 0.75f, 0.0f, 2.0f, 8.0f, 10.0f, 0.2f},
        {2, 1.0f, 3.0f, 2.0f, 2.0f, -4.0f, 0.0f, 0.0f, 4.0f, 1.7f},
        {2, 0.0f, 2.0f, 0.0f, 2.0f, 1.0f, 5.0f, -5.0f, 1.0f, 1.5f},
        {3, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.25f},
        {3, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 3.0f, -3.0f, 1.0f, 0.6f},
        {3, 2.0f, 4.0f, 0.5f, 0.5f, 10.0f, 1.0f, 1.0f, 20.0f, 3.1f},
    };
    for (const Case& c : cases) {
        auto image = ImageOf({Curve{{MakeKey(c.kind, c.a, c.vs, c.outTime, c.outValue),
                                     MakeKey(1, c.b, c.vr, 0, 0, c.inTime, c.inValue)}}});
        const double expected = c.kind == 2 ? BezierReference(c.a, c.b, c.outTime, c.inTime, c.vs, c.outValue, c.inValue, c.vr, c.t)
                                            : HermiteReference(c.a, c.b, c.outTime, c.inTime, c.vs, c.outValue, c.inValue, c.vr, c.t);
        // The evaluator works in float against a double reference, hence the 1e-4 tolerance.
        EXPECT_NEAR(EvaluateScalarCurve(*image, image->Curves()[0], c.t), expected, 1e-4)
            << "kind " << c.kind << " t " << c.t;
    }
}

TEST(ModelCurveTest, StepUnknownKindsAndEqualTimes)
{
    struct Case {
        Curve curve;
        float t;
        float expected;
    };
    // A step key holds its value until the next key's time (1 at 0.99, 2 at 1.0). An unknown first
    // kind gives 0, neither key's value. One key clamps to its value past its time, and an empty
    // curve gives 0.
    const Case cases[] = {
        {Curve{{MakeKey(0, 0, 1), MakeKey(0, 1, 2)}}, 0.99f, 1.0f},
        {Curve{{MakeKey(0, 0, 1), MakeKey(0, 1, 2)}}, 1.0f, 2.0f},
        {Curve{{MakeKey(7, 0, 1), MakeKey(1, 1, 2)}}, 0.5f, 0.0f},
        {Curve{{MakeKey(5, 0, 3)}}, 9.0f, 3.0f},
        {Curve{}, 0.0f, 0.0f},
        // Two keys at one time: the later value, never a division by zero.
        {Curve{{MakeKey(1, 0, 1), MakeKey(1, 0, 5), MakeKey(1, 1, 6)}}, 0.0f, 5.0f},
    };
    for (const Case& c : cases) {
        auto image = ImageOf({c.curve});
        EXPECT_FLOAT_EQ(EvaluateScalarCurve(*image, image->Curves()[0], c.t), c.expected) << "t " << c.t;
    }
}

TEST(ModelCurveTest, MatrixCurvesStepOrBlendEveryElement)
{
    Key first = MakeKey(1, 0, 0);
    Key second = MakeKey(1, 2, 0);
    for (int e = 0; e < 16; ++e) {
        first.value[e] = static_cast<float>(e);
        second.value[e] = static_cast<float>(3 * e);
    }
    Key stepFirst = first;
    stepFirst.kind = 0;
    Key unknown = first;
    unknown.kind = 9;
    auto image = ImageOf({Curve{{first, second}}, Curve{{stepFirst, second}}, Curve{{unknown, second}}});
    math::Matrix out;
    // At t = 1, halfway between times 0 and 2, each element blends e and 3e to 2e.
    EvaluateMatrixCurve(*image, image->Curves()[0], out, 1.0f);
    for (int e = 0; e < 16; ++e) {
        EXPECT_FLOAT_EQ(out.m[e], 2.0f * static_cast<float>(e)) << e;
    }
    EvaluateMatrixCurve(*image, image->Curves()[1], out, 1.0f);
    // The step first key holds its value up to the next key, so m[5] stays 5.
    EXPECT_FLOAT_EQ(out.m[5], 5.0f);
    EvaluateMatrixCurve(*image, image->Curves()[0], out, 5.0f);
    // Past the last key the curve clamps to it: m[5] is 3 * 5 = 15.
    EXPECT_FLOAT_EQ(out.m[5], 15.0f);
    EvaluateMatrixCurve(*image, image->Curves()[2], out, 1.0f);
    // Kind 9 yields 1, 0, 1 on m[0], m[1], m[5], the identity's pattern, where the keys hold 0, 1,
    // 5 and 0, 3, 15.
    EXPECT_FLOAT_EQ(out.m[0], 1.0f);
    EXPECT_FLOAT_EQ(out.m[1], 0.0f);
    EXPECT_FLOAT_EQ(out.m[5], 1.0f);
}

}  // namespace
}  // namespace pfx::model
