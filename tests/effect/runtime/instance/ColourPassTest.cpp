#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>
#include <random>
#include <type_traits>
#include <vector>

#include "effect/runtime/fxsln/Image.h"
#include "effect/runtime/instance/ParticleManipulator.h"
#include "effect/runtime/instance/QuadManipulator.h"
#include "effect/runtime/instance/StripeManipulator.h"
#include "tools/fxbfile/FxbWriter.h"

namespace pfx {
namespace {

namespace Fxb = Fixture::Fxb;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

std::uint32_t Bits(float v)
{
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof(b));
    return b;
}

// Draws of the values the colour step meets: half from a list of edge values, half uniform.
struct Draws {
    explicit Draws(std::uint32_t seed) : engine(seed) {}

    float Pick(const std::vector<float>& edges, float lo, float hi)
    {
        if (std::uniform_int_distribution<int>(0, 1)(engine) == 0) {
            return edges[std::uniform_int_distribution<std::size_t>(0, edges.size() - 1)(engine)];
        }
        return std::uniform_real_distribution<float>(lo, hi)(engine);
    }

    std::mt19937 engine;
};

// Where a kind keeps its colour fields: the mode, the single-colour byte (0: none), the first
// colour block, the alpha mode and the alpha curve.
struct ColourFields {
    Fxb::Kind kind;
    std::uint32_t colourMode;
    std::uint32_t singleColour;
    std::uint32_t colourBlock;
    std::uint32_t alphaMode;
    std::uint32_t alphaCurve;
};

// One seeded case: a single colour on a two-key linear curve (the fade's case) with drawn key
// times and values, primitives with drawn alphas, a drawn live list in drawn order with drawn
// ages; every third case also an alpha curve. The colour step runs once with its plan and once
// with the plan sent down the general curve path; every colour slot and alpha must have the same
// bits, and the rest of each record must be untouched by either.
template <class Manipulator, class P, class R>
void ExpectFadeMatchesTheCurve(const ColourFields& fields, std::uint32_t seed)
{
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    Draws draws(seed);
    const std::vector<float> times = {0.0f, 1.0f, 0.5f, -1.0f, 2.0f, kInf, -kInf, 1e-40f};
    const std::vector<float> values = {0.0f, -0.0f, 1.0f, -0.5f, 1.5f, 1e30f, -1e30f, 0.99999994f, 1e-40f};
    Fxb::VectorKey keys[2];
    for (Fxb::VectorKey& key : keys) {
        key.interpolation[0] = key.interpolation[1] = key.interpolation[2] = 1;
        for (int c = 0; c < 3; ++c) {
            key.value[c] = draws.Pick(values, -0.5f, 1.5f);
        }
        key.time = draws.Pick(times, -0.5f, 1.5f);
    }
    if (seed % 5 == 0) {
        keys[1].time = keys[0].time;  // an empty span
    }

    Fxb::File file;
    Fxb::Node node(fields.kind);
    node.Life(10).Word(fields.colourMode, 1).VectorCurve(fields.colourBlock + 36, {keys[0], keys[1]});
    if (fields.singleColour != 0) {
        node.Byte(fields.singleColour, 1);
    }
    const bool alphaCurve = seed % 3 == 0;
    if (alphaCurve) {
        node.Word(fields.alphaMode, 1)
            .Curve(fields.alphaCurve, {{1, 0, 0, draws.Pick(values, -0.5f, 1.5f), 0.0f}, {1, 0, 0, 1.0f, 1.0f}});
    }
    file.root.Add(std::move(node));
    fxsln::Image image(Fxb::Write(file).bytes);
    ASSERT_TRUE(image.Relocate());
    const R record(image, image.Records()[1]);

    using Plan = typename Manipulator::ColourPlan;
    const Plan plan(record);
    ASSERT_TRUE(plan.single && plan.colourCurve && plan.colourLinear[0]) << "not the fade's case";
    ASSERT_EQ(plan.alphaCurve, alphaCurve);
    ASSERT_EQ(plan.fade, !alphaCurve);
    Plan general = plan;
    general.fade = false;
    general.colourLinear[0] = false;

    constexpr std::int32_t kPool = 48;
    std::vector<P> fade(kPool);
    const std::vector<float> alphas = {kNaN, -0.0f, 0.0f, 1.0f, 1.5f, -0.5f, kInf, -kInf};
    for (P& p : fade) {
        p.alpha = draws.Pick(alphas, -0.5f, 1.5f);
        math::Vector* slots = prim::KindSteps<P>::Colours(p);
        for (int c = 0; c < record.colourCount; ++c) {
            slots[c] = math::Vector{7.0f, 8.0f, 9.0f, 10.0f};
        }
    }
    // Byte copies, padding too, so that whole records can be compared.
    static_assert(std::is_trivially_copyable_v<P>);
    std::vector<P> curve(kPool);
    std::memcpy(static_cast<void*>(curve.data()), fade.data(), sizeof(P) * kPool);
    std::vector<std::int32_t> list(kPool);
    std::iota(list.begin(), list.end(), 0);
    std::shuffle(list.begin(), list.end(), draws.engine);
    const auto n = std::uniform_int_distribution<std::int32_t>(0, kPool)(draws.engine);
    const std::vector<float> ages = {keys[0].time, keys[1].time, std::nextafter(keys[0].time, kInf),
                                     std::nextafter(keys[1].time, -kInf), kNaN, -0.0f, kInf, -kInf};
    std::vector<float> t(kPool);
    for (float& at : t) {
        at = draws.Pick(ages, -0.5f, 1.5f);
    }

    Manipulator::Colour(fade.data(), list.data(), t.data(), n, record, plan, 3);
    Manipulator::Colour(curve.data(), list.data(), t.data(), n, record, general, 3);
    for (std::int32_t i = 0; i < kPool; ++i) {
        SCOPED_TRACE(testing::Message() << "primitive " << i);
        const math::Vector* a = prim::KindSteps<P>::Colours(fade[static_cast<std::size_t>(i)]);
        const math::Vector* b = prim::KindSteps<P>::Colours(curve[static_cast<std::size_t>(i)]);
        for (int c = 0; c < record.colourCount; ++c) {
            EXPECT_EQ(Bits(a[c].x), Bits(b[c].x)) << "slot " << c;
            EXPECT_EQ(Bits(a[c].y), Bits(b[c].y)) << "slot " << c;
            EXPECT_EQ(Bits(a[c].z), Bits(b[c].z)) << "slot " << c;
            EXPECT_EQ(Bits(a[c].w), Bits(b[c].w)) << "slot " << c;
        }
        EXPECT_EQ(std::memcmp(&fade[static_cast<std::size_t>(i)], &curve[static_cast<std::size_t>(i)], sizeof(P)), 0);
    }
    // Unlisted primitives keep their sentinel colours.
    for (std::int32_t k = n; k < kPool; ++k) {
        EXPECT_EQ(prim::KindSteps<P>::Colours(fade[static_cast<std::size_t>(list[static_cast<std::size_t>(k)])])[0].x, 7.0f);
    }
}

// The fade, a tight loop for a single colour on one linear segment, gives the bits of the
// general curve path for every kind that takes it: the Quad's four corners, a Particle's one
// colour, a Stripe's two edges.
TEST(ColourPassTest, TheFadeGivesTheGeneralPathsBits)
{
    namespace Q = Fxb::QuadField;
    namespace Pa = Fxb::ParticleField;
    namespace S = Fxb::StripeField;
    struct Case {
        const char* name;
        void (*run)(const ColourFields&, std::uint32_t);
        ColourFields fields;
    };
    const Case cases[] = {
        {"quad", ExpectFadeMatchesTheCurve<prim::quad::PrimitiveManipulator, prim::quad::Primitive, res::Quad>,
         {Fxb::kQuad, Q::kColourMode, Q::kSingleColour, Q::kCornerColour, Q::kAlphaMode, Q::kAlphaCurve}},
        {"particle",
         ExpectFadeMatchesTheCurve<prim::particle::PrimitiveManipulator, prim::particle::Primitive, res::Particle>,
         {Fxb::kParticle, Pa::kColourMode, 0, Pa::kColour, Pa::kAlphaMode, Pa::kAlphaCurve}},
        {"stripe", ExpectFadeMatchesTheCurve<prim::stripe::PrimitiveManipulator, prim::stripe::Primitive, res::Stripe>,
         {Fxb::kStripe, S::kColourMode, S::kSameEdgeColours, S::kEdgeColour, S::kAlphaMode, S::kAlphaCurve}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::uint32_t seed = 1; seed <= 200; ++seed) {
            c.run(c.fields, seed);
            if (HasFailure()) {
                return;
            }
        }
    }
}

}  // namespace
}  // namespace pfx
