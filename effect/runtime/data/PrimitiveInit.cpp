/*
 * Reads an emitter's or group's record once into TransformFields, then fills each new target's
 * life block, scale, rotation, emission-shape sample and starting position from a Random
 * generator. The order of draws is the contract. InitializeLife draws the life and then the start
 * delay. InitializeTransform draws scale, then rotation, then calls InitializeTranslation, which
 * samples the shape through DrawShape before the position channel. Moving or skipping any draw
 * therefore changes every value after it. The templates are defined here and explicitly
 * instantiated at the end for each primitive type that uses them.
 */
#include "effect/runtime/data/PrimitiveInit.h"

#include <algorithm>
#include <cmath>

#include "effect/runtime/Environment.h"
#include "effect/runtime/HandleBase.h"
#include "effect/runtime/HashInterface.h"
#include "effect/runtime/data/GeneratorRecord.h"
#include "effect/runtime/data/MeshSurface.h"
#include "effect/runtime/data/Primitive.h"
#include "effect/runtime/data/Random.h"
#include "effect/runtime/data/RecordFields.h"
#include "effect/runtime/math/Convert.h"
#include "effect/runtime/math/Extended.h"
#include "effect/runtime/math/Matrix.h"

namespace pfx::prim {
namespace {

using math::Vector;

// The centre sits at field, the spread 16 bytes on and the curve 32 bytes on. So position at 256
// reads 256, 272 and 288, and the next animated vector starts 40 bytes later (velocity at 296).
AnimatedVector ReadAnimated(const fxsln::Image& image, const fxsln::Image::Record& record, std::uint32_t field)
{
    return AnimatedVector{res::VectorField(image, record, field), res::VectorField(image, record, field + 16),
                          res::VectorCurve(image, record, field + 32)};
}

// Narrows the generator's unit draw to float; each call is one NextUnit draw.
float Unit(Random& random) { return static_cast<float>(random.NextUnit()); }

}  // namespace

void DrawShape(const ShapeFields& f, Random& random, Vector& offset, Vector& direction)
{
    // Mode 0 and unknown modes draw nothing and keep these defaults.
    offset = Vector{0, 0, 0, 1};
    direction = Vector{1, 1, 1, 1};
    // The shape's rotation turns the box, ellipsoid and cylinder only; a point (the usual
    // shape) and a model surface skip its sines and cosines.
    const auto rotation = [&f] {
        math::Matrix R;
        math::Matrix::RotateEulerXYZ(f.rotation, R);
        return R;
    };
    const float inner = f.innerRatio;
    switch (f.mode) {
    case 1: {
        const math::Matrix R = rotation();
        random.Step();
        // One of the three axes is chosen from the generator's w after a step. That axis is pushed
        // out to the shell, while the other two stay anywhere across the box.
        const std::uint32_t axis = random.w % 3u;
        const double u = random.NextUnit();
        // m is spread over about ±(1 - inner) and then moved away from 0 by inner, so |m| lies
        // between inner and about 1 with its sign kept. For example, inner 0.5 and u 0.75 give
        // 0.25, then 0.75. A value of exactly 0 becomes -inner.
        float m = static_cast<float>((2.0 * u - 1.0) * static_cast<double>(1.000001f - inner));
        m = m > 0.0f ? m + inner : m - inner;
        Vector o;
        random.SymmetricVector(o, f.size);
        const float size[3] = {f.size.x, f.size.y, f.size.z};
        float* component[3] = {&o.x, &o.y, &o.z};
        *component[axis] = m * size[axis];
        Vector d{0, 0, 0, o.w};
        // The direction keeps only the offset component of largest magnitude, so it points along
        // that axis; ties go to x, then y.
        const float ax = std::fabs(o.x), ay = std::fabs(o.y), az = std::fabs(o.z);
        if (ax >= ay && ax >= az) {
            d.x = o.x;
        } else if (ay >= az) {
            d.y = o.y;
        } else {
            d.z = o.z;
        }
        // Both direction and offset turn by the shape's rotation, and the direction is normalised
        // after rotating.
        direction = math::TransformRow(d, R);
        math::Normalize3(direction);
        offset = math::TransformRow(o, R);
        break;
    }
    case 2: {
        const math::Matrix R = rotation();
        // The radius fraction is a uniform value in [inner, 1] raised to about one third, which
        // spreads points through the volume instead of bunching them at the centre. Inner 0 and a
        // draw of 0.125 give 0.5.
        const float q = static_cast<float>(
            std::pow(static_cast<double>(inner + Unit(random) * (1.0f - inner)), static_cast<double>(0.33333334f)));
        Vector o{q * f.size.x, q * f.size.y, q * f.size.z, 1.0f};
        const float lonLo = std::min(f.angleA[0], f.angleA[1]);
        const float lonHi = std::max(f.angleA[0], f.angleA[1]);
        // Longitude lies between the two angleA bounds, given in either order, converted from
        // degrees.
        const float lon = (lonLo + Unit(random) * (lonHi - lonLo)) * math::kDegToRad;
        // An upper latitude bound above 180 is halved before use.
        const float b = f.angleB[1] > 180.0f ? f.angleB[1] * 0.5f : f.angleB[1];
        const float latLo = std::min(f.angleB[0], b);
        const float latHi = std::max(f.angleB[0], b);
        // Latitude maps to height y from 1 down to -1: 0 gives 1, 90 gives 0 and 180 gives -1. r
        // is the matching ring radius, held at 0 if rounding makes 1 - y * y negative.
        const float y = 1.0f - 2.0f * (latLo + Unit(random) * (latHi - latLo)) * 0.0055555557f;
        const float r = math::extended::Sqrt(std::max(1.0f - y * y, 0.0f));
        o.x = math::extended::Sin(lon) * r * o.x;
        o.y = y * o.y;
        o.z = math::extended::Cos(lon) * r * o.z;
        offset = math::TransformRow(o, R);
        // The outward direction is the rotated offset itself, normalised.
        direction = offset;
        math::Normalize3(direction);
        break;
    }
    case 3: {
        const math::Matrix R = rotation();
        // The radial fraction is uniform in [inner, 1] with no root taken, and the height is
        // uniform over size.y, centred on 0.
        const float q = inner + Unit(random) * (1.0f - inner);
        Vector o{q * f.size.x, 0.0f, q * f.size.z, 1.0f};
        o.y = f.size.y * (Unit(random) - 0.5f);
        const float a0 = f.angleA[0] * math::kDegToRad;
        const float a1 = f.angleA[1] * math::kDegToRad;
        const float lo = std::min(a0, a1), hi = std::max(a0, a1);
        const float angle = lo + Unit(random) * (hi - lo);
        o.x = math::extended::Cos(angle) * o.x;
        o.z = math::extended::Sin(angle) * o.z;
        // The height is dropped before rotating, so the direction points straight away from the
        // cylinder's axis.
        direction = math::TransformRow(Vector{o.x, 0.0f, o.z, 1.0f}, R);
        math::Normalize3(direction);
        offset = math::TransformRow(o, R);
        break;
    }
    case 4: {
        // An empty name or a missing model table skips the lookup.
        HashInterface* models = Environment::Get().modelNames;
        const auto* model =
            models && !f.modelName.empty()
                ? reinterpret_cast<const pfx::model::HandleBase*>(models->Find(f.modelName, 0))
                : nullptr;
        pfx::model::MeshSurface surface;
        // The sampled offset is scaled by modelScale only when the model, its mesh data and the
        // sample all succeed. The direction stays unscaled, and this shape gets no rotation.
        if (model && model->GetMeshData(surface) && random.PointOnMesh(surface, offset, direction)) {
            offset.x *= f.modelScale.x;
            offset.y *= f.modelScale.y;
            offset.z *= f.modelScale.z;
        }
        break;
    }
    default: break;
    }
}

TransformFields::TransformFields(const fxsln::Image& source, const fxsln::Image::Record& r, std::int32_t delta,
                                 std::int32_t scaleDelta, bool hasUniformByte)
    : image(&source)
{
    // at() shifts a Quad-layout offset by delta, and scaleAt() shifts by scaleDelta. A group's
    // delta of -20 reads the shape mode at 148 instead of 168.
    const auto at = [delta](std::uint32_t quadOffset) { return static_cast<std::uint32_t>(static_cast<std::int32_t>(quadOffset) + delta); };
    const auto scaleAt = [scaleDelta](std::uint32_t quadOffset) {
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(quadOffset) + scaleDelta);
    };
    const fxsln::Image& i = source;
    flags = i.Field(r, 12);
    // Life and start delay sit where the record kind's generator offsets say, untouched by either
    // delta.
    const res::GeneratorOffsets& generator = res::GeneratorOffsetsOf(r.kind);
    const std::uint32_t lifeAt = generator.life;
    const std::uint32_t delayAt = generator.startDelay;
    life = i.Field(r, lifeAt);
    lifeSpread = i.Field(r, lifeAt + 4);
    startDelay = i.Field(r, delayAt);
    startDelaySpread = i.Field(r, delayAt + 4);
    shape.mode = i.Field(r, at(168));
    alongShapeDirection = i.ByteField(r, at(173)) != 0;
    shape.modelName = i.StringField(r, at(180));
    shape.innerRatio = i.FloatField(r, at(184));
    shape.size = res::VectorField(i, r, at(188));
    shape.rotation = res::VectorField(i, r, at(204));
    shape.modelScale = res::VectorField(i, r, at(220));
    shape.angleA[0] = i.FloatField(r, at(236));
    shape.angleA[1] = i.FloatField(r, at(240));
    shape.angleB[0] = i.FloatField(r, at(244));
    shape.angleB[1] = i.FloatField(r, at(248));
    positionMode = i.Field(r, at(252));
    position = ReadAnimated(i, r, at(256));
    velocity = ReadAnimated(i, r, at(296));
    acceleration = res::VectorField(i, r, at(336));
    accelerationSpread = res::VectorField(i, r, at(352));
    rotationMode = i.Field(r, at(368));
    rotation = ReadAnimated(i, r, at(372));
    angularVelocity = ReadAnimated(i, r, at(412));
    angularAcceleration = res::VectorField(i, r, at(452));
    angularAccelerationSpread = res::VectorField(i, r, at(468));
    scaleMode = i.Field(r, at(484));
    // Without the uniform byte, the scale is never uniform, whatever lies at that offset.
    uniformScale = hasUniformByte && i.ByteField(r, at(488)) != 0;
    scale = ReadAnimated(i, r, scaleAt(492));
    scaleVelocity = ReadAnimated(i, r, scaleAt(532));
    scaleAcceleration = res::VectorField(i, r, scaleAt(572));
    scaleAccelerationSpread = res::VectorField(i, r, scaleAt(588));
}

