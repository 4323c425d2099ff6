/*
 * Tests the quad writers of orientation modes 0 to 5 in the straight and premultiplied families.
 * Each case builds a fresh WriterCall, changes its record, scene and eye through a set-up lambda,
 * and runs the writer that Quad::WriterFor returns over every primitive through WriteOnce. It then
 * reads back the guarded Output. Vertices come out six per quad, in the order corners 0, 2, 3, 1,
 * 0, 3, so vertices 4 and 5 repeat vertices 0 and 2. The tests check positions, the four colour
 * bytes at offset 12, the tangent frame at offsets 24, 36 and 48 (stride 60), where the two
 * families agree, byte-level invariants, movement history over repeated WriteVertices passes, and
 * seeded geometric properties.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "effect/runtime/DrawInfo.h"
#include "effect/writers/Orientation.h"
#include "effect/writers/QuadWriter.h"
#include "tests/effect/writers/QuadFixture.h"

namespace pfx::draw {
namespace {

using namespace quadtest;

// Single-precision pi. kHalfPi gives the quarter turns used as rotation components throughout.
constexpr float kPi = 3.14159265358979f;
constexpr float kHalfPi = kPi / 2;

// Everything one writer call reads.
struct WriterCall {
    // count sets the number of primitives in the scene. Members are built in declaration order, so
    // the record's image exists before the scene and the draw state.
    explicit WriterCall(int count = 1) : scene(count) {}
    Record record;
    Scene scene;
    DrawInfo info;
    QuadDrawParams params;
    math::Vector parentColour{1, 1, 1, 1};
    // Single-primitive cases change only this first primitive. Multi-primitive tests reach
    // scene.prims directly.
    prim::quad::Primitive& prim() { return scene.prims[0]; }
    res::Quad& quad() { return *record.quad; }
    // Writes the eye into the translation row (row 3) of the camera matrix and into
    // params.eyePoint together, so whichever of the two a writer reads sees the same point.
    void Eye(float x, float y, float z)
    {
        info.cameraMatrix.At(3, 0) = x;
        info.cameraMatrix.At(3, 1) = y;
        info.cameraMatrix.At(3, 2) = z;
        params.eyePoint = math::Vector{x, y, z, 1};
    }
};

// The writer table is indexed by a flag: 1 selects the premultiplied family and 0 the straight
// one.
Quad::Writer WriterOf(int mode, Family family) { return Quad::WriterFor(mode, family == Family::Premultiplied ? 1 : 0); }

// Sets the record's orientationMode to match the writer it calls and points parentColor at the
// call's own colour; both must be done before the writer runs. The default stride of 24 holds a
// 12-byte position and the colour bytes at offset 12. The Output holds stride × 6 × count bytes
// plus 64 guard bytes.
Output WriteOnce(WriterCall& s, int mode, Family family, std::int32_t stride = 24)
{
    s.quad().orientationMode = mode;
    s.params.parentColor = &s.parentColour;
    const int count = static_cast<int>(s.scene.prims.size());
    Output out(stride, count);
    // The live list names each primitive once, in order, so primitive i fills vertices 6i to 6i +
    // 5.
    std::vector<std::int32_t> live(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        live[static_cast<std::size_t>(i)] = i;
    }
    WriterOf(mode, family)(s.scene.prims.data(), live.data(), stride, count, s.info, s.params, s.quad(), out.Out());
    return out;
}

using Point = std::array<float, 3>;

// One named position check. Only as many leading vertices as expected lists are compared, so a
// case may give just vertex 0. Cases whose expectations are rounded raise the tolerance above the
// 1e-5 default.
struct PositionCase {
    const char* name;
    int mode;
    Family family;
    std::function<void(WriterCall&)> set;
    std::vector<Point> expected;  // vertices 0, 1, ... in order
    float tolerance = 1e-5f;
};

// Each case gets a fresh WriterCall, so no set-up carries over. The family suffix keeps case names
// that the two families share apart in failure messages.
void RunPositionCases(const std::vector<PositionCase>& cases)
{
    for (const PositionCase& c : cases) {
        WriterCall s;
        c.set(s);
        const Output out = WriteOnce(s, c.mode, c.family);
        const std::string name = std::string(c.name) + (c.family == Family::Straight ? " (straight)" : " (premultiplied)");
        for (std::size_t v = 0; v < c.expected.size(); ++v) {
            const math::Vector p = out.Position(static_cast<int>(v));
            EXPECT_NEAR(p.x, c.expected[v][0], c.tolerance) << name << " vertex " << v << " x";
            EXPECT_NEAR(p.y, c.expected[v][1], c.tolerance) << name << " vertex " << v << " y";
            EXPECT_NEAR(p.z, c.expected[v][2], c.tolerance) << name << " vertex " << v << " z";
        }
    }
}

// Short aliases keep the case tables readable.
constexpr Family S = Family::Straight;
constexpr Family P = Family::Premultiplied;

// Fills the parent matrix row by row with a quarter turn about z. In the cases below it carries
// the corner (1, 0, 0) to (0, 1, 0) when it applies.
void ParentRz90(WriterCall& s)
{
    math::Matrix::Set(s.scene.parent, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
}

// Corner 0 (-1, 1) rolled a quarter turn becomes (-1, -1). Straight scales first: (-2, 1) rolled
// gives (-1, -2). Premultiplied rolls first and then scales x: (-1, -1) gives (-2, -1).
TEST(QuadOrientationTest, ParentScaleComesBeforeOrAfterTheTurnByFamily)
{
    const auto rolled = [](WriterCall& s) {
        s.prim().rotation.z = kHalfPi;
        s.quad().scaleInheritance = 1;
        s.scene.parentScale = math::Vector{2, 1, 1, 1};
    };
    RunPositionCases({
        {"mode 0 rolled, parent scale (2, 1, 1)", 0, S, rolled, {{-1, -2, 0}}},
        {"mode 0 rolled, parent scale (2, 1, 1)", 0, P, rolled, {{-2, -1, 0}}},
    });
}

TEST(QuadOrientationTest, Mode1EulerOriented)
{
    // Moving corner 0 to (1, 0, 0) makes vertex 0 show exactly where a turn sends the local x
    // axis.
    const auto offsetX = [](WriterCall& s) { s.prim().corners[0] = math::Vector{1, 0, 0, 1}; };
    RunPositionCases({
        {"(0, 0, pi/2) turns (-w, h) to (-h, -w)", 1, P, [](WriterCall& s) { s.prim().rotation = {0, 0, kHalfPi, 0}; },
         {{-1, -1, 0}}},
        {"(pi/2, 0, pi/2): z first, then x", 1, P,
         [&](WriterCall& s) {
             offsetX(s);
             s.prim().rotation = {kHalfPi, 0, kHalfPi, 0};
         },
         {{0, 0, 1}}},
        {"(pi/2, 0, pi/2): x first, then z", 1, S,
         [&](WriterCall& s) {
             offsetX(s);
             s.prim().rotation = {kHalfPi, 0, kHalfPi, 0};
         },
         {{0, 1, 0}}},
        {"parent Rz(pi/2) without inheritance", 1, P,
         [&](WriterCall& s) {
             offsetX(s);
             ParentRz90(s);
         },
         {{1, 0, 0}}},
        {"parent Rz(pi/2) with inheritance", 1, P,
         [&](WriterCall& s) {
             offsetX(s);
             ParentRz90(s);
             s.quad().scaleInheritance = 1;
         },
         {{0, 1, 0}}},
        {"parent Rz(pi/2): the normalised parent rows always turn", 1, S,
         [&](WriterCall& s) {
             offsetX(s);
             ParentRz90(s);
         },
         {{0, 1, 0}}},
        {"(pi/2, 0, 0)", 1, S, [](WriterCall& s) { s.prim().rotation = {kHalfPi, 0, 0, 0}; }, {{-1, 0, 1}}},
        {"parent scaled by 2: rows normalised", 1, S,
         [](WriterCall& s) { math::Matrix::SetScale3x3(s.scene.parent, 2, 2, 2); }, {{-1, 1, 0}, {-1, -1, 0}}},
        {"parent scaled by 2 scales only with inheritance", 1, P,
         [](WriterCall& s) { math::Matrix::SetScale3x3(s.scene.parent, 2, 2, 2); }, {{-1, 1, 0}}},
        {"parent with a zero row: local y contributes nothing", 1, S,
         [](WriterCall& s) { math::Matrix::SetScale3x3(s.scene.parent, 1, 0, 1); }, {{-1, 0, 0}, {-1, 0, 0}}},
    });
}

// With no parent, eye (0, 0, 10) leaves the unturned layout. Other eyes turn the quad so that its
// face points at them.
TEST(QuadOrientationTest, Mode2FacesTheEyePoint)
{
    // Returns a set-up lambda that captures the eye point by value, so each case keeps its own
    // point.
    const auto eye = [](float x, float y, float z) { return [=](WriterCall& s) { s.Eye(x, y, z); }; };
    // The unturned quad's six vertices: corners 0, 2, 3, 1 and then 0 and 3 again.
    const std::vector<Point> facingZ{{-1, 1, 0}, {-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, {1, -1, 0}};
    // E = (3, 4, 12): rows (0.9701, 0, -0.2425), (-0.0746, 0.9515, -0.2985), (0.2308, 0.3077, 0.9231).
    const Point corner0{-0.9701f - 0.0746f, 0.9515f, 0.2425f - 0.2985f};
    std::vector<PositionCase> cases;
    for (const Family f : {S, P}) {
        cases.push_back({"eye (0, 0, 10)", 2, f, eye(0, 0, 10), facingZ});
        cases.push_back({"eye (10, 0, 0)", 2, f, eye(10, 0, 0),
                         {{0, 1, 1}, {0, -1, 1}, {0, -1, -1}, {0, 1, -1}, {0, 1, 1}, {0, -1, -1}}});
        // An eye behind the quad mirrors x: vertex 0 moves from (-1, 1, 0) to (1, 1, 0), a half
        // turn about y.
        cases.push_back({"eye behind", 2, f, eye(0, 0, -10), {{1, 1, 0}}});
        // The eye direction (0, 1, 1)/√2 tips the quad by 45 degrees, so corner 0's unit height
        // splits into y 0.7071 and z -0.7071.
        cases.push_back({"eye above and in front", 2, f, eye(0, 10, 10), {{-1, 0.70710677f, -0.70710677f},
                                                                          {-1, -0.70710677f, 0.70710677f}}});
        // The expected point is built from rows rounded to four decimals, so the tolerance is
        // 2e-4.
        cases.push_back({"eye (3, 4, 12)", 2, f, eye(3, 4, 12), {corner0}, 2e-4f});
        // Eyes straight above, straight below or at the quad's own position give no usable facing
        // direction. All three expect the unturned layout.
        cases.push_back({"eye straight above: identity", 2, f, eye(0, 10, 0), facingZ});
        cases.push_back({"eye straight below: identity", 2, f, eye(0, -10, 0), facingZ});
        cases.push_back({"eye on the quad: identity", 2, f, eye(0, 0, 0), facingZ});
        // The roll is applied on top of the facing: corner 0 goes from (-1, 1) to (-1, -1), as in
        // mode 1.
        cases.push_back({"roll pi/2", 2, f,
                         [](WriterCall& s) {
                             s.Eye(0, 0, 10);
                             s.prim().rotation.z = kHalfPi;
                         },
                         {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}});
        // Scale stretches local x by 2 and y by 3 before facing the eye on +z, so corner 0 lands
        // at (-2, 3, 0).
        cases.push_back({"scale (2, 3, 1)", 2, f,
                         [](WriterCall& s) {
                             s.Eye(0, 0, 10);
                             s.prim().scale = {2, 3, 1, 1};
                         },
                         {{-2, 3, 0}}});
        // The parent's translation puts the quad at (5, 0, 0). The direction to the eye is then
        // (-5, 0, 10)/√125 = (-0.4472, 0, 0.8944), and the quad's x axis becomes (0.8944, 0,
        // 0.4472). Corner 0 lands at 5 − 0.8944 = 4.1056 with z −0.4472.
        cases.push_back({"translated parent turns toward the eye", 2, f,
                         [](WriterCall& s) {
                             s.Eye(0, 0, 10);
                             math::Matrix::SetTranslationRow(s.scene.parent, 5, 0, 0);
                         },
                         {{4.1056f, 1, -0.4472f}, {4.1056f, -1, -0.4472f}, {5.8944f, -1, 0.4472f}},
                         1e-4f});
    }
    // The premultiplied family turns the faced corners by the parent with scaleInheritance.
    const auto inherit = [](WriterCall& s) {
        s.Eye(0, 0, 10);
        ParentRz90(s);
        s.quad().scaleInheritance = 1;
    };
    // Premultiplied turns the faced corner (-1, 1) by the parent's quarter turn to (-1, -1).
    // Straight keeps (-1, 1).
    cases.push_back({"rotated parent with inheritance", 2, P, inherit, {{-1, -1, 0}}});
    cases.push_back({"rotated parent with inheritance", 2, S, inherit, {{-1, 1, 0}}});
    RunPositionCases(cases);
}

// Mode 3 turns the quad about its own y axis toward the eye. The wide quad makes the width's turn
// visible apart from the height.
TEST(QuadOrientationTest, Mode3TurnsAboutItsOwnAxis)
{
    // A wide quad: corners (-2, 1) to (2, -1).
    const auto wide = [](WriterCall& s) {
        s.prim().corners[0] = {-2, 1, 0, 1};
        s.prim().corners[1] = {2, 1, 0, 1};
        s.prim().corners[2] = {-2, -1, 0, 1};
        s.prim().corners[3] = {2, -1, 0, 1};
    };
    std::vector<PositionCase> cases;
    for (const Family f : {S, P}) {
        // With the camera at -z, the quad turns half about y: corner 0 (-2, 1) becomes (2, 1, 0).
        cases.push_back({"upright, camera in front", 3, f,
                         [&](WriterCall& s) {
                             wide(s);
                             s.Eye(0, 0, -10);
                         },
                         {{2, 1, 0}, {2, -1, 0}, {-2, -1, 0}, {-2, 1, 0}, {2, 1, 0}, {-2, -1, 0}}});
        // A camera on the quad's own y axis gives x = 0 for every vertex, so the width vanishes
        // while the height stays.
        cases.push_back({"camera on the axis", 3, f,
                         [&](WriterCall& s) {
                             wide(s);
                             s.Eye(0, -10, 0);
                         },
                         {{0, 1, 0}, {0, -1, 0}, {0, -1, 0}, {0, 1, 0}, {0, 1, 0}, {0, -1, 0}}});
        // rotation.x of pi/2 tips the axis onto z. The camera at -y then sees the quad spread over
        // x and z with y 0.
        cases.push_back({"tilted axis", 3, f,
                         [&](WriterCall& s) {
                             wide(s);
                             s.Eye(0, -10, 0);
                             s.prim().rotation = {kHalfPi, 0, 0, 0};
                         },
                         {{-2, 0, 1}, {-2, 0, -1}, {2, 0, -1}, {2, 0, 1}, {-2, 0, 1}, {2, 0, -1}}});
        cases.push_back({"rotated parent without inheritance", 3, f,
                         [&](WriterCall& s) {
                             wide(s);
                             s.Eye(0, 0, -10);
                             ParentRz90(s);
                         },
                         {{2, 1, 0}}});
        // A zero y scale puts every vertex at the origin, not just the top and bottom edges.
        cases.push_back({"zero height", 3, f,
                         [&](WriterCall& s) {
                             wide(s);
                             s.Eye(0, 0, -10);
                             s.prim().scale.y = 0;
                         },
                         {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}});
        cases.push_back({"eye (10, 0, 0)", 3, f, [](WriterCall& s) { s.Eye(10, 0, 0); },
                         {{0, 1, 1}, {0, -1, 1}, {0, -1, -1}, {0, 1, -1}, {0, 1, 1}, {0, -1, -1}}});
        // Rotating by pi/6 about x tips corner 0's unit height to y cos(pi/6) = 0.866 and z
        // sin(pi/6) = 0.5.
        cases.push_back({"rotation.x pi/6", 3, f,
                         [](WriterCall& s) {
                             s.Eye(0, 0, 10);
                             s.prim().rotation = {kPi / 6, 0, 0, 0};
                         },
                         {{-1, 0.8660254f, 0.5f}}});
        cases.push_back({"translated parent", 3, f,
                         [](WriterCall& s) {
                             s.Eye(0, 0, 10);
                             math::Matrix::SetTranslationRow(s.scene.parent, 5, 0, 0);
                         },
                         {{4.1056f, 1, -0.4472f}},
                         1e-4f});
    }
    // With inheritance the premultiplied axis turns with the parent; the straight one does not.
    const auto inherit = [&](WriterCall& s) {
        wide(s);
        s.Eye(0, 0, -10);
        ParentRz90(s);
        s.quad().scaleInheritance = 1;
    };
    // The half-turned corner (2, 1) turned by the parent's quarter turn gives (-1, 2) in the
    // premultiplied family. Straight keeps (2, 1).
    cases.push_back({"rotated parent with inheritance", 3, P, inherit, {{-1, 2, 0}}});
    cases.push_back({"rotated parent with inheritance", 3, S, inherit, {{2, 1, 0}}});
    // Euler order: (pi/6, pi/2, 0) tilts the straight axis toward +x.
    cases.push_back({"rotation (pi/6, pi/2, 0)", 3, S,
                     [](WriterCall& s) {
                         s.Eye(0, 0, 10);
                         s.prim().rotation = {kPi / 6, kHalfPi, 0, 0};
                     },
                     {{-0.3660254f, 1.3660254f, 0}}});
    RunPositionCases(cases);
}

// Modes 4 and 5 read the history the dispatch leaves; these set it by hand.
void History(WriterCall& s, math::Vector movement, math::Vector previous)
{
    // motionDelta and previousWorldPosition are the history fields the mode 4 and 5 writers read.
    s.prim().motionDelta = movement;
    s.prim().previousWorldPosition = previous;
}

// The primitive sits at (1, 2, 3). When previousWorldPosition differs from the position, the
// difference gives the direction and motionDelta is ignored (9, 9, 9 below). When they are equal,
// motionDelta gives it. A zero motionDelta with a different previous position collapses the quad.
TEST(QuadOrientationTest, Mode4AlignsWithTheMovement)
{
    std::vector<PositionCase> cases;
    const auto at123 = [](WriterCall& s) { s.prim().position = {1, 2, 3, 1}; };
    for (const Family f : {S, P}) {
        cases.push_back({"no movement yet: collapsed", 4, f,
                         [&](WriterCall& s) {
                             at123(s);
                             History(s, {0, 0, 0, 1}, {7, 7, 7, 1});
                         },
                         {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}}});
        cases.push_back({"collapsed with a centred pivot", 4, f,
                         [&](WriterCall& s) {
                             at123(s);
                             s.quad().layoutFlags = 24;
                             s.quad().pivot = {1, 0, 0, 1};
                         },
                         {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}}});
        // Direction (0.6, 0.8, 0) becomes the quad's +Y and (0.8, -0.6, 0) its +X. Corner 0 =
        // position − X + Y = (1, 2, 3) + (-0.2, 1.4, 0) = (0.8, 3.4, 3).
        cases.push_back({"at rest, movement (3, 4, 0)", 4, f,
                         [&](WriterCall& s) {
                             at123(s);
                             History(s, {3, 4, 0, 1}, {1, 2, 3, 1});
                         },
                         {{0.8f, 3.4f, 3}}});
        cases.push_back({"along +Y: unturned", 4, f,
                         [&](WriterCall& s) {
                             at123(s);
                             History(s, {9, 9, 9, 1}, {1, -1, 3, 1});
                         },
                         {{0, 3, 3}, {0, 1, 3}}});
        cases.push_back({"along -Y: half turn", 4, f,
                         [&](WriterCall& s) {
                             at123(s);
                             History(s, {9, 9, 9, 1}, {1, 5, 3, 1});
                         },
                         {{2, 1, 3}}});
        cases.push_back({"step (2, 0, 0)", 4, f,
                         [&](WriterCall& s) {
                             at123(s);
                             History(s, {9, 9, 9, 1}, {-1, 2, 3, 1});
                         },
                         {{2, 3, 3}}});
        cases.push_back({"step (0, 0, 3)", 4, f,
                         [&](WriterCall& s) {
                             at123(s);
                             History(s, {9, 9, 9, 1}, {1, 2, 0, 1});
                         },
                         {{0, 2, 4}}});
        cases.push_back({"unmoved with movement (0, -2.5, 0)", 4, f,
                         [&](WriterCall& s) {
                             at123(s);
                             History(s, {0, -2.5f, 0, 1}, {1, 2, 3, 1});
                         },
                         {{2, 1, 3}}});
        // A previous position that differs only in w still counts as a step and gives a quarter
        // turn: +Y lies along -x.
        cases.push_back({"w alone differs: quarter turn", 4, f,
                         [&](WriterCall& s) {
                             at123(s);
                             History(s, {9, 9, 9, 1}, {1, 2, 3, 2});
                         },
                         {{0, 1, 3}}});
        // With layout 1 the direction is position − previous = (-0.5, 0, 0), the same quarter turn
        // as above. The offset takes no part in choosing the direction.
        cases.push_back({"layout 1 leaves the offset out of the direction", 4, f,
                         [&](WriterCall& s) {
                             at123(s);
                             s.quad().layoutFlags = 1;
                             s.prim().modifierOffset = {0.5f, 0, 0, 1};
                             History(s, {3, 4, 0, 1}, {1.5f, 2, 3, 1});
                         },
                         {{0, 1, 3}}});
        // Here position plus offset (1.5, 2, 3) equals the previous position, so the quad counts
        // as at rest. It uses motionDelta (3, 4, 0), giving (0.8, 3.4, 3) shifted by the 0.5
        // offset.
        cases.push_back({"layout other uses the movement", 4, f,
                         [&](WriterCall& s) {
                             at123(s);
                             s.prim().modifierOffset = {0.5f, 0, 0, 1};
                             History(s, {3, 4, 0, 1}, {1.5f, 2, 3, 1});
                         },
                         {{1.3f, 3.4f, 3}}});
    }
    RunPositionCases(cases);
}

// The step runs from (-1, 0, 0) to the origin along +x. Mode 5 lays the quad's +Y along that path
// and turns its face about the path toward the eye, so with the eye on +z corner 0 (-1, 1) lands
// at (1, 1, 0).
TEST(QuadOrientationTest, Mode5TurnsAboutThePathTowardTheEye)
{
    const auto travelX = [](WriterCall& s) { History(s, {1, 0, 0, 1}, {-1, 0, 0, 1}); };
    const auto eye = [&](float x, float y, float z) {
        return [=](WriterCall& s) {
            travelX(s);
            s.Eye(x, y, z);
        };
    };
    std::vector<PositionCase> cases;
    for (const Family f : {S, P}) {
        cases.push_back({"eye (0, 0, 10)", 5, f, eye(0, 0, 10),
                         {{1, 1, 0}, {-1, 1, 0}, {-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, -1, 0}}});
        cases.push_back({"eye (0, 0, -10)", 5, f, eye(0, 0, -10),
                         {{1, -1, 0}, {-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}, {-1, 1, 0}}});
        cases.push_back({"eye (0, 10, 0)", 5, f, eye(0, 10, 0),
                         {{1, 0, -1}, {-1, 0, -1}, {-1, 0, 1}, {1, 0, 1}, {1, 0, -1}, {-1, 0, 1}}});
        cases.push_back({"eye on the path", 5, f, eye(10, 0, 0),
                         {{1, 0, 1}, {-1, 0, 1}, {-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, -1}}});
        // A zero motionDelta collapses the quad to the origin, even though the previous position
        // differs from the position.
        cases.push_back({"collapsed", 5, f,
                         [](WriterCall& s) {
                             History(s, {0, 0, 0, 1}, {-1, 0, 0, 1});
                             s.Eye(0, 0, 10);
                         },
                         {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}});
        // Previous equals position, so motionDelta (0, 0, 5) gives the path along +z. The eye
        // above lays the quad in the xz plane.
        cases.push_back({"at rest along +z, eye above", 5, f,
                         [](WriterCall& s) {
                             History(s, {0, 0, 5, 1}, {0, 0, 0, 1});
                             s.Eye(0, 10, 0);
                         },
                         {{1, 0, 1}, {1, 0, -1}, {-1, 0, -1}, {-1, 0, 1}}});
        cases.push_back({"travel (1, 1, 0)", 5, f,
                         [](WriterCall& s) {
                             History(s, {1, 0, 0, 1}, {-1, -1, 0, 1});
                             s.Eye(0, 0, 10);
                         },
                         {{0, 1.4142135f, 0}, {-1.4142135f, 0, 0}, {0, -1.4142135f, 0}}});
        // The y scale of 3 runs along the path (x) and the x scale of 2 runs across it, so corner
        // 0 lands at (3, 2, 0).
        cases.push_back({"scale (2, 3, 1)", 5, f,
                         [&](WriterCall& s) {
                             eye(0, 0, 10)(s);
                             s.prim().scale = {2, 3, 1, 1};
                         },
                         {{3, 2, 0}, {-3, 2, 0}}});
        cases.push_back({"uniform parent scale", 5, f,
                         [&](WriterCall& s) {
                             eye(0, 0, 10)(s);
                             s.quad().scaleInheritance = 1;
                             s.scene.parentScale = {3, 3, 3, 1};
                         },
                         {{3, 3, 0}, {-3, 3, 0}, {-3, -3, 0}, {3, -3, 0}}});
    }
    // Where the families part (rotation order, parent scale, centred pivot).
    const auto rotated = [&](WriterCall& s) {
        eye(0, 0, 10)(s);
        s.prim().rotation = {kPi / 4, 0, kHalfPi, 0};
    };
    // sin(pi/4) in single precision.
    const float h = 0.70710677f;
    // The turn toward the eye is the arc cosine of a dot product near 1 here, where a rounding
    // of 1e-7 moves the angle by 4e-4.
    cases.push_back(
        {"rotation (pi/4, 0, pi/2)", 5, P, rotated, {{-h, 1, -h}, {-h, -1, -h}, {h, -1, h}, {h, 1, h}}, 1e-3f});
    cases.push_back({"rotation (pi/4, 0, pi/2)", 5, S, rotated, {{-1, 1, 0}, {-1, -1, 0}, {1, -1, 0}, {1, 1, 0}}});
    const auto stretched = [&](WriterCall& s) {
        eye(0, 0, 10)(s);
        s.quad().scaleInheritance = 1;
        s.scene.parentScale = {2, 1, 1, 1};
    };
    // As in the roll test, premultiplied turns first and then scales x: (1, 1) becomes (2, 1).
    // Straight scales first: (-1, 1) becomes (-2, 1), and the path turn (x, y) → (y, -x) gives (1,
    // 2).
    cases.push_back({"parent scale (2, 1, 1)", 5, P, stretched, {{2, 1, 0}, {-2, 1, 0}, {-2, -1, 0}, {2, -1, 0}}});
    cases.push_back({"parent scale (2, 1, 1)", 5, S, stretched, {{1, 2, 0}, {-1, 2, 0}, {-1, -2, 0}, {1, -2, 0}}});
    const auto pivoted = [&](WriterCall& s) {
        stretched(s);
        s.quad().pivot = {0, 1, 0, 1};
    };
    // pivot (0, 1) moves the quad along the path. Premultiplied doubles that shift with the
    // parent's x scale, so x runs 0 to 4. Straight keeps x at 0 to 2.
    cases.push_back({"parent scale with pivot", 5, P, pivoted, {{4, 1, 0}, {0, 1, 0}, {0, -1, 0}, {4, -1, 0}}});
    cases.push_back({"parent scale with pivot", 5, S, pivoted, {{2, 2, 0}, {0, 2, 0}, {0, -2, 0}, {2, -2, 0}}});
    const auto centredPivot = [&](WriterCall& s) {
        eye(0, 0, 10)(s);
        s.quad().layoutFlags = 24;
        math::Matrix::SetScale3x3(s.scene.parent, 2, 2, 2);
        s.scene.parentScale = {3, 3, 3, 1};
        s.quad().pivot = {1, 0, 0, 1};
    };
    // Without inheritance the quad keeps its size of 2 by 2, but the centred pivot moves its
    // centre down by 2 in the premultiplied family and by 3 in the straight one.
    cases.push_back({"layout 8 pivot, parent diag(2)", 5, P, centredPivot,
                     {{1, -1, 0}, {-1, -1, 0}, {-1, -3, 0}, {1, -3, 0}}});
    cases.push_back({"layout 8 pivot, parent diag(2)", 5, S, centredPivot,
                     {{1, -2, 0}, {-1, -2, 0}, {-1, -4, 0}, {1, -4, 0}}});
    const auto centredInherit = [&](WriterCall& s) {
        centredPivot(s);
        s.quad().scaleInheritance = 1;
    };
    // With inheritance the size triples to 6 by 6, while the centres stay at -2 and -3.
    cases.push_back({"layout 8 pivot with inheritance", 5, P, centredInherit,
                     {{3, 1, 0}, {-3, 1, 0}, {-3, -5, 0}, {3, -5, 0}}});
    cases.push_back({"layout 8 pivot with inheritance", 5, S, centredInherit,
                     {{3, 0, 0}, {-3, 0, 0}, {-3, -6, 0}, {3, -6, 0}}});
    RunPositionCases(cases);
}

TEST(QuadOrientationTest, PremultipliedColourOnlyForAddAndDarkenBlends)
{
    struct Case {
        Family family;
        std::int32_t blendMode;
        float colorFactor;
        std::int32_t alphaRule;
        float alphaFactor;
        float parentAlpha;
        std::uint8_t b, g, r, a;
    };
    const Case cases[] = {
        {P, 4, 0, 0, 0, 1, 31, 63, 127, 127},      {P, 5, 0, 0, 0, 1, 31, 63, 127, 127},
        {P, 0, 0, 0, 0, 1, 63, 127, 255, 127},     {P, 1, 0, 0, 0, 1, 63, 127, 255, 127},
        {P, 6, 0, 0, 0, 1, 63, 127, 255, 127},     {S, 4, 0, 0, 0, 1, 63, 127, 255, 127},
        {P, 4, 0.5f, 0, 0, 1, 143, 159, 191, 127}, {S, 4, 0.5f, 0, 0, 1, 159, 191, 255, 127},
        {P, 4, 0.5f, 1, 0.5f, 0.5f, 143, 159, 191, 31},
    };
    for (const Case& c : cases) {
        // Every mode and both formats must give the same colour bytes, so colour depends on
        // neither the orientation nor the stride.
        for (int mode = 0; mode < 6; ++mode) {
            for (const std::int32_t format : {0, 5}) {
                WriterCall s;
                History(s, {1, 0, 0, 1}, {-1, 0, 0, 1});
                s.quad().blendMode = c.blendMode;
                s.quad().colorFactor = c.colorFactor;
                s.quad().alphaRule = c.alphaRule;
                s.quad().alphaFactor = c.alphaFactor;
                s.quad().textureLayerMode = format;
                s.parentColour = math::Vector{1, 1, 1, c.parentAlpha};
                for (math::Vector& k : s.prim().cornerColour) {
                    k = math::Vector{1, 0.5f, 0.25f, 0.5f};
                }
                const Output out = WriteOnce(s, mode, c.family, format == 5 ? 60 : 24);
                for (int v = 0; v < 6; ++v) {
                    const std::uint8_t bytes[4] = {out.Byte(v, 12), out.Byte(v, 13), out.Byte(v, 14), out.Byte(v, 15)};
                    const std::uint8_t expected[4] = {c.b, c.g, c.r, c.a};
                    ASSERT_EQ(std::memcmp(bytes, expected, 4), 0)
                        << "mode " << mode << " format " << format << " blend " << c.blendMode << " vertex " << v
                        << ": " << int(bytes[0]) << " " << int(bytes[1]) << " " << int(bytes[2]) << " "
                        << int(bytes[3]);
                }
            }
        }
    }
}

// Format 5 stores the tangent, binormal and normal at offsets 24, 36 and 48 of a 60-byte vertex.
// Modes 2, 4 and 5 keep the identity frame whatever the rotation, and mode 0 has its own fixed
// frame. Modes 1 and 3 turn the frame, and both families give the same frame even for (pi/2, 0,
// pi/2), where their mode 1 positions differ.
TEST(QuadOrientationTest, TangentFramesAreTheSameInBothFamilies)
{
    struct Case {
        int mode;
        math::Vector rotation;
        float tangent[3], binormal[3], normal[3];
    };
    const Case cases[] = {
        {0, {0, 0, 0, 0}, {0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
        {1, {0, 0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {1, {kHalfPi, 0, kHalfPi, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {3, {kHalfPi, 0, kHalfPi, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {2, {1, 2, 3, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {4, {1, 2, 3, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {5, {1, 2, 3, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        for (const Family f : {S, P}) {
            // Running with and without movement shows the frame does not depend on motionDelta.
            for (const bool collapsed : {false, true}) {
                WriterCall s;
                s.Eye(0, 0, 10);
                History(s, collapsed ? math::Vector{0, 0, 0, 1} : math::Vector{1, 0, 0, 1}, {-1, 0, 0, 1});
                s.prim().rotation = c.rotation;
                s.quad().textureLayerMode = 5;
                const Output out = WriteOnce(s, c.mode, f, 60);
                for (int v = 0; v < 6; ++v) {
                    for (int k = 0; k < 3; ++k) {
                        EXPECT_NEAR(out.Float(v, 24 + 4 * k), c.tangent[k], 1e-6f) << "mode " << c.mode;
                        EXPECT_NEAR(out.Float(v, 36 + 4 * k), c.binormal[k], 1e-6f) << "mode " << c.mode;
                        EXPECT_NEAR(out.Float(v, 48 + 4 * k), c.normal[k], 1e-6f) << "mode " << c.mode;
                    }
                }
            }
        }
    }
    // A parent scaled by 2 doubles the Euler frame (modes 1 and 3).
    WriterCall s;
    s.quad().textureLayerMode = 5;
    // Straight mode 1 positions ignore a scaled parent (rows normalised above), yet the tangent
    // here comes out doubled to 2.
    math::Matrix::SetScale3x3(s.scene.parent, 2, 2, 2);
    const Output out = WriteOnce(s, 1, S, 60);
    EXPECT_FLOAT_EQ(out.Float(0, 24), 2.0f);
}

// Random primitives under the conditions where the families must agree: identity parent, unit
// parent scale, a blend mode other than 4 and 5, and a rotation with z = 0 or x = y = 0.
TEST(QuadOrientationTest, FamiliesAgreeWhereTheirDifferencesVanish)
{
    for (int mode = 0; mode < 6; ++mode) {
        for (int trial = 0; trial < 40; ++trial) {
            // The same draws fill both set-ups.
            const auto fill = [mode, trial](WriterCall& s) {
                // Seeding from mode and trial makes both fill calls draw the same numbers in the
                // same order, so s and t differ only in family.
                std::mt19937 random(static_cast<unsigned>(1000 * mode + trial));
                std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
                s.Eye(unit(random) * 10, unit(random) * 10, unit(random) * 10);
                // blendMode stays in 0 to 3, away from the premultiplying blends 4 and 5.
                s.quad().blendMode = trial % 4;
                s.quad().scaleInheritance = trial % 2;
                s.quad().layoutFlags = std::array<std::uint32_t, 4>{1, 8, 24, 2}[static_cast<std::size_t>(trial % 4)];
                s.quad().pivot = math::Vector{unit(random), unit(random), 0, 1};
                for (prim::quad::Primitive& p : s.scene.prims) {
                    p.position = math::Vector{unit(random) * 5, unit(random) * 5, unit(random) * 5, 1};
                    p.scale = math::Vector{1 + unit(random) * 0.5f, 1 + unit(random) * 0.5f, 1, 1};
                    // Odd trials draw z = 0 and even trials x = y = 0: the two rotation shapes
                    // under which Euler order does not separate the families.
                    p.rotation = trial % 2 ? math::Vector{unit(random) * 3, unit(random) * 3, 0, 0}
                                           : math::Vector{0, 0, unit(random) * 3, 0};
                    p.motionDelta = math::Vector{unit(random), unit(random), unit(random), 1};
                    p.previousWorldPosition = math::Vector{unit(random), unit(random), unit(random), 1};
                    for (math::Vector& c : p.cornerColour) {
                        c = math::Vector{(unit(random) + 1) / 2, (unit(random) + 1) / 2, (unit(random) + 1) / 2,
                                         (unit(random) + 1) / 2};
                    }
                }
            };
            // Separate calls give each writer its own record and scene, so nothing written by one
            // run reaches the other.
            WriterCall s(3);
            WriterCall t(3);
            fill(s);
            fill(t);
            const Output straight = WriteOnce(s, mode, S);
            const Output premultiplied = WriteOnce(t, mode, P);
            // 18 vertices come from three primitives of six vertices each.
            for (int v = 0; v < 18; ++v) {
                const math::Vector a = straight.Position(v);
                const math::Vector b = premultiplied.Position(v);
                // Positions must match exactly, not within a tolerance.
                ASSERT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z)
                    << "mode " << mode << " trial " << trial << " vertex " << v;
                // Compares the 12 bytes after the position, which begin with the four colour
                // bytes.
                ASSERT_EQ(std::memcmp(straight.bytes.data() + v * 24 + 12, premultiplied.bytes.data() + v * 24 + 12, 12), 0)
                    << "mode " << mode << " trial " << trial << " vertex " << v;
            }
        }
    }
}

TEST(QuadOrientationTest, FrameInvariantsOfEveryWriter)
{
    for (int mode = 0; mode < 6; ++mode) {
        for (const Family f : {S, P}) {
            for (const std::uint32_t layout : {1u, 8u, 9u, 2u}) {
                for (const std::int32_t format : {0, 1, 5}) {
                    WriterCall s(3);
                    s.Eye(1, 2, 10);
                    s.quad().layoutFlags = layout;
                    s.quad().textureLayerMode = format;
                    // Sets the second texture layer's uvMode to 4 as well, alongside the first,
                    // which the Record sets.
                    s.quad().textureLayer[1].uvMode = 4;
                    s.quad().scaleInheritance = 1;
                    s.scene.parentScale = math::Vector{2, 1, 0.5f, 1};
                    for (int i = 0; i < 3; ++i) {
                        prim::quad::Primitive& p = s.scene.prims[static_cast<std::size_t>(i)];
                        p.position = math::Vector{float(i), 1, 2, 1};
                        p.rotation = math::Vector{0.3f * i, 0.2f, 0.1f, 0};
                        p.motionDelta = math::Vector{1, 2, 0, 1};
                    }
                    // The stride per format: 5 needs 60 bytes, 0 needs 24 and 1 needs 32.
                    const std::int32_t stride = format == 5 ? 60 : format == 0 ? 24 : 32;
                    const Output out = WriteOnce(s, mode, f, stride);
                    const std::string name = "mode " + std::to_string(mode) + " layout " + std::to_string(layout) +
                                             " format " + std::to_string(format) + (f == S ? " straight" : " premultiplied");
                    for (int q = 0; q < 3; ++q) {
                        // Start of quad q's first vertex.
                        const std::uint8_t* first = out.bytes.data() + static_cast<std::ptrdiff_t>(q) * 6 * stride;
                        // Vertices 4 and 5 must repeat vertices 0 and 2 in every byte of the
                        // stride, not just in position.
                        EXPECT_EQ(std::memcmp(first, first + 4 * stride, static_cast<std::size_t>(stride)), 0) << name;
                        EXPECT_EQ(std::memcmp(first + 2 * stride, first + 5 * stride, static_cast<std::size_t>(stride)), 0)
                            << name;
                    }
                    // Every byte past the 18 written vertices must still hold the guard value.
                    for (std::size_t i = static_cast<std::size_t>(18 * stride); i < out.bytes.size(); ++i) {
                        ASSERT_EQ(out.bytes[i], kGuard) << name << " wrote past its quads at " << i;
                    }
                    // With count 0 and a null live list the writer must touch nothing. The Output
                    // is then just the 64 guard bytes.
                    Output none(stride, 0);
                    WriterOf(mode, f)(s.scene.prims.data(), nullptr, stride, 0, s.info, s.params, s.quad(), none.Out());
                    for (const std::uint8_t b : none.bytes) {
                        ASSERT_EQ(b, kGuard) << name << ": count 0 wrote";
                    }
                }
            }
        }
    }
}

// Three vertex passes through the dispatch, which records the history between them.
TEST(QuadOrientationTest, MovementHistoryOverThreePasses)
{
    for (const int mode : {4, 5}) {
        for (const std::uint8_t premultiplied : {std::uint8_t{0}, std::uint8_t{1}}) {
            WriterCall s;
            s.Eye(0, 10, 0);
            // WriteVertices is called without WriteOnce, so the mode and parent colour are set
            // here.
            s.quad().orientationMode = mode;
            s.params.parentColor = &s.parentColour;
            s.prim().position = math::Vector{0, 0, 5, 1};
            std::vector<std::int32_t> live{0};
            const auto pass = [&] {
                // Each pass writes into a fresh Output. The history the dispatch records is left
                // in the primitive between passes.
                Output out(24, 1);
                // Unlike the writer, WriteVertices takes the output first and the family as a
                // trailing 0 or 1 flag.
                Quad::WriteVertices(out.Out(), s.params, 24, s.scene.prims.data(), 1, live.data(), s.info, s.quad(),
                                    premultiplied);
                return out;
            };
            const std::string name = "mode " + std::to_string(mode) + (premultiplied ? " premultiplied" : " straight");
            // First pass: no movement recorded yet.
            Output first = pass();
            // No history yet: every vertex stays at the primitive's x of 0 and z of 5.
            for (int v = 0; v < 6; ++v) {
                EXPECT_NEAR(first.Position(v).z, 5, 1e-6f) << name;
                EXPECT_NEAR(first.Position(v).x, 0, 1e-6f) << name;
            }
            // Second pass, unmoved: +Y along the line from the origin (+z).
            Output second = pass();
            const math::Vector top = second.Position(3);     // corner 1 (1, 1)
            const math::Vector bottom = second.Position(2);  // corner 3 (1, -1)
            // The height of 2 between corners 1 and 3 now lies along +z.
            EXPECT_NEAR(top.z - bottom.z, 2, 1e-5f) << name;
            // Third pass after a step along +x: +Y along +x.
            s.prim().position = math::Vector{2, 0, 5, 1};
            Output third = pass();
            // The height now lies along x, with no z difference left.
            EXPECT_NEAR(third.Position(3).x - third.Position(2).x, 2, 1e-5f) << name;
            EXPECT_NEAR(third.Position(3).z - third.Position(2).z, 0, 1e-5f) << name;
        }
    }
}

// w is 0, so the result is a direction rather than a point.
math::Vector Minus(const math::Vector& a, const math::Vector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, 0}; }

// Both arguments are copies and are normalised before the dot product, so the result is the cosine
// of the angle between them.
float Cosine(math::Vector a, math::Vector b)
{
    math::Normalize3(a);
    math::Normalize3(b);
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

TEST(QuadOrientationTest, SeededFacingAndAlignmentProperties)
{
    // A fixed seed of 49 over 200 trials, alternating premultiplied (even trials) and straight
    // (odd trials).
    std::mt19937 random(49);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int trial = 0; trial < 200; ++trial) {
        const Family f = trial % 2 ? S : P;
        // Mode 2: the quad's normal (a0 x a1) points from its centre at the eye.
        {
            WriterCall s;
            const math::Vector eye{unit(random) * 10, unit(random) * 10, unit(random) * 10, 1};
            // Only params.eyePoint is set; info.cameraMatrix stays as constructed.
            s.params.eyePoint = eye;
            s.prim().position = math::Vector{unit(random) * 3, unit(random) * 3, unit(random) * 3, 1};
            s.prim().rotation.z = unit(random) * 3;
            s.prim().scale = math::Vector{1 + unit(random) * 0.5f, 1 + unit(random) * 0.5f, 1, 1};
            const Output out = WriteOnce(s, 2, f);
            const math::Vector a0 = Minus(out.Position(3), out.Position(0));  // corner 1 - corner 0
            const math::Vector a1 = Minus(out.Position(0), out.Position(1));  // corner 0 - corner 2
            math::Vector normal;
            // a0 runs along +X and a1 along +Y, so their cross product is the face normal. A
            // cosine near 1 means the quad faces the eye rather than facing away.
            math::Cross3(normal, a0, a1);
            EXPECT_NEAR(Cosine(normal, Minus(eye, s.prim().position)), 1.0f, 1e-4f) << "mode 2 trial " << trial;
        }
        // Mode 4: +Y of an unturned quad runs along the step.
        {
            WriterCall s;
            const math::Vector position{unit(random) * 3, unit(random) * 3, unit(random) * 3, 1};
            const math::Vector step{unit(random), unit(random), unit(random), 0};
            s.prim().position = position;
            s.prim().scale = math::Vector{1 + unit(random) * 0.5f, 1 + unit(random) * 0.5f, 1, 1};
            // The previous position is position − step, so the writer's step is exactly the drawn
            // step.
            History(s, {1, 0, 0, 1}, Minus(position, step));
            // Minus gives w 0. Restoring w to 1 matters because a difference in w alone counts as
            // movement, as the "w alone differs" case shows.
            s.prim().previousWorldPosition.w = 1;
            const Output out = WriteOnce(s, 4, f);
            const math::Vector up = Minus(out.Position(0), out.Position(1));  // corner 0 - corner 2
            // Corner 2 to corner 0 is the quad's +Y, which must point along the step.
            EXPECT_NEAR(Cosine(up, step), 1.0f, 1e-4f) << "mode 4 trial " << trial;
        }
    }
}

TEST(QuadOrientationTest, ArcCosinesAreClamped)
{
    // Inputs just past ±1 give 0 and π instead of NaN, while NaN still passes through.
    EXPECT_EQ(ClampedAcos(1.0000001f), 0.0f);
    EXPECT_NEAR(ClampedAcos(-1.0000001f), kPi, 1e-6f);
    EXPECT_TRUE(std::isnan(ClampedAcos(NAN)));
    // A direction whose normalised y rounds past 1 still gives a finite quad.
    for (int k = 1; k < 2000; ++k) {
        // k runs from 1 to 1999, so y goes from 1 + 1e-7 to about 1.0002 before normalising.
        math::Vector d{0, 1 + static_cast<float>(k) * 1e-7f, 0, 1};
        math::Normalize3(d);
        math::Matrix M;
        math::Vector copy = d;
        AlignYTo(M, copy);
        // Only M(1, 1), the entry the near-1 y feeds, is checked for NaN.
        ASSERT_FALSE(std::isnan(M.At(1, 1))) << k;
    }
}

}  // namespace
}  // namespace pfx::draw
