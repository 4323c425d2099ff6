/*
 * Memoizes the library's single-object convex sweep for a flat box with unit corners cast against
 * another such box. Query hands any other shapes or bases straight to the library, and also does
 * so while the memo rests. Otherwise it packs the question into a word key, hashes it to a pair of
 * slots, and on a miss runs the real test through a Recorder and stores what it reported. In both
 * cases the stored answer is then replayed into the caller's callback. A count of hits per window
 * decides when the memo rests.
 */
#include "engine/actor/NarrowMemo.h"

#include <BulletCollision/BroadphaseCollision/btBroadphaseProxy.h>
#include <BulletCollision/CollisionShapes/btBox2dShape.h>

#include <bit>
#include <utility>

namespace Orrery {

namespace {

// Writes down what the narrow test hands its callback, asking with the real callback's state.
class Recorder final : public btCollisionWorld::ConvexResultCallback {
public:
    // Copies the closest fraction and the filter group and mask, so the test behaves as it would
    // with the real callback.
    explicit Recorder(const btCollisionWorld::ConvexResultCallback& real)
    {
        m_closestHitFraction = real.m_closestHitFraction;
        m_collisionFilterGroup = real.m_collisionFilterGroup;
        m_collisionFilterMask = real.m_collisionFilterMask;
    }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override
    {
        // If the test reports more than once, later reports overwrite earlier ones, so only the
        // last is kept and replayed.
        reported = true;
        this->normalInWorldSpace = normalInWorldSpace;
        normal = result.m_hitNormalLocal;
        point = result.m_hitPointLocal;
        fraction = result.m_hitFraction;
        return fraction;
    }

    bool reported = false;
    bool normalInWorldSpace = false;
    btVector3 normal;
    btVector3 point;
    btScalar fraction = 0;
};

// A flat box as actors make them: unit corners, no polyhedral data.
bool Remembered(const btCollisionShape& shape)
{
    if (shape.getShapeType() != BOX_2D_SHAPE_PROXYTYPE)
        return false;
    const auto& box = static_cast<const btBox2dShape&>(shape);
    if (box.getConvexPolyhedron())
        return false;
    const btVector3* corners = box.getVertices();
    // The corners are compared exactly because KeyWriter leaves them out of the key. A box with
    // any other corners would need them in the key to tell it apart.
    return corners[0] == btVector3(-1, -1, 0) && corners[1] == btVector3(1, -1, 0) && corners[2] == btVector3(1, 1, 0) &&
           corners[3] == btVector3(-1, 1, 0);
}

std::uint32_t Word(btScalar value)
{
    // Taking the raw bits makes key equality bit equality, so -0 and 0 are different questions.
    return std::bit_cast<std::uint32_t>(value);
}

class KeyWriter {
public:
    explicit KeyWriter(std::uint32_t* words) : words_(words) {}

    // There is no bound check: the buffer must hold kKeyWords words. That is 7 + 7 words for the
    // two shapes, 1 for the bases, 9 for the three origins and 2 for the penetration and the
    // fraction, 26 in all.
    void Put(std::uint32_t word) { words_[size_++] = word; }
    void Put(btScalar value) { Put(Word(value)); }
    void Put(const btVector3& v)
    {
        Put(v.x());
        Put(v.y());
        Put(v.z());
    }
    // An upright or mirrored basis in three bits (positive zeros off the diagonal, ones of either
    // sign on it); false for any other.
    static bool Flags(const btMatrix3x3& basis, std::uint32_t& flags)
    {
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column) {
                const std::uint32_t word = Word(basis[row][column]);
                if (row == column) {
                    // With the sign bit masked off, the word must be the bit pattern of 1.0f.
                    if ((word & 0x7FFFFFFFu) != 0x3F800000u)
                        return false;
                    // Each diagonal sign is shifted in, row by row. Over the three bases from, to
                    // and at, this gives nine bits. For example, diag(-1,1,1) appends 100.
                    flags = flags << 1 | word >> 31;
                } else if (word != 0) {
                    return false;
                }
            }
        return true;
    }
    // The corners are left out: only boxes made with the unit ones are remembered.
    void Put(const btBox2dShape& shape)
    {
        Put(shape.getImplicitShapeDimensions());
        Put(shape.getMargin());
        Put(shape.getLocalScaling());
    }

private:
    std::uint32_t* words_;
    int size_ = 0;
};

}  // namespace