template <class L>
void InitializeLife(L& p, const TransformFields& f, Random& random)
{
    // Only bit 0 of the flags marks a block that never ages.
    p.noAgeing = static_cast<std::uint8_t>(f.flags & 1);
    // 30 frames give a life of 30 * 65536 = 1966080 and an inverseLife of 1/30. At a 65536 time
    // step and rate 1, remaining falls from 1 to 0 over 30 live steps.
    const std::int32_t frames = random.RandomInt(f.life, f.lifeSpread);
    p.life = math::WrapMul(std::max(frames, 0), 65536);
    p.age = 0;
    // The start-delay draw's value is discarded, but the draw still advances random and so keeps
    // every later draw in place.
    random.RandomInt(f.startDelay, f.startDelaySpread);
    p.newborn = 1;
    p.remaining = 1.0f;
    p.inverseLife = 1.0f / (static_cast<float>(p.life) * (1.0f / 65536.0f));
}

template <class P>
void InitializeTransform(P& p, const TransformFields& f, Random& random, std::uint32_t target)
{
    const auto draw = [&random, &f](Vector& out, const Vector& centre, const Vector& spread) {
        random.RangeVector(out, centre, spread, f.uniformScale);
    };
    // Modes 0 and 1 draw from centre and spread, equal on all axes when uniformScale is set. Mode
    // 2 reads the scale curve at age 0. Mode 3 takes the velocity from its curve and then draws
    // the scale. Other modes leave the scale untouched.
    switch (f.scaleMode) {
    case 0: draw(p.scale, f.scale.centre, f.scale.spread); break;
    case 1:
        draw(p.scale, f.scale.centre, f.scale.spread);
        draw(p.scaleVelocity, f.scaleVelocity.centre, f.scaleVelocity.spread);
        draw(p.scaleAcceleration, f.scaleAcceleration, f.scaleAccelerationSpread);
        break;
    case 2: p.scale = motion::ScaleFromCurve(f, target, 0.0f); break;
    case 3:
        p.scaleVelocity = f.scaleVelocity.curve.EvaluateRandomised(target, 0.0f, f.scaleVelocity.spread);
        draw(p.scale, f.scale.centre, f.scale.spread);
        break;
    default: break;
    }
    // Mode 2 is left out because ScaleFromCurve already holds it at 0 or above.
    if (f.scaleMode == 0 || f.scaleMode == 1 || f.scaleMode == 3) {
        math::ClampNonNegative3(p.scale);
    }

    // Rotation values arrive in degrees and are stored in radians; mode 3's angular velocity is
    // stored exactly as the curve gives it.
    switch (f.rotationMode) {
    case 0:
        random.UniformVector(p.rotation, f.rotation.centre, f.rotation.spread);
        p.rotation = math::DegToRad3(p.rotation);
        break;
    case 1:
        random.UniformVector(p.rotation, f.rotation.centre, f.rotation.spread);
        p.rotation = math::DegToRad3(p.rotation);
        random.UniformVector(p.angularVelocity, f.angularVelocity.centre, f.angularVelocity.spread);
        p.angularVelocity = math::DegToRad3(p.angularVelocity);
        random.UniformVector(p.angularAcceleration, f.angularAcceleration, f.angularAccelerationSpread);
        p.angularAcceleration = math::DegToRad3(p.angularAcceleration);
        break;
    case 2: p.rotation = math::DegToRad3(f.rotation.curve.EvaluateRandomised(target, 0.0f, f.rotation.spread)); break;
    case 3:
        p.angularVelocity = f.angularVelocity.curve.EvaluateRandomised(target, 0.0f, f.angularVelocity.spread);
        random.UniformVector(p.rotation, f.rotation.centre, f.rotation.spread);
        p.rotation = math::DegToRad3(p.rotation);
        break;
    default: break;
    }

    // Shape and position come last, after every scale and rotation draw.
    InitializeTranslation(p, f, random, target);
}

