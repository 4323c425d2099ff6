#pragma once

#include <climits>
#include <cstdint>
#include <utility>
#include <vector>

namespace Host {

// Draws held back so that consecutive draws made in one GL state reach the driver as one call:
// a list that follows on from the last one lengthens it, any other joins a glMultiDraw* call.
// The driver draws them in the same order with the same state, so the pixels do not change.
// Rendering thread only (the thread that has the context current).
//
// A held draw reads the GL state of the moment it was added. Whatever changes that state or the
// contents a held draw reads (uniforms, buffer bytes, textures), and whatever reads or shows what
// it draws (read-back, blits, clears, present, letting go of the context), issues the held draws
// first with Flush. GlStateCache does so for every state it sets; the renderer and the resources
// do so before their own GL calls.
class DrawBatch {
public:
    struct Draw {
        unsigned mode = 0;  // GL primitive
        bool indexed = false;
        unsigned indexType = 0;  // GL_UNSIGNED_SHORT or GL_UNSIGNED_INT
        // The first vertex, or for an indexed draw the byte offset of the first index.
        std::uintptr_t first = 0;
        int count = 0;  // vertices or indices
        int baseVertex = 0;
    };

    // Holds draw behind those held, or issues those first when draw cannot join them (another
    // primitive or index type).
    void Add(const Draw& draw);
    // The last draw added reads buffer up to byte readEnd (UINT_MAX: anywhere).
    void NoteRead(unsigned buffer, unsigned readEnd = UINT_MAX);
    // Bytes of buffer from begin on are about to change: issues the held draws if one reads them.
    void BeforeBufferWrite(unsigned buffer, unsigned begin);
    void Flush();
    bool Empty() const { return counts_.empty(); }

    // Off: every draw is issued at once (for comparisons in tests and benchmarks).
    void SetEnabled(bool enabled);
    // GL draw calls issued so far.
    std::uint64_t IssuedCount() const { return issued_; }

private:
    bool Joins(const Draw& draw) const;
    // Where the last held draw ends: one past its last vertex, or its last index's byte offset.
    std::uintptr_t End() const;

    bool enabled_ = true;
    Draw last_;
    std::vector<int> firsts_;
    std::vector<int> counts_;
    std::vector<const void*> offsets_;
    std::vector<int> baseVertices_;
    std::vector<std::pair<unsigned, unsigned>> reads_;
    std::uint64_t issued_ = 0;
};

}  // namespace Host