NarrowMemo::NarrowMemo() = default;
NarrowMemo::~NarrowMemo() = default;

void NarrowMemo::Query(const btConvexShape& cast, const btTransform& from, const btTransform& to,
                       btCollisionObject& object, btCollisionWorld::ConvexResultCallback& callback,
                       btScalar allowedPenetration)
{
    const btCollisionShape* shape = object.getCollisionShape();
    if (!Remembered(cast) || !Remembered(*shape)) {
        // Questions sent straight through here count toward none of the counters or the window.
        btCollisionWorld::objectQuerySingle(&cast, from, to, &object, shape, object.getWorldTransform(), callback,
                                            allowedPenetration);
        return;
    }
    std::uint32_t bases = 0;
    const btTransform& at = object.getWorldTransform();
    if (!KeyWriter::Flags(from.getBasis(), bases) || !KeyWriter::Flags(to.getBasis(), bases) ||
        !KeyWriter::Flags(at.getBasis(), bases)) {
        // A basis that fails part way leaves bases half filled, but it is then never used.
        btCollisionWorld::objectQuerySingle(&cast, from, to, &object, shape, at, callback, allowedPenetration);
        return;
    }
    // Questions asked while resting do not advance the window either. A rest therefore lasts 4096
    // × 7 = 28672 questions.
    if (restLeft_ > 0) {
        --restLeft_;
        ++passed;
        btCollisionWorld::objectQuerySingle(&cast, from, to, &object, shape, at, callback, allowedPenetration);
        return;
    }
    Key key;
    KeyWriter writer(key.data());
    writer.Put(static_cast<const btBox2dShape&>(cast));
    writer.Put(*static_cast<const btBox2dShape*>(shape));
    writer.Put(bases);
    writer.Put(from.getOrigin());
    writer.Put(to.getOrigin());
    writer.Put(at.getOrigin());
    writer.Put(allowedPenetration);
    // The closest fraction so far is part of the key, because it can change what the test reports.
    writer.Put(callback.m_closestHitFraction);

    // These are FNV-1a's 64-bit offset basis and prime, here mixing whole words instead of bytes.
    std::uint64_t hash = 14695981039346656037ull;
    for (const std::uint32_t word : key)
        hash = (hash ^ word) * 1099511628211ull;
    if (!entries_)
        entries_ = std::make_unique<Entry[]>(kEntries);
    // Two slots a question, the latest used first.
    Entry* pair = &entries_[((hash ^ (hash >> 29)) & (kEntries / 2 - 1)) * 2];
    if (pair[0].filled && pair[0].key == key) {
        ++recalled;
        ++windowRecalled_;
    } else if (pair[1].filled && pair[1].key == key) {
        // A hit in the second slot is swapped to the front, so slot 0 always holds the answer used
        // most recently.
        std::swap(pair[0], pair[1]);
        ++recalled;
        ++windowRecalled_;
    } else {
        Recorder recorder(callback);
        btCollisionWorld::objectQuerySingle(&cast, from, to, &object, shape, at, recorder, allowedPenetration);
        // The older answer in slot 1 is dropped, and the previous front answer takes its place.
        pair[1] = pair[0];
        pair[0].key = key;
        pair[0].answer = {recorder.reported,
                          recorder.normalInWorldSpace,
                          {recorder.normal.x(), recorder.normal.y(), recorder.normal.z()},
                          {recorder.point.x(), recorder.point.y(), recorder.point.z()},
                          recorder.fraction};
        pair[0].filled = true;
        ++tested;
    }
    if (++windowAsked_ == kWindow) {
        // Fewer than 512 hits out of 4096 questions starts a rest.
        if (windowRecalled_ < kWindow / 8)
            restLeft_ = kWindow * kRestingWindows;
        windowAsked_ = 0;
        windowRecalled_ = 0;
    }
    const Entry& entry = pair[0];
    const Answer& answer = entry.answer;
    // The real callback is called only here, after a fresh test as well as after a hit. A stored
    // answer with no report delivers nothing.
    if (answer.reported) {
        btVector3 normal(answer.normal[0], answer.normal[1], answer.normal[2]);
        btVector3 point(answer.point[0], answer.point[1], answer.point[2]);
        // No local shape info is passed, because the Recorder does not keep it.
        btCollisionWorld::LocalConvexResult result(&object, nullptr, normal, point, answer.fraction);
        callback.addSingleResult(result, answer.normalInWorldSpace);
    }
}

}  // namespace Orrery
