/*
 * Checks the collision modifier's three geometric tests (plane band, sphere, box) against a table
 * of segments, then its responses, which move a primitive through a stored offset and reflect its
 * velocity. The response tests build a Scene that runs the plane, sphere and box responses in turn
 * on one node, so each case also checks that only the shape the node names acts. The later tests
 * cover the offset persisting across steps, spawn slots sharing the responses, entries that
 * rounding puts off the box's faces, and state initialisation per shape.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "effect/runtime/data/Primitive.h"
#include "effect/runtime/instance/Collision.h"

namespace pfx::obj::modifier {
namespace {

using math::Vector;

// Compares x, y and z within 1e-6; w is left to the callers.
void ExpectVector(const Vector& v, float x, float y, float z, const std::string& what)
{
    EXPECT_NEAR(v.x, x, 1e-6f) << what;
    EXPECT_NEAR(v.y, y, 1e-6f) << what;
    EXPECT_NEAR(v.z, z, 1e-6f) << what;
}

// Each case gives the segment as S, its start, and P, its end: the sphere case from -5 to 0 enters
// at -2, the near surface of radius 2.
TEST(CollisionTest, TheThreeTestsAsOneTable)
{
    struct Case {
        const char* name;
        int test;  // 0 plane, 1 sphere, 2 box
        Vector P, S;
        bool hit;
        Vector expected;  // contact (plane), hit (sphere) or entry (box)
        Vector push;  // plane only
    };
    // A NaN end point, so that the plane distance is NaN and must give no contact.
    const float nan = std::nanf("");
    const Case cases[] = {
        // Plane z = 0 with band 1.
        {"plane: |d| = r touches with no push", 0, {0, 0, 1, 1}, {0, 0, 2, 1}, true, {0, 0, 0, 1}, {0, 0, 0, 1}},
        {"plane: inside the band pushes along the step", 0, {0, 0, 0.5f, 1}, {0, 0, 2.5f, 1}, true, {0, 0, 0, 1},
         {0, 0, -0.5f, 1}},
        {"plane: Q = P gives the zero push", 0, {3, 0, 0.5f, 1}, {3, 0, 0.5f, 1}, true, {3, 0, 0, 1}, {0, 0, 0, 1}},
        {"plane: beyond the band", 0, {0, 0, 1.5f, 1}, {0, 0, 2, 1}, false, {}, {}},
        {"plane: a NaN distance is no contact", 0, {0, 0, nan, 1}, {0, 0, 2, 1}, false, {}, {}},
        // Sphere at the origin, radius 2.
        {"sphere: from outside, entry point", 1, {0, 0, 0, 1}, {-5, 0, 0, 1}, true, {-2, 0, 0, 1}, {}},
        {"sphere: from inside near the back, the exit ahead", 1, {3, 0, 0, 1}, {-1, 0, 0, 1}, true, {2, 0, 0, 1}, {}},
        {"sphere: from inside near the front, the entry behind", 1, {5, 0, 0, 1}, {1, 0, 0, 1}, true, {-2, 0, 0, 1}, {}},
        {"sphere: the entry behind beyond the segment", 1, {1.5f, 0, 0, 1}, {1, 0, 0, 1}, false, {}, {}},
        {"sphere: P = Q never hits", 1, {-5, 0, 0, 1}, {-5, 0, 0, 1}, false, {}, {}},
        {"sphere: P = Q inside never hits", 1, {0.5f, 0, 0, 1}, {0.5f, 0, 0, 1}, false, {}, {}},
        {"sphere: outside moving away", 1, {-6, 0, 0, 1}, {-5, 0, 0, 1}, false, {}, {}},
        // Box -1..1 on every axis, no lengthening.
        {"box: entry on the -x face", 2, {-0.5f, 0, 0, 1}, {-3, 0, 0, 1}, true, {-1, 0, 0, 1}, {}},
        {"box: P inside, entry behind it", 2, {3, 0, 0, 1}, {0.5f, 0, 0, 1}, true, {-1, 0, 0, 1}, {}},
        {"box: P inside, entry farther than the segment", 2, {0.75f, 0, 0, 1}, {0.5f, 0, 0, 1}, false, {}, {}},
        {"box: unrecorded start never hits", 2, {0.5f, 0, 0, 1}, {0, 0, 0, 1}, false, {}, {}},
        {"box: parallel segment outside the slab", 2, {5, 2, 0, 1}, {-5, 2, 0, 1}, false, {}, {}},
        {"box: parallel segment inside the slab", 2, {5, 0.5f, 0, 1}, {-5, 0.5f, 0, 1}, true, {-1, 0.5f, 0, 1}, {}},
    };
    for (const Case& c : cases) {
        // Sentinels of 9: a miss must leave the outputs unwritten.
        Vector result{9, 9, 9, 9};
        Vector push{9, 9, 9, 9};
        bool hit = false;
        switch (c.test) {
        case 0:
            // Plane through the origin with normal +z and band 1.
            hit = Collision::TestPlane(c.P, c.S, Vector{0, 0, 1, 1}, 1.0f, Vector{0, 0, 0, 1}, result, push);
            break;
        case 1: hit = Collision::TestSphere(Vector{0, 0, 0, 1}, c.P, c.S, 2.0f, result); break;
        default: hit = Collision::TestBox(c.P, c.S, Vector{-1, -1, -1, 1}, Vector{1, 1, 1, 1}, 0.0f, result); break;
        }
        // ASSERT ends the test on a wrong hit, since the output checks below assume the expected
        // one.
        ASSERT_EQ(hit, c.hit) << c.name;
        if (!hit) {
            EXPECT_EQ(result.x, 9.0f) << c.name << ": nothing written without a hit";
            continue;
        }
        ExpectVector(result, c.expected.x, c.expected.y, c.expected.z, c.name);
        if (c.test == 0) {
            ExpectVector(push, c.push.x, c.push.y, c.push.z, std::string(c.name) + " push");
            // The push comes back as a point, with w 1.
            EXPECT_EQ(push.w, 1.0f) << c.name;
        }
    }
}

// One quad primitive and one collision node, with the state initialised from the node at
// construction; parent is default-constructed and modifierOffset gathers what the responses add.
// Apply runs all three shape responses, so a node of one shape must leave the other two inert, as
// the shape 3 case shows for all of them.
struct Scene {
    math::Matrix parent;
    prim::quad::Primitive target;
    Collision::State state{};
    res::Collision node;
    Vector modifierOffset{0, 0, 0, 1};

    Scene(std::int32_t shape, Vector position, Vector previous, Vector velocity)
    {
        node.shape = shape;
        node.planeAxis = 2;  // +y
        node.restitution = Vector{1, 1, 1, 0};
        // State fields come from the node here; cases that need another shape position, size or
        // radius overwrite them afterwards.
        InitState_Collision(node, state);
        target.position = position;
        target.previousWorldPosition = previous;
        target.velocity = velocity;
    }
    void Apply()
    {
        Collision::ApplyPlane(parent, modifierOffset, state, node, target);
        Collision::ApplySphere(parent, modifierOffset, state, node, target);
        Collision::ApplyBox(parent, modifierOffset, state, node, target);
    }
};

TEST(CollisionTest, ResponsesOfTheThreeShapes)
{
    // offset, velocityAfter and modifierOffset are the state's stored offset, the target's
    // velocity and the scene's modifier offset expected after one Apply.
    struct Case {
        const char* name;
        std::int32_t shape;
        Vector position, previous, velocity;
        Vector restitution;
        Vector shapePosition, shapeSize;
        float radius;
        Vector offset, velocityAfter, modifierOffset;
    };
    // First case: previous y 1 and position y -1 straddle the plane y = 0, so the point mirrors to
    // y 1, an offset of 2, and velocity (1, -2) reflects to (1, 2); restitution 0 on y zeroes that
    // component instead. A previous position at the origin counts as no recorded step.
    const Case cases[] = {
        {"plane crossing mirrors and reflects", 0, {0, -1, 0, 1}, {0, 1, 0, 1}, {1, -2, 0}, {1, 1, 1}, {0, 0, 0, 1},
         {}, 0, {0, 2, 0}, {1, 2, 0}, {0, 2, 0}},
        {"plane crossing, restitution 0 on y", 0, {0, -1, 0, 1}, {0, 1, 0, 1}, {1, -2, 0}, {1, 0, 1}, {0, 0, 0, 1},
         {}, 0, {0, 2, 0}, {1, 0, 0}, {0, 2, 0}},
        {"plane: the first step never collides", 0, {0, -1, 0, 1}, {0, 0, 0, 1}, {1, -2, 0}, {1, 1, 1}, {0, 0, 0, 1},
         {}, 0, {0, 0, 0}, {1, -2, 0}, {0, 0, 0}},
        {"plane: at rest in the band reflects", 0, {0, 0.1f, 0, 1}, {0, 0.1f, 0, 1}, {0, -1, 0}, {1, 1, 1},
         {0, 0, 0, 1}, {}, 0.5f, {0, 0, 0}, {0, 1, 0}, {0, 0, 0}},
        {"sphere: just outside is pushed away from the centre", 1, {12.3f, 0, 0, 1}, {12.4f, 0, 0, 1}, {-1, 0, 0},
         {1, 1, 1}, {10, 0, 0, 1}, {2, 0, 0, 0}, 0.5f, {0.4f, 0, 0}, {1, 0, 0}, {0.4f, 0, 0}},
        {"sphere: a segment hit changes only the velocity", 1, {5, 0, 0, 1}, {-5, 0, 0, 1}, {1, 0, 0}, {1, 1, 1},
         {0, 0, 0, 1}, {2, 0, 0, 0}, 0, {0, 0, 0}, {-1, 0, 0}, {0, 0, 0}},
        {"sphere: the first step never collides", 1, {1, 0, 0, 1}, {0, 0, 0, 1}, {1, 0, 0}, {1, 1, 1}, {0, 0, 0, 1},
         {2, 0, 0, 0}, 0, {0, 0, 0}, {1, 0, 0}, {0, 0, 0}},
        {"box: min face sets the offset back onto the face", 2, {-0.5f, 0, 0, 1}, {-3, 0, 0, 1}, {1, 0, 0}, {1, 1, 1},
         {0, 0, 0, 1}, {1, 1, 1, 0}, 0, {-0.5f, 0, 0}, {-1, 0, 0}, {-0.5f, 0, 0}},
        {"box: max face from above", 2, {0, 0.5f, 0, 1}, {0, 3, 0, 1}, {0, -2, 0}, {1, 1, 1}, {0, 0, 0, 1},
         {1, 1, 1, 0}, 0, {0, 0.5f, 0}, {0, 2, 0}, {0, 0.5f, 0}},
        {"shape 3 does nothing", 3, {0, -1, 0, 1}, {0, 1, 0, 1}, {1, -2, 0}, {1, 1, 1}, {0, 0, 0, 1}, {1, 1, 1, 0}, 0,
         {0, 0, 0}, {1, -2, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        Scene scene(c.shape, c.position, c.previous, c.velocity);
        scene.node.restitution = c.restitution;
        // The state overrides follow construction so that InitState_Collision, run there, does not
        // replace them.
        scene.state.position = c.shapePosition;
        scene.state.size = c.shapeSize;
        scene.state.primitiveRadius = c.radius;
        scene.Apply();
        ExpectVector(scene.state.offset, c.offset.x, c.offset.y, c.offset.z, std::string(c.name) + " offset");
        ExpectVector(scene.target.velocity, c.velocityAfter.x, c.velocityAfter.y, c.velocityAfter.z,
                     std::string(c.name) + " velocity");
        ExpectVector(scene.modifierOffset, c.modifierOffset.x, c.modifierOffset.y, c.modifierOffset.z,
                     std::string(c.name) + " modifier offset");
    }
}

// Slanted segments into the box -1..1: where rounding puts the entry point on no bound exactly,
// the box sets its offset to zero and leaves the velocity alone.
TEST(CollisionTest, ABoxEntryOffEveryBoundChangesNothing)
{
    const Vector lo{-1, -1, -1, 1};
    const Vector hi{1, 1, 1, 1};
    int offBound = 0;
    // Forty slanted segments whose coordinates divide by 3 and 7, so entry points rarely land on
    // binary-exact values.
    for (int i = 1; i <= 40; ++i) {
        const Vector S{-3.0f, -2.9f + 0.1f * static_cast<float>(i) / 3.0f, 0.37f, 1};
        const Vector P{-0.3f, 0.1f * static_cast<float>(i) / 7.0f, 0.11f, 1};
        // The box tests the position shifted by its stored offset.
        const Vector stored{0.015625f, 0.015625f, 0.015625f, 1};
        // 1/64 on each axis; the same value is stored as the state's offset below.
        const Vector shifted{P.x + stored.x, P.y + stored.y, P.z + stored.z, 1};
        Vector H;
        // Segments that miss the box say nothing about this case.
        if (!Collision::TestBox(shifted, S, lo, hi, 0.0f, H)) {
            continue;
        }
        // An entry exactly on a face gets the normal face response, so only the off-bound ones are
        // checked.
        if (H.x == lo.x || H.y == lo.y || H.z == lo.z || H.x == hi.x || H.y == hi.y || H.z == hi.z) {
            continue;
        }
        ++offBound;
        // Velocity (1, 2, 3) is arbitrary; it must come back unchanged.
        Scene scene(2, P, S, Vector{1, 2, 3, 1});
        scene.state.position = Vector{0, 0, 0, 1};
        scene.state.size = Vector{1, 1, 1, 0};
        scene.state.offset = stored;
        scene.Apply();
        ExpectVector(scene.state.offset, 0, 0, 0, "offset, case " + std::to_string(i));
        ExpectVector(scene.target.velocity, 1, 2, 3, "velocity, case " + std::to_string(i));
    }
    // Guards against every segment being skipped, which would pass with nothing checked.
    EXPECT_GT(offBound, 0) << "no slanted entry missed the bounds";
}

TEST(CollisionTest, TheOffsetKeepsShiftingAndSlotsShareTheResponses)
{
    // After a crossing the stored offset is added on every later step.
    Scene scene(0, {0, -1, 0, 1}, {0, 1, 0, 1}, {0, -2, 0});
    // The first step crosses the plane y = 0 from y 1 to -1 and stores the offset (0, 2, 0).
    scene.Apply();
    // Cleared so the next check sees only the second step's contribution.
    scene.modifierOffset = Vector{0, 0, 0, 1};
    scene.target.previousWorldPosition = Vector{5, 5, 5, 1};
    scene.target.position = Vector{5, 4, 5, 1};  // far above the plane with the offset
    // No crossing this time, yet the modifier offset gains the stored (0, 2, 0) again.
    scene.Apply();
    ExpectVector(scene.modifierOffset, 0, 2, 0, "second step");
    // Spawn slots go through the same template.
    prim::null::Primitive slot;
    slot.position = Vector{0, -1, 0, 1};
    slot.previousWorldPosition = Vector{0, 1, 0, 1};
    slot.velocity = Vector{0, -2, 0, 0};
    Collision::State state{};
    InitState_Collision(scene.node, state);
    Vector offset{0, 0, 0, 1};
    Collision::ApplyPlane(scene.parent, offset, state, scene.node, slot);
    ExpectVector(slot.velocity, 0, 2, 0, "slot velocity");
}

TEST(CollisionTest, StateInitialisationByShape)
{
    res::Collision node;
    node.shape = 0;
    node.planeAxis = 0;
    node.rotation = Vector{90, 0, 0, 1};
    node.position = Vector{1, 2, 3, 1};
    node.size = Vector{4, 4, 4, 1};
    Collision::State state;
    // All-ones bytes make every float a NaN, so any field that InitState_Collision leaves
    // unwritten fails its check.
    std::memset(static_cast<void*>(&state), 0xFF, sizeof(state));
    InitState_Collision(node, state);
    ExpectVector(state.normal, 0, -1, 0, "+z turned 90 degrees about x");
    EXPECT_EQ(state.normal.w, 1.0f);
    ExpectVector(state.position, 1, 2, 3, "position");
    ExpectVector(state.size, 0, 0, 0, "a plane keeps no size unless asked");
    EXPECT_EQ(state.primitiveRadius, 0.0f);
    ExpectVector(state.offset, 0, 0, 0, "offset");
    // planeUsesSize makes a plane copy the node's size as well.
    node.planeUsesSize = 1;
    InitState_Collision(node, state);
    ExpectVector(state.size, 4, 4, 4, "plane size when asked");
    // Reinitialising the same state as a sphere must clear the plane's normal.
    node.shape = 1;
    InitState_Collision(node, state);
    ExpectVector(state.normal, 0, 0, 0, "no normal for a sphere");
    ExpectVector(state.size, 4, 4, 4, "sphere size");
    // 84 bytes is 21 four-byte floats with no padding.
    static_assert(sizeof(Collision::State) == 84, "plain floats back to back");
}

}  // namespace
}  // namespace pfx::obj::modifier
