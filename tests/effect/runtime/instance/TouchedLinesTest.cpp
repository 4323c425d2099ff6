/*
 * Tests that each manipulator's TouchedLines, built from a primitive and its resource record, asks
 * for the 64-byte lines covering every field its passes touch under the record's modes. Of records
 * a field as an offset and size inside the primitive, and LinesOf maps those ranges to line
 * indices for a record starting part-way into a line. AskedFor maps the offsets TouchedLines lists
 * in the same way. ExpectAskedFor compares the two sets, with Scene supplying a relocated image
 * and its record built from a one-node file.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "effect/runtime/data/Primitive.h"
#include "effect/runtime/fxsln/Image.h"
#include "effect/runtime/instance/ParticleManipulator.h"
#include "effect/runtime/instance/QuadManipulator.h"
#include "effect/runtime/instance/StripeManipulator.h"
#include "tools/fxbfile/FxbWriter.h"

// The step asks ahead for the lines its passes will touch: every line holding a byte that a
// pass reads or writes must be among them, wherever the record starts in its line, and a record
// starting on a line asks for no line the passes leave alone.

namespace pfx {
namespace {

namespace Fxb = Fixture::Fxb;
namespace Q = Fxb::QuadField;

struct Range {
    std::ptrdiff_t offset;
    std::size_t bytes;
};

template <class P>
Range Of(const P& p, const void* field, std::size_t bytes)
{
    // The field's offset is its byte distance from the primitive's start.
    return Range{static_cast<const char*>(field) - reinterpret_cast<const char*>(&p), bytes};
}

// The lines, counted from the line holding the record's first byte, that the ranges or the
// offsets asked for fall in, for a record starting `start` bytes past a line's start.
std::set<std::ptrdiff_t> LinesOf(const std::vector<Range>& ranges, std::ptrdiff_t start)
{
    std::set<std::ptrdiff_t> lines;
    for (const Range& r : ranges) {
        for (std::ptrdiff_t at = r.offset; at < r.offset + static_cast<std::ptrdiff_t>(r.bytes); ++at) {
            lines.insert((start + at) / 64);
        }
    }
    return lines;
}

template <class Steps>
std::set<std::ptrdiff_t> AskedFor(const typename Steps::TouchedLines& touched, std::ptrdiff_t start)
{
    std::set<std::ptrdiff_t> lines;
    for (const std::uint16_t at : touched.Offsets()) {
        // Only the byte at each listed offset is mapped, so one offset asks for exactly one line.
        lines.insert((start + at) / 64);
    }
    return lines;
}

template <class R>
struct Scene {
    explicit Scene(Fxb::Node node)
    {
        Fxb::File file;
        file.root.Add(std::move(node));
        image = std::make_unique<fxsln::Image>(Fxb::Write(file).bytes);
        EXPECT_TRUE(image->Relocate());
        // The record is built only after Relocate has run on the image.
        record = std::make_unique<R>(*image, image->Records()[1]);
    }
    std::unique_ptr<fxsln::Image> image;
    std::unique_ptr<R> record;
};

// Expects every touched line asked for at each start a pool can give the record (all of them
// on a line for records of whole lines), and no other line for a record starting on one.
template <class Steps>
void ExpectAskedFor(typename Steps::Primitive& p, const typename Steps::Record& q, const std::vector<Range>& touched,
                    const std::string& name)
{
    const typename Steps::TouchedLines lines(&p, q);
    // A record whose size is a multiple of 64 always starts at a line's start in a pool, so only
    // start 0 is tried; other records are tried at starts 0, 4, …, 60.
    const bool wholeLines = sizeof(p) % 64 == 0;
    // At start 0 the sets must match exactly, so no untouched line is asked for; at the other
    // starts every touched line must be asked for, but extra lines are allowed.
    EXPECT_EQ(AskedFor<Steps>(lines, 0), LinesOf(touched, 0)) << name;
    for (std::ptrdiff_t start = 0; start < (wholeLines ? 1 : 64); start += 4) {
        const std::set<std::ptrdiff_t> asked = AskedFor<Steps>(lines, start);
        for (const std::ptrdiff_t line : LinesOf(touched, start)) {
            EXPECT_TRUE(asked.count(line)) << name << ": line " << line << " of a record starting at " << start;
        }
    }
}

TEST(TouchedLinesTest, QuadPassesAskForTheLinesOfWhatTheirModesTouch)
{
    using Steps = prim::quad::PrimitiveManipulator;
    struct Case {
        const char* name;
        std::int32_t position, rotation, scale, uvMode, cornerMode;
    };
    const Case cases[] = {
        {"still", 0, 0, 0, 0, 0},
        {"velocity", 1, 0, 0, 0, 0},
        {"position curve", 2, 0, 0, 0, 0},
        {"velocity curve", 3, 0, 0, 0, 0},
        {"unknown position mode", 7, 0, 0, 0, 0},
        {"turning and growing", 1, 1, 3, 0, 0},
        {"pattern cells", 0, 0, 0, 1, 0},
        {"scroll", 0, 0, 0, 2, 0},
        {"frame table", 1, 0, 0, 3, 0},
        {"size curve corners", 0, 0, 0, 0, 1},
        {"everything", 2, 2, 2, 3, 1},
    };
    for (const Case& c : cases) {
        Fxb::Node node(Fxb::kQuad);
        node.Word(Q::kPositionMode, c.position).Word(Q::kRotationMode, c.rotation).Word(Q::kScaleMode, c.scale);
        node.Word(Q::kTextureLayer + Q::kUvMode, c.uvMode).Word(Q::kCornerMode, c.cornerMode);
        const Scene<res::Quad> scene(node);
        prim::quad::Primitive p;
        // Alpha and the corner colours are touched in every case, whatever the modes.
        std::vector<Range> touched = {Of(p, &p.alpha, sizeof(p.alpha)), Of(p, p.cornerColour, sizeof(p.cornerColour))};
        // Only position modes 1 to 3 touch the position vectors, so mode 7 adds nothing, and the
        // exact check at start 0 expects no position line to be asked for.
        if (c.position >= 1 && c.position <= 3) {
            touched.push_back(Of(p, &p.position, 3 * sizeof(p.position)));
        }
        if (c.position == 2 || c.position == 3) {
            touched.push_back(Of(p, &p.shapeOffset, sizeof(p.shapeOffset)));
            touched.push_back(Of(p, &p.shapeDirection, sizeof(p.shapeDirection)));
        }
        if (c.rotation != 0) {
            touched.push_back(Of(p, &p.rotation, 3 * sizeof(p.rotation)));
        }
        if (c.scale != 0) {
            touched.push_back(Of(p, &p.scale, 3 * sizeof(p.scale)));
        }
        // UV modes 1 and 3 touch the frame index and timer, mode 2 the scroll pair, and mode 0
        // neither.
        if (c.uvMode == 1 || c.uvMode == 3) {
            touched.push_back(Of(p, &p.uvState[0].index, sizeof(p.uvState[0].index)));
            touched.push_back(Of(p, &p.uvState[0].timer, sizeof(p.uvState[0].timer)));
        } else if (c.uvMode == 2) {
            touched.push_back(Of(p, &p.uvState[0].scrollU, sizeof(p.uvState[0].scrollU)));
            touched.push_back(Of(p, &p.uvState[0].scrollV, sizeof(p.uvState[0].scrollV)));
        }
        if (c.cornerMode == 1) {
            touched.push_back(Of(p, p.corners, sizeof(p.corners)));
        }
        ExpectAskedFor<Steps>(p, *scene.record, touched, c.name);
    }
}

TEST(TouchedLinesTest, ParticleAndStripeLayersAreAskedForWhereverTheRecordStarts)
{
    {
        Fxb::Node node(Fxb::kParticle);
        node.Word(Q::kPositionMode, 1).Word(Fxb::ParticleField::kTextureLayer + Q::kUvMode, 3);
        const Scene<res::Particle> scene(node);
        prim::particle::Primitive p;
        const std::vector<Range> touched = {Of(p, &p.position, 3 * sizeof(p.position)), Of(p, &p.alpha, sizeof(p.alpha)),
                                            Of(p, &p.colour, sizeof(p.colour)),
                                            Of(p, &p.uvState[0].index, 2 * sizeof(float))};
        ExpectAskedFor<prim::particle::PrimitiveManipulator>(p, *scene.record, touched, "particle");
    }
    {
        Fxb::Node node(Fxb::kStripe);
        node.Word(Q::kPositionMode + Fxb::StripeField::kSharedDelta, 1)
            .Word(Q::kRotationMode + Fxb::StripeField::kSharedDelta, 1)
            .Word(Fxb::StripeField::kTextureLayerMode, 1)
            .Word(Fxb::StripeField::kTextureLayer + Q::kUvMode, 2)
            .Word(Fxb::StripeField::kTextureLayer + 56 + Q::kUvMode, 3);
        const Scene<res::Stripe> scene(node);
        prim::stripe::Primitive p;
        const std::vector<Range> touched = {Of(p, &p.position, 3 * sizeof(p.position)),
                                            Of(p, &p.rotation, 3 * sizeof(p.rotation)),
                                            Of(p, &p.alpha, sizeof(p.alpha)),
                                            Of(p, p.edgeColour, sizeof(p.edgeColour)),
                                            Of(p, &p.uvState[0].scrollU, 2 * sizeof(float)),
                                            Of(p, &p.uvState[1].index, 2 * sizeof(float))};
        ExpectAskedFor<prim::stripe::PrimitiveManipulator>(p, *scene.record, touched, "stripe");
    }
}

}  // namespace
}  // namespace pfx