template <class P>
void InitializeTranslation(P& p, const TransformFields& f, Random& random, std::uint32_t target)
{
    // The shape is drawn before the mode check, so it is drawn even when the position mode is
    // unknown.
    DrawShape(f.shape, random, p.shapeOffset, p.shapeDirection);

    if (f.positionMode < 0 || f.positionMode > 3) {
        return;
    }
    switch (f.positionMode) {
    case 0: random.UniformVector(p.position, f.position.centre, f.position.spread); break;
    case 1: {
        random.UniformVector(p.position, f.position.centre, f.position.spread);
        Vector velocityCentre = f.velocity.centre;
        Vector accelerationCentre = f.acceleration;
        // alongShapeDirection multiplies the velocity and acceleration centres per component by
        // the shape direction, but leaves their spreads alone. A centre of (0, 5, 0) stays (0, 5,
        // 0) with direction (0, 1, 0) and becomes zero with (1, 0, 0).
        if (f.alongShapeDirection) {
            math::Mul3InPlace(velocityCentre, p.shapeDirection);
            math::Mul3InPlace(accelerationCentre, p.shapeDirection);
        }
        random.UniformVector(p.velocity, velocityCentre, f.velocity.spread);
        random.UniformVector(p.acceleration, accelerationCentre, f.accelerationSpread);
        break;
    }
    case 2: p.position = f.position.curve.EvaluateRandomised(target, 0.0f, f.position.spread); break;
    case 3:
        p.velocity = f.velocity.curve.EvaluateRandomised(target, 0.0f, f.velocity.spread);
        random.UniformVector(p.position, f.position.centre, f.position.spread);
        break;
    default: break;
    }
    // Every known mode, the curve mode included, ends by adding the shape offset to the position;
    // w is left alone.
    p.position.x += p.shapeOffset.x;
    p.position.y += p.shapeOffset.y;
    p.position.z += p.shapeOffset.z;
}

// Only these types can use the templates, since their bodies live in this file. InitializeLife
// covers the separate Life array and the group slot, and SimpleParticle, which has no scale or
// rotation, takes InitializeTranslation alone.
template void InitializeLife<Life>(Life&, const TransformFields&, Random&);
template void InitializeLife<null::Primitive>(null::Primitive&, const TransformFields&, Random&);
template void InitializeTransform<Common>(Common&, const TransformFields&, Random&, std::uint32_t);
template void InitializeTransform<quad::Primitive>(quad::Primitive&, const TransformFields&, Random&, std::uint32_t);
template void InitializeTransform<null::Primitive>(null::Primitive&, const TransformFields&, Random&, std::uint32_t);
template void InitializeTranslation<simpleparticle::Primitive>(simpleparticle::Primitive&, const TransformFields&, Random&,
                                                               std::uint32_t);
template void InitializeTransform<particle::Primitive>(particle::Primitive&, const TransformFields&, Random&, std::uint32_t);
template void InitializeTransform<stripe::Primitive>(stripe::Primitive&, const TransformFields&, Random&, std::uint32_t);
template void InitializeTransform<model::Primitive>(model::Primitive&, const TransformFields&, Random&, std::uint32_t);

}  // namespace pfx::prim
