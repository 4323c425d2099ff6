#pragma once

#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>

#include <array>
#include <cstdint>
#include <memory>

namespace Orrery {

// Remembers the library's narrow test of a flat box swept against a flat box
// (btCollisionWorld::objectQuerySingle). Its answer depends only on the two shapes (size, margin,
// scaling), the three transforms, the allowed penetration and the callback's closest fraction so
// far (and the library's own tolerances, which nothing changes); walkers meeting each other over
// and over ask the same questions. An answer is taken only for the same bits of all of these, so
// results are the library's own. Kept: boxes made with unit corners and no polyhedral data, at
// upright or mirrored bases; anything else is tested afresh. Each question has two slots, and a
// new answer takes the place of the one used longer ago; the slots (about 4.5 MB) are made at
// the first question. Where questions never come back (bodies pushed out of boxes they started
// in), keeping answers only costs: a memo that answered fewer than one question in eight of the
// last window from its slots lets the next seven windows through to the library untouched, then
// looks again. Owned by a collision world; its thread (the game thread).
class NarrowMemo {
public:
    NarrowMemo();
    ~NarrowMemo();
    NarrowMemo(const NarrowMemo&) = delete;
    NarrowMemo& operator=(const NarrowMemo&) = delete;

    // As btCollisionWorld::objectQuerySingle(&cast, from, to, &object, object's shape, object's
    // transform, callback, allowedPenetration).
    void Query(const btConvexShape& cast, const btTransform& from, const btTransform& to, btCollisionObject& object,
               btCollisionWorld::ConvexResultCallback& callback, btScalar allowedPenetration);

    // Answers taken from the memo, tested afresh and kept, and let through while it rests, since
    // it was made (for measuring).
    std::uint64_t recalled = 0;
    std::uint64_t tested = 0;
    std::uint64_t passed = 0;

    // Questions a window, and windows a memo that answers too few of them rests for.
    static constexpr std::uint32_t kWindow = 4096;
    static constexpr std::uint32_t kRestingWindows = 7;

private:
    static constexpr int kShapeWords = 7;
    static constexpr int kKeyWords = 2 * kShapeWords + 1 + 3 * 3 + 2;
    using Key = std::array<std::uint32_t, kKeyWords>;

    struct Answer {
        bool reported = false;
        bool normalInWorldSpace = false;
        btScalar normal[3];
        btScalar point[3];
        btScalar fraction;
    };

    struct Entry {
        Key key;
        Answer answer;
        bool filled = false;
    };

    static constexpr std::size_t kEntries = 32768;  // a power of two, in pairs
    std::unique_ptr<Entry[]> entries_;
    std::uint32_t windowAsked_ = 0;
    std::uint32_t windowRecalled_ = 0;
    std::uint32_t restLeft_ = 0;
};

}  // namespace Orrery
