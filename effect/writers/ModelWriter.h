#pragma once

// The Model emitter's draw: ten writers (orientation mode 0-4, straight or premultiplied alpha)
// that write one 92-byte instance record per listed primitive (world matrix, colour, texture
// offset, animation time), and the dispatcher that picks one per generator slice and
// afterwards records world positions and movements for the movement-aligned modes 3 and 4 and
// when the node has a collision child.

#include <cstdint>

#include "effect/runtime/data/ModelRecord.h"
#include "effect/runtime/data/Primitive.h"
#include "effect/writers/QuadWriter.h"

namespace pfx {
class DrawInfo;
}

namespace pfx::draw {

// What the Model draw reads per instance: 23 floats, records back to back.
struct ModelInstance {
    float world[16];  // row-vector convention, row 3 the position
    float color[4];
    float uvOffset[2];
    float time;  // the age in frames
};
static_assert(sizeof(ModelInstance) == 92, "the Model draw steps 92 bytes a record");

namespace Model {

// lives: the primitives' life blocks (same index), for the time.
using Writer = void (*)(const prim::model::Primitive* prims, const prim::Life* lives, const std::int32_t* liveIndices,
                        std::int32_t liveCount, const DrawInfo& drawInfo, const QuadDrawParams& params,
                        const res::Model& res, ModelInstance* out);

#define VIREO_MODEL_WRITER_DECLARATION(MODE, FAMILY)                                                                 \
    void WriteVertices_Mode##MODE##_##FAMILY(const prim::model::Primitive*, const prim::Life*, const std::int32_t*,   \
                                             std::int32_t, const DrawInfo&, const QuadDrawParams&, const res::Model&,  \
                                             ModelInstance*);
VIREO_MODEL_WRITER_DECLARATION(0, Straight)
VIREO_MODEL_WRITER_DECLARATION(1, Straight)
VIREO_MODEL_WRITER_DECLARATION(2, Straight)
VIREO_MODEL_WRITER_DECLARATION(3, Straight)
VIREO_MODEL_WRITER_DECLARATION(4, Straight)
VIREO_MODEL_WRITER_DECLARATION(0, Premultiplied)
VIREO_MODEL_WRITER_DECLARATION(1, Premultiplied)
VIREO_MODEL_WRITER_DECLARATION(2, Premultiplied)
VIREO_MODEL_WRITER_DECLARATION(3, Premultiplied)
VIREO_MODEL_WRITER_DECLARATION(4, Premultiplied)
#undef VIREO_MODEL_WRITER_DECLARATION

// The writer of (orientation mode, premultiplied flag); null outside modes 0-4.
Writer WriterFor(std::int32_t orientationMode, std::uint8_t premultiplied);

// Collapsed records at each primitive's world position (world rows 0-2 zero), coloured and
// timed as usual: what a mode without a writer puts in its reserved space.
void WriteCollapsed(const prim::model::Primitive* prims, const prim::Life* lives, const std::int32_t* liveIndices,
                    std::int32_t liveCount, const QuadDrawParams& params, const res::Model& res,
                    std::uint8_t premultiplied, ModelInstance* out);

// Writes one slice of `count` records at out (through the chosen writer, or collapsed records
// for a mode outside 0-4), then records world positions for modes 3 and 4 and when the node
// has a collision child.
void WriteVertices(const QuadDrawParams& params, ModelInstance* out, const std::int32_t* liveSlice,
                   prim::model::Primitive* prims, const prim::Life* lives, std::int32_t count, const DrawInfo& pass,
                   const res::Model& res, std::uint8_t premultiplied);

}  // namespace Model
}  // namespace pfx::draw
