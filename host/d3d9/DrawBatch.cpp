/*
 * Collects draws into four parallel arrays (first vertices, byte offsets, counts and base
 * vertices), which Flush hands to one glDraw* or glMultiDraw* call before clearing them. last_ is
 * the most recent draw, and its mode, indexedness and index type stand for the whole batch, so Add
 * flushes whenever one of these changes. reads_ records each buffer the held draws read and how
 * far into it. This lets BeforeBufferWrite flush only when a write begins below that end.
 */
#include "host/d3d9/DrawBatch.h"

#include <algorithm>
#include <climits>

#include "host/d3d9/GlHeaders.h"

namespace Host {

namespace {

// Lists only: a strip or fan that follows on would join its last vertex to the next one's first.
bool IsList(unsigned mode) { return mode == GL_TRIANGLES || mode == GL_LINES || mode == GL_POINTS; }

// An index takes 4 bytes for GL_UNSIGNED_INT and 2 for any other type.
std::uintptr_t IndexBytes(unsigned indexType) { return indexType == GL_UNSIGNED_INT ? 4 : 2; }

}  // namespace

bool DrawBatch::Joins(const Draw& draw) const
{
    return !Empty() && draw.mode == last_.mode && draw.indexed == last_.indexed &&
           (!draw.indexed || draw.indexType == last_.indexType);
}

void DrawBatch::Add(const Draw& draw)
{
    if (!Joins(draw)) {
        Flush();
    }
    // A merge needs a list primitive, the same base vertex, a start exactly at the previous end,
    // and a summed count that stays within int. For example, array draws 0..5 and then first 6,
    // count 6 become first 0, count 12. Short indices at offset 0 with count 6 end at byte 12, so
    // a draw at offset 12 joins them.
    if (!Empty() && IsList(draw.mode) && draw.baseVertex == baseVertices_.back() && draw.first == End() &&
        counts_.back() <= INT_MAX - draw.count) {
        counts_.back() += draw.count;
    } else {
        // Indexed draws keep their position in offsets_ and a 0 in firsts_, and array draws do the
        // reverse, so each array holds one entry per held call.
        firsts_.push_back(draw.indexed ? 0 : static_cast<int>(draw.first));
        offsets_.push_back(draw.indexed ? reinterpret_cast<const void*>(draw.first) : nullptr);
        counts_.push_back(draw.count);
        baseVertices_.push_back(draw.baseVertex);
    }
    // last_ is set only after the merge test, because End measures the previous draw through
    // last_. Joins has already matched its indexedness and index type to draw's.
    last_ = draw;
    // With batching off, the draw just held is issued at once, giving one GL call per Add.
    if (!enabled_) {
        Flush();
    }
}

std::uintptr_t DrawBatch::End() const
{
    if (last_.indexed) {
        return reinterpret_cast<std::uintptr_t>(offsets_.back()) +
               static_cast<std::uintptr_t>(counts_.back()) * IndexBytes(last_.indexType);
    }
    return static_cast<std::uintptr_t>(firsts_.back()) + static_cast<std::uintptr_t>(counts_.back());
}

void DrawBatch::NoteRead(unsigned buffer, unsigned readEnd)
{
    if (Empty()) {
        return;
    }
    // Each buffer has one entry, which keeps the furthest end noted; nothing is recorded while no
    // draw is held.
    for (auto& [name, end] : reads_) {
        if (name == buffer) {
            end = std::max(end, readEnd);
            return;
        }
    }
    reads_.emplace_back(buffer, readEnd);
}

void DrawBatch::BeforeBufferWrite(unsigned buffer, unsigned begin)
{
    for (const auto& [name, end] : reads_) {
        // A write that begins at or past the read end leaves the held draws' input unchanged, so
        // they stay held.
        if (name == buffer && begin < end) {
            Flush();
            return;
        }
    }
}

void DrawBatch::Flush()
{
    if (Empty()) {
        return;
    }
    const auto drawCount = static_cast<GLsizei>(counts_.size());
    if (last_.indexed) {
        if (drawCount == 1) {
            glDrawElementsBaseVertex(last_.mode, counts_[0], last_.indexType, offsets_[0], baseVertices_[0]);
        } else {
            glMultiDrawElementsBaseVertex(last_.mode, counts_.data(), last_.indexType, offsets_.data(), drawCount,
                                          baseVertices_.data());
        }
    } else if (drawCount == 1) {
        glDrawArrays(last_.mode, firsts_[0], counts_[0]);
    } else {
        glMultiDrawArrays(last_.mode, firsts_.data(), counts_.data(), drawCount);
    }
    // issued_ counts GL calls, not draws, so a merged or multi-draw batch counts once.
    ++issued_;
    firsts_.clear();
    counts_.clear();
    offsets_.clear();
    baseVertices_.clear();
    reads_.clear();
}

void DrawBatch::SetEnabled(bool enabled)
{
    // Held draws are issued before the switch, so none is left waiting when batching turns off.
    Flush();
    enabled_ = enabled;
}

}  // namespace Host
