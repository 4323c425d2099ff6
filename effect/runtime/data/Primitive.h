#pragma once

// The per-target records of the simulation. Every emitter primitive holds the same head
// (parent transform references), the motion channels, emission shape and world-position
// history; each kind adds its colours (and the Quad its texture-coordinate state and corners)
// and orders the pieces so that what its step touches lies together at the front, where the
// step asks for it ahead of use (the head, read by the vertex pass, comes after). The life block of an emitter primitive lives apart, in the emitter's array of Life
// records beside its primitive records (same index): every step ages every primitive, and
// that pass then reads 20 bytes a primitive instead of a record of hundreds. A group's slot
// state keeps its life block inline with its motion fields. Code reads the fields by name
// only, never by offset.

#include <cstdint>

#include "effect/runtime/math/Matrix.h"

namespace pfx::prim {

// The life block of one emitter primitive, kept in the emitter's Life array at the
// primitive's index.
struct Life {
    std::int32_t life = 0;  // 16.16
    std::int32_t age = 0;  // 16.16
    float remaining = 0.0f;
    float inverseLife = 0.0f;
    std::uint8_t noAgeing = 0;
    std::uint8_t newborn = 0;
};

// The parent transform references of every emitter primitive.
struct Head {
    const math::Matrix* parentMatrix = nullptr;
    const math::Vector* parentScale = nullptr;
    const math::Matrix* birthMatrix = nullptr;
    const math::Vector* birthScale = nullptr;
};

// The motion channels and what every emitter primitive keeps besides them, as pieces a kind
// places in its own order: a step reads the life block, the channels it animates and the
// colours, so each kind puts those first and leaves the rest to the end of its record.
struct Translation {
    math::Vector position, velocity, acceleration;
};
struct Orientation {
    math::Vector rotation, angularVelocity, angularAcceleration;  // radians
};
struct Scaling {
    math::Vector scale, scaleVelocity, scaleAcceleration;
};
struct Trail {
    math::Vector modifierOffset;
    math::Vector motionDelta;
    math::Vector previousWorldPosition;
    math::Vector shapeOffset, shapeDirection;
    std::int32_t word = 0;
    float depth = 0.0f;
};

struct Common : Head, Translation, Orientation, Scaling, Trail {};

struct UvState {
    std::int32_t index = 0;
    float timer = 0.0f;
    float scrollU = 0.0f;
    float scrollV = 0.0f;
};

struct Layers {
    UvState uvState[2];
};

namespace quad {
struct Look {
    float alpha = 0.0f;
    math::Vector cornerColour[4];
};
// Whole cache lines: in a pool starting on a line, what a step moving, colouring and timing
// the first layer touches (the first 124 bytes) lies in two lines of every record instead of
// three of most.
struct alignas(64) Primitive : Translation, Look, Layers, Head, Orientation, Scaling, Trail {
    math::Vector corners[4];
};
}  // namespace quad

namespace particle {
// A Quad primitive with one colour instead of four corners.
struct Look {
    float alpha = 0.0f;
    math::Vector colour;
};
struct Primitive : Translation, Orientation, Look, Head, Scaling, Trail, Layers {};
}  // namespace particle

namespace stripe {
// One point of a ribbon: the Quad's head, a base alpha, one colour per edge and the layers.
struct Look {
    float alpha = 0.0f;
    math::Vector edgeColour[2];
};
struct Primitive : Translation, Look, Layers, Head, Orientation, Scaling, Trail {};
}  // namespace stripe

namespace model {
// One model instance: the Quad's head, one colour and the texture offset it scrolls by.
struct Look {
    float alpha = 0.0f;
    math::Vector colour;
    float textureScroll[2] = {};
};
struct Primitive : Translation, Orientation, Scaling, Look, Head, Trail {};
}  // namespace model
namespace simpleparticle {
// A point: one size, one colour, no rotation, corners or texture-coordinate state.
// parentScale's x scales the point size.
struct Look {
    float alpha = 0.0f;
    math::Vector colour;
    float pointSize = 0.0f;  // never below 0 after a step that sets it
    float pointSizeVelocity = 0.0f;
    float pointSizeAcceleration = 0.0f;
};
struct Primitive : Head, Look, Translation {
    math::Vector modifierOffset;
    math::Vector previousWorldPosition;
    math::Vector shapeOffset, shapeDirection;
    std::int32_t word = 0;
    float depth = 0.0f;
};
}  // namespace simpleparticle

namespace massparticle {
// One generation record: the age of a whole GPU particle system and what its draw hands to
// the device side. The birth values below are what the device side reads from record 0.
struct Primitive {
    const math::Matrix* parentMatrix = nullptr;
    const math::Vector* parentScale = nullptr;
    const math::Matrix* birthMatrix = nullptr;
    const math::Vector* birthScale = nullptr;
    std::int32_t life = 0;  // 16.16
    std::int32_t age = 0;  // 16.16
    float remaining = 1.0f;
    float inverseLife = 0.0f;
    std::uint8_t loopGeneration = 0;
    float stepCountFactor = 1.0f;
    float sizeFactor = 1.0f;
    math::Vector offset{0, 0, 0, 1};
    float gravityFactor = 0.0f;
    float gravity[3] = {0, 0, 0};
    math::Vector factors{1, 1, 1, 1};  // y deceleration, z first noise, w second noise factor
    math::Vector colour{1, 1, 1, 1};
    float alpha = 1.0f;
    std::int32_t word = 0;
    std::uint8_t stepped = 0;
    float depth = 0.0f;
    float stepRate = 1.0f;
};
}  // namespace massparticle

namespace null {
// The state of one spawn slot of a group (the root's never ages).
struct Primitive {
    std::int32_t life = 0;
    std::int32_t age = 0;
    float remaining = 0.0f;
    float inverseLife = 0.0f;
    std::uint8_t noAgeing = 0;
    std::uint8_t newborn = 0;
    math::Vector scale, scaleVelocity, scaleAcceleration;
    math::Vector rotation, angularVelocity, angularAcceleration;
    math::Vector position, velocity, acceleration;
    math::Vector shapeOffset, shapeDirection;
    math::Vector colour;
    math::Vector previousWorldPosition;
    math::Vector modifierOffset;
};
}  // namespace null

// The primitive record of an emitter kind whose own record is not built yet.
using Placeholder = Common;

}  // namespace pfx::prim
