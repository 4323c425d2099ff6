#pragma once

// The per-target records of the simulation. Every emitter primitive starts with the same
// head (parent transform references, the life block in 16.16 frames, motion, emission shape
// and the world-position history); the Quad primitive adds its colours, texture-coordinate
// state and corners. A group's slot state has the same life block and motion fields. The
// other kinds use the shared head until their own records are built.

#include <cstdint>

#include "effect/runtime/math/Matrix.h"

namespace pfx::prim {

// The parent transform references and the life block that begin every emitter primitive.
struct Head {
    const math::Matrix* parentMatrix = nullptr;
    const math::Vector* parentScale = nullptr;
    const math::Matrix* birthMatrix = nullptr;
    const math::Vector* birthScale = nullptr;
    std::int32_t life = 0;  // 16.16
    std::int32_t age = 0;  // 16.16
    float remaining = 0.0f;
    float inverseLife = 0.0f;
    std::uint8_t noAgeing = 0;
    std::uint8_t newborn = 0;
};

struct Common : Head {
    math::Vector scale, scaleVelocity, scaleAcceleration;
    math::Vector rotation, angularVelocity, angularAcceleration;  // radians
    math::Vector position, velocity, acceleration;
    math::Vector shapeOffset, shapeDirection;
    math::Vector motionDelta;
    math::Vector previousWorldPosition;
    math::Vector modifierOffset;
    std::int32_t word = 0;
    float depth = 0.0f;
};

struct UvState {
    std::int32_t index = 0;
    float timer = 0.0f;
    float scrollU = 0.0f;
    float scrollV = 0.0f;
    std::uint8_t unused[16] = {};
};

namespace quad {
struct Primitive : Common {
    float alpha = 0.0f;
    math::Vector cornerColour[4];
    UvState uvState[2];
    math::Vector corners[4];
};
}  // namespace quad

namespace particle {
// A Quad primitive with one colour instead of four corners.
struct Primitive : Common {
    float alpha = 0.0f;
    math::Vector colour;
    UvState uvState[2];
};
}  // namespace particle

namespace stripe {
// One point of a ribbon: the Quad's head, a base alpha, one colour per edge and the layers.
struct Primitive : Common {
    float alpha = 0.0f;
    math::Vector edgeColour[2];
    UvState uvState[2];
};
}  // namespace stripe

namespace model {
// One model instance: the Quad's head, one colour and the texture offset it scrolls by.
struct Primitive : Common {
    float alpha = 0.0f;
    math::Vector colour;
    float textureScroll[2] = {};
};
}  // namespace model
namespace simpleparticle {
// A point: one size, one colour, no rotation, corners or texture-coordinate state.
// parentScale's x scales the point size.
struct Primitive : Head {
    float pointSize = 0.0f;  // never below 0 after a step that sets it
    float pointSizeVelocity = 0.0f;
    float pointSizeAcceleration = 0.0f;
    math::Vector position, velocity, acceleration;
    float alpha = 0.0f;
    math::Vector colour;
    math::Vector shapeOffset, shapeDirection;
    math::Vector previousWorldPosition;
    math::Vector modifierOffset;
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
