/*
 * Checks the float and vector curves read back from a Quad record. Make writes the keys with the
 * fixture writer, relocates the image and builds both curves from record 1; F and V shorten key
 * building. The tests fix clamping outside the key span, interpolation kinds 0..4 chosen per
 * component, and randomised evaluation that depends on a target number and a spread. They also
 * check the linear-segment shortcut, which must reproduce the curve's bits exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "effect/runtime/data/Curve.h"
#include "effect/runtime/fxsln/Image.h"
#include "tools/fxbfile/FxbWriter.h"

namespace pfx {
namespace {

namespace Fxb = Fixture::Fxb;

// A Quad record holding one float curve (the alpha curve) and one vector curve (the position
// curve), read back through the relocated image.
constexpr std::uint32_t kAlphaCurve = 804;

// The curves are built from *image and its record, so the image travels with them. The unique_ptr
// keeps the Image at one address when the struct is returned.
struct Curves {
    std::unique_ptr<fxsln::Image> image;
    res::FloatCurve scalar;
    res::VectorCurve vector;
};

Curves Make(const std::vector<Fxb::FloatKey>& floatKeys, const std::vector<Fxb::VectorKey>& vectorKeys)
{
    Fxb::File file;
    Fxb::Node quad(Fxb::kQuad);
    quad.Life(10);
    // With no float keys the alpha curve isn't written at all, so the "no keys" case reads an
    // absent curve and must give 0.
    if (!floatKeys.empty()) {
        quad.Curve(kAlphaCurve + 4, floatKeys);
    }
    quad.VectorCurve(Fxb::QuadField::kPositionCurve, vectorKeys);
    file.root.Add(std::move(quad));
    Curves c;
    c.image = std::make_unique<fxsln::Image>(Fxb::Write(file).bytes);
    EXPECT_TRUE(c.image->Relocate());
    // Record 1 is the Quad added under the root.
    const auto& record = c.image->Records()[1];
    c.scalar = res::FloatCurve(*c.image, record, kAlphaCurve);
    c.vector = res::VectorCurve(*c.image, record, Fxb::QuadField::kPositionCurve);
    return c;
}

// F takes the value before the time, while FloatKey stores {kind, tangentIn, tangentOut, value,
// time}.
Fxb::FloatKey F(std::int32_t kind, float value, float time, float tangentIn = 0, float tangentOut = 0)
{
    return Fxb::FloatKey{kind, tangentIn, tangentOut, value, time};
}

Fxb::VectorKey V(std::int32_t kind, float x, float y, float z, float w, float time)
{
    Fxb::VectorKey key;
    // Only the three interpolation slots for x, y and z are set.
    key.interpolation[0] = key.interpolation[1] = key.interpolation[2] = kind;
    key.value[0] = x;
    key.value[1] = y;
    key.value[2] = z;
    key.value[3] = w;
    key.time = time;
    return key;
}

TEST(CurveTest, FloatCurveCases)
{
    struct Case {
        const char* name;
        std::vector<Fxb::FloatKey> keys;
        float t;
        float expected;
    };
    // Worked numbers. Linear from 0 to 10 at t=0.25 gives 2.5. Smoothstep 3t²−2t³ at 0.25 gives
    // 0.1875−0.03125=0.15625. With two keys at time 0.5 (values 4 and 8), t=0.25 interpolates
    // toward 4 to give 2, and t=0.5 takes the first key, 4. "hermite tangents as stored" gives
    // t³−2t²+t at 0.5, which is 0.125, times the first key's tangentIn of 1. The bezier case gives
    // 0.375·1+0.375·1=0.75.
    const Case cases[] = {
        {"no keys", {}, 0.5f, 0.0f},
        {"one key before", {F(1, 7.0f, 0.5f)}, 0.0f, 7.0f},
        {"one key after", {F(1, 7.0f, 0.5f)}, 2.0f, 7.0f},
        {"one key at a NaN time", {F(1, 7.0f, 0.5f)}, std::numeric_limits<float>::quiet_NaN(), 7.0f},
        {"linear middle", {F(1, 0.0f, 0.0f), F(1, 10.0f, 1.0f)}, 0.25f, 2.5f},
        {"step holds", {F(0, 1.0f, 0.0f), F(0, 2.0f, 0.5f), F(0, 3.0f, 1.0f)}, 0.49f, 1.0f},
        {"step on interior key takes the later value", {F(0, 1.0f, 0.0f), F(0, 2.0f, 0.5f), F(0, 3.0f, 1.0f)}, 0.5f,
         2.0f},
        {"linear on interior key", {F(1, 1.0f, 0.0f), F(1, 2.0f, 0.5f), F(1, 3.0f, 1.0f)}, 0.5f, 2.0f},
        {"equal times: before the jump", {F(1, 0.0f, 0.0f), F(1, 4.0f, 0.5f), F(1, 8.0f, 0.5f), F(1, 9.0f, 1.0f)},
         0.25f, 2.0f},
        {"equal times: at the jump the first key", {F(1, 0.0f, 0.0f), F(1, 4.0f, 0.5f), F(1, 8.0f, 0.5f), F(1, 9.0f, 1.0f)},
         0.5f, 4.0f},
        {"hermite with zero tangents is a smoothstep", {F(2, 0.0f, 0.0f), F(2, 1.0f, 1.0f)}, 0.25f, 0.15625f},
        {"hermite kind 3 the same", {F(3, 0.0f, 0.0f), F(3, 1.0f, 1.0f)}, 0.25f, 0.15625f},
        {"hermite tangents as stored", {F(2, 0.0f, 0.0f, 1.0f, 0.0f), F(2, 0.0f, 1.0f, 0.0f, 0.0f)}, 0.5f, 0.125f},
        {"bezier", {F(4, 0.0f, 0.0f, 0.0f, 1.0f), F(4, 0.0f, 1.0f, 1.0f, 0.0f)}, 0.5f, 0.75f},
    };
    for (const Case& c : cases) {
        // A single linear vector key is enough here; only the float curve is under test.
        const Curves curves = Make(c.keys, {V(1, 0, 0, 0, 1, 0)});
        EXPECT_FLOAT_EQ(curves.scalar.Evaluate(c.t), c.expected) << c.name;
        // A zero spread changes nothing, and the same target gives the same value.
        EXPECT_EQ(curves.scalar.EvaluateRandomised(17, c.t, 0.0f), curves.scalar.Evaluate(c.t)) << c.name;
    }
}

TEST(CurveTest, VectorCurveKeepsTheStoredWOnlyAtTheClamps)
{
    // Outside the keys the stored w comes back: 5 before and 7 after. Inside, x, y and z
    // interpolate (0→2, 0→4, 0→6 at 0.5 give 1, 2, 3), but w is 1 rather than 6. An empty curve
    // gives x 0 and w 1.
    const Curves curves = Make({}, {V(1, 0, 0, 0, 5.0f, 0.0f), V(1, 2, 4, 6, 7.0f, 1.0f)});
    const math::Vector before = curves.vector.Evaluate(-1.0f);
    EXPECT_EQ(before.w, 5.0f);
    const math::Vector after = curves.vector.Evaluate(1.0f);
    EXPECT_EQ(after.x, 2.0f);
    EXPECT_EQ(after.w, 7.0f);
    const math::Vector middle = curves.vector.Evaluate(0.5f);
    EXPECT_EQ(middle.x, 1.0f);
    EXPECT_EQ(middle.y, 2.0f);
    EXPECT_EQ(middle.z, 3.0f);
    EXPECT_EQ(middle.w, 1.0f);
    const Curves none = Make({}, {});
    const math::Vector empty = none.vector.Evaluate(0.3f);
    EXPECT_EQ(empty.x, 0.0f);
    EXPECT_EQ(empty.w, 1.0f);
}

TEST(CurveTest, ComponentsFollowTheirOwnKinds)
{
    // The three components share one key time but not one kind. At 0.25 the linear x gives
    // 4·0.25=1, the stepping y holds 0, and the smoothstepping z gives 4·0.15625.
    Fxb::VectorKey first = V(1, 0, 0, 0, 1, 0.0f);
    first.interpolation[1] = 0;  // y steps
    first.interpolation[2] = 2;  // z smoothsteps
    const Curves curves = Make({}, {first, V(1, 4, 4, 4, 1, 1.0f)});
    const math::Vector v = curves.vector.Evaluate(0.25f);
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_FLOAT_EQ(v.z, 4.0f * 0.15625f);
}

TEST(CurveTest, RandomisedCurvesArePerTargetAndStable)
{
    const Curves curves = Make({F(1, 1.0f, 0.0f), F(1, 3.0f, 1.0f)}, {V(1, 0, 0, 0, 9, 0.0f), V(1, 2, 4, 6, 9, 1.0f)});
    const math::Vector zero{0, 0, 0, 0};
    // With zero spread both randomised forms match Evaluate on x, y and z at the clamps and
    // inside. w is always 1, even where Evaluate returns the stored 9.
    for (const float t : {-1.0f, 0.0f, 0.3f, 1.0f, 2.0f}) {
        const math::Vector plain = curves.vector.Evaluate(t);
        for (const math::Vector& v :
             {curves.vector.EvaluateRandomised(5, t, zero), curves.vector.EvaluateRandomisedUniform(5, t, zero)}) {
            EXPECT_EQ(v.x, plain.x) << t;
            EXPECT_EQ(v.y, plain.y) << t;
            EXPECT_EQ(v.z, plain.z) << t;
            EXPECT_EQ(v.w, 1.0f) << t;
        }
    }
    const math::Vector spread{0.5f, 0.5f, 0.5f, 0};
    // Draws depend only on the target number: target 5 repeats exactly, and target 6 gives a
    // different x.
    const math::Vector a = curves.vector.EvaluateRandomised(5, 0.3f, spread);
    const math::Vector again = curves.vector.EvaluateRandomised(5, 0.3f, spread);
    const math::Vector other = curves.vector.EvaluateRandomised(6, 0.3f, spread);
    EXPECT_EQ(a.x, again.x);
    EXPECT_EQ(a.z, again.z);
    EXPECT_NE(a.x, other.x);
    // The uniform form moves the three components by one amount per key.
    const math::Vector u = curves.vector.EvaluateRandomisedUniform(5, 0.0f, spread);
    // At t=0 every key value is 0, so equal shifts show up as u.x == u.y == u.z.
    EXPECT_FLOAT_EQ(u.x - 0.0f, u.y - 0.0f);
    EXPECT_FLOAT_EQ(u.y, u.z);
    EXPECT_EQ(curves.scalar.EvaluateRandomised(5, 0.3f, 0.25f), curves.scalar.EvaluateRandomised(5, 0.3f, 0.25f));
    EXPECT_NE(curves.scalar.EvaluateRandomised(5, 0.3f, 0.25f), curves.scalar.EvaluateRandomised(8, 0.3f, 0.25f));
    // One key: a constant per target.
    const Curves one = Make({F(1, 2.0f, 0.5f)}, {V(1, 1, 1, 1, 1, 0.5f)});
    // With one key the draw is the same at t 0.0 and 0.9 for target 3.
    EXPECT_EQ(one.scalar.EvaluateRandomised(3, 0.0f, 1.0f), one.scalar.EvaluateRandomised(3, 0.9f, 1.0f));
}

// Without spread a key's draw is its value, -0 coming out +0; a key that is not finite still
// goes through its generator (infinity minus itself: NaN), in both curve forms.
TEST(CurveTest, ZeroSpreadDrawsOfSignedZerosAndInfiniteKeys)
{
    const float inf = std::numeric_limits<float>::infinity();
    const math::Vector zero{0, 0, 0, 0};
    const Curves finite = Make({F(1, -0.0f, 0.0f), F(1, 1.0f, 1.0f)}, {V(1, -0.0f, 1, 2, 9, 0.0f), V(1, 1, 1, 2, 9, 1.0f)});
    const Curves infinite = Make({F(1, -0.0f, 0.0f), F(1, inf, 1.0f)}, {V(1, -0.0f, 1, inf, 9, 0.0f), V(1, 1, 1, 2, 9, 1.0f)});
    for (const Curves* c : {&finite, &infinite}) {
        // t=-1 clamps to the first key, whose value is -0.
        const float s = c->scalar.EvaluateRandomised(5, -1.0f, 0.0f);
        EXPECT_EQ(s, 0.0f);
        EXPECT_FALSE(std::signbit(s));
        const math::Vector v = c->vector.EvaluateRandomised(5, -1.0f, zero);
        EXPECT_EQ(v.x, 0.0f);
        EXPECT_FALSE(std::signbit(v.x));
        EXPECT_EQ(v.y, 1.0f);
        EXPECT_EQ(v.w, 1.0f);
    }
    // Past the end the finite curve draws the last key's value, 1. The first vector key's z is 2.
    EXPECT_EQ(finite.scalar.EvaluateRandomised(5, 2.0f, 0.0f), 1.0f);
    EXPECT_EQ(finite.vector.EvaluateRandomised(5, -1.0f, zero).z, 2.0f);
    // The plain evaluation of the infinite curve still returns infinity.
    EXPECT_EQ(infinite.scalar.Evaluate(2.0f), inf);
    EXPECT_TRUE(std::isnan(infinite.scalar.EvaluateRandomised(5, 2.0f, 0.0f)));
    EXPECT_TRUE(std::isnan(infinite.vector.EvaluateRandomised(5, -1.0f, zero).z));
}

// Compares bit patterns so that -0 differs from +0 and a NaN can equal a NaN, which EXPECT_EQ on
// floats can't show.
std::uint32_t Bits(float v)
{
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof(b));
    return b;
}

// A curve taken apart as one linear segment gives the curve's own bits at every t (ends,
// inside, NaN, infinities, -0, an empty span, reversed times); curves that are not one linear
// segment without spread are not taken apart.
TEST(CurveTest, LinearSegmentsGiveTheCurvesBits)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const math::Vector zero{0, 0, 0, 0};
    struct Keys {
        float t0, t1, a, b;
        std::int32_t lateKind;  // the last key's kind does not shape the segment
    };
    // The cases cover an ordinary span, -0 to -0 with a stepping last key, an inner span, two
    // equal times, reversed times, an infinite end time, infinite start with huge values, and a
    // span of 1e-40.
    const Keys keys[] = {{0.0f, 1.0f, 0.0f, 1.0f, 1},     {0.0f, 1.0f, -0.0f, -0.0f, 0}, {0.25f, 0.75f, 3.0f, -2.0f, 2},
                         {0.5f, 0.5f, 1.0f, 9.0f, 1},     {1.0f, 0.0f, 4.0f, 8.0f, 4},   {0.0f, inf, 1.0f, 2.0f, 1},
                         {-inf, 0.0f, 1e30f, -1e30f, 1}, {0.0f, 1e-40f, 1e-40f, 0.0f, 1}};
    const float ts[] = {-1.0f, -0.0f, 0.0f, 1e-40f, 0.1f, 0.25f, 1.0f / 3.0f, 0.5f, 0.75f, 0.999999f, 1.0f, 2.0f,
                        inf, -inf, nan};
    for (const Keys& k : keys) {
        SCOPED_TRACE(testing::Message() << k.t0 << ".." << k.t1 << ": " << k.a << " -> " << k.b);
        // x runs a→b, y b→a and z -a→0.5, so each vector component takes a different segment.
        const Curves c = Make({F(1, k.a, k.t0), F(k.lateKind, k.b, k.t1)},
                              {V(1, k.a, k.b, -k.a, 7, k.t0), V(k.lateKind, k.b, k.a, 0.5f, 7, k.t1)});
        res::LinearFloatSegment scalar;
        res::LinearVectorSegment vector;
        // AsLinearSegment succeeds only for two keys with a linear first key, finite values and
        // zero spread. Infinite times still pass, as the inf and -inf cases show.
        ASSERT_TRUE(c.scalar.AsLinearSegment(0.0f, scalar));
        ASSERT_TRUE(c.vector.AsLinearSegment(zero, vector));
        for (const float t : ts) {
            SCOPED_TRACE(t);
            // The reference is the zero-spread randomised form with target 11, so the segment must
            // also give w as 1.
            EXPECT_EQ(Bits(scalar.At(t)), Bits(c.scalar.EvaluateRandomised(11, t, 0.0f)));
            const math::Vector want = c.vector.EvaluateRandomised(11, t, zero);
            const math::Vector got = vector.At(t);
            EXPECT_EQ(Bits(got.x), Bits(want.x));
            EXPECT_EQ(Bits(got.y), Bits(want.y));
            EXPECT_EQ(Bits(got.z), Bits(want.z));
            EXPECT_EQ(Bits(got.w), Bits(want.w));
        }
    }

    res::LinearFloatSegment scalar;
    res::LinearVectorSegment vector;
    const Curves linear = Make({F(1, 0.0f, 0.0f), F(1, 1.0f, 1.0f)}, {V(1, 0, 0, 0, 1, 0.0f), V(1, 1, 1, 1, 1, 1.0f)});
    // Any nonzero spread refuses the shortcut, even one that touches only z.
    EXPECT_FALSE(linear.scalar.AsLinearSegment(0.5f, scalar));
    EXPECT_FALSE(linear.vector.AsLinearSegment(math::Vector{0, 0, 0.5f, 0}, vector));
    const Curves three = Make({F(1, 0.0f, 0.0f), F(1, 1.0f, 0.5f), F(1, 2.0f, 1.0f)},
                              {V(1, 0, 0, 0, 1, 0.0f), V(1, 1, 1, 1, 1, 0.5f), V(1, 2, 2, 2, 1, 1.0f)});
    // Three keys, one key, a hermite first key, a y kind of 4 and an infinite value each refuse.
    EXPECT_FALSE(three.scalar.AsLinearSegment(0.0f, scalar));
    EXPECT_FALSE(three.vector.AsLinearSegment(zero, vector));
    const Curves one = Make({F(1, 2.0f, 0.5f)}, {V(1, 1, 1, 1, 1, 0.5f)});
    EXPECT_FALSE(one.scalar.AsLinearSegment(0.0f, scalar));
    EXPECT_FALSE(one.vector.AsLinearSegment(zero, vector));
    const Curves hermite = Make({F(2, 0.0f, 0.0f), F(1, 1.0f, 1.0f)}, {V(1, 0, 0, 0, 1, 0.0f), V(1, 1, 1, 1, 1, 1.0f)});
    EXPECT_FALSE(hermite.scalar.AsLinearSegment(0.0f, scalar));
    Fxb::VectorKey bent = V(1, 0, 0, 0, 1, 0.0f);
    bent.interpolation[1] = 4;
    const Curves bentY = Make({}, {bent, V(1, 1, 1, 1, 1, 1.0f)});
    EXPECT_FALSE(bentY.vector.AsLinearSegment(zero, vector));
    const Curves infinite = Make({F(1, 0.0f, 0.0f), F(1, inf, 1.0f)}, {V(1, 0, 0, 0, 1, 0.0f), V(1, 1, inf, 1, 1, 1.0f)});
    EXPECT_FALSE(infinite.scalar.AsLinearSegment(0.0f, scalar));
    EXPECT_FALSE(infinite.vector.AsLinearSegment(zero, vector));
}

}  // namespace
}  // namespace pfx
