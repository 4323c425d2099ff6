// The MassParticle record as the device side reads it. Where no place is fixed by the format's
// other readers, the record keeps the emitter's settings at these offsets:
//   112 maximum particle count, 124 emission shape, 128 velocity-from-noise byte,
//   132 emission model name (S), 156 model scale, 160 coordinate mode,
//   192/208 position initial/variance, 224/240 velocity initial/variance (vec4 each),
//   288/304 colour-size initial/variance (vec4), 320/324 the two size values,
//   336 alpha mode, 340 constant alpha, 344/348 alpha curve (key count, keys D),
//   372 texture address mode, 376 particle texture name (S), 384 filter,
//   388 pattern mode, 392 pattern (0-5), 396 frames per cell, 404/408/412 frame table
//   (loop, count, frames D), 416 goal mode, 420 goal model name (S), 444/448 goal values,
//   452 goal position (x, y, z).

#include <memory>

#include "effect/runtime/data/Curve.h"
#include "effect/runtime/data/QuadRecord.h"
#include "effect/runtime/gpu/GpuParticleState.h"
#include "effect/writers/UvFunctions.h"

namespace pfx {
namespace {

math::Vector VectorField(const fxsln::Image& image, const fxsln::Image::Record& r, std::uint32_t at)
{
    return math::Vector{image.FloatField(r, at), image.FloatField(r, at + 4), image.FloatField(r, at + 8),
                        image.FloatField(r, at + 12)};
}

RampPattern PatternOf(std::int32_t index)
{
    RampPattern pattern;
    if (index < 0 || index >= draw::kUvPatternCount) {
        return pattern;
    }
    const draw::UvPattern& table = *draw::UvPatternTable[index];
    pattern.count = table.cellCount;
    pattern.cellWidth = table.cellWidth;
    pattern.cellHeight = table.cellHeight;
    for (std::int32_t i = 0; i < table.cellCount; ++i) {
        pattern.origins.emplace_back(table.cells[2 * i], table.cells[2 * i + 1]);
    }
    return pattern;
}

}  // namespace

void ReadGpuParticleEmitter(const fxsln::Image& image, const fxsln::Image::Record& r, GpuParticleEmitter& e)
{
    e.startDelay = image.Field(r, 60);
    e.startDelaySpread = image.Field(r, 64);
    e.life = image.Field(r, 68);
    e.lifeSpread = image.Field(r, 72);
    e.slotAlphaMode = image.Field(r, 92);
    e.slotAlphaFactor = image.FloatField(r, 96);
    e.slotColourFactor = image.FloatField(r, 100);
    e.maximumCount = image.Field(r, 112);
    e.emissionDuration = image.Field(r, 116);
    e.loop = image.ByteField(r, 120);
    e.emissionShape = image.Field(r, 124);
    e.velocityFromNoise = image.ByteField(r, 128);
    e.modelName = image.StringField(r, 132);
    e.innerFraction = image.FloatField(r, 140);
    for (int i = 0; i < 3; ++i) {
        e.radius[i] = image.FloatField(r, 144 + 4 * i);
        e.gravity[i] = image.FloatField(r, 256 + 4 * i);
        e.goalRadius[i] = image.FloatField(r, 432 + 4 * i);
    }
    e.modelScale = image.FloatField(r, 156);
    e.coordinateMode = image.Field(r, 160);
    e.azimuth[0] = image.FloatField(r, 176);
    e.azimuth[1] = image.FloatField(r, 180);
    e.polar[0] = image.FloatField(r, 184);
    e.polar[1] = image.FloatField(r, 188);
    e.positionInitial = VectorField(image, r, 192);
    e.positionVariance = VectorField(image, r, 208);
    e.velocityInitial = VectorField(image, r, 224);
    e.velocityVariance = VectorField(image, r, 240);
    e.deceleration = image.FloatField(r, 272);
    e.noise276 = image.FloatField(r, 276);
    e.noise280 = image.FloatField(r, 280);
    e.noise284 = image.FloatField(r, 284);
    e.colourInitial = VectorField(image, r, 288);
    e.colourVariance = VectorField(image, r, 304);
    e.size[0] = image.FloatField(r, 320);
    e.size[1] = image.FloatField(r, 324);
    e.randomSize = image.ByteField(r, 328);
    e.blendMode = image.Field(r, 332);
    e.alphaMode = image.Field(r, 336);
    e.constantAlpha = image.FloatField(r, 340);
    // The curve reads the image in place; the image outlives every instance made from it.
    auto curve = std::make_shared<res::FloatCurve>(image, r, 344);
    e.alphaCurve = [curve](float t) { return curve->Evaluate(t); };
    e.alphaTest = image.ByteField(r, 352);
    e.alphaTestMode = image.Field(r, 356);
    e.alphaReference = image.FloatField(r, 360);
    e.depthWrite = image.ByteField(r, 364);
    e.depthMode = image.Field(r, 368);
    e.addressMode = image.Field(r, 372);
    e.textureName = image.StringField(r, 376);
    e.filter = image.Field(r, 384);
    e.patternMode = image.Field(r, 388);
    e.pattern = PatternOf(image.Field(r, 392));
    e.framesPerCell = image.Field(r, 396);
    const res::UvFrameTable frames(image, r, 404);
    e.framesLoop = frames.loop != 0;
    e.frames.clear();
    for (std::int32_t i = 0; i < frames.count; ++i) {
        const res::UvFrame f = frames.GetOrDefault(i);
        e.frames.push_back(RampFrame{RampRect{f.u, f.v, f.width, f.height}, f.duration});
    }
    e.goalMode = image.Field(r, 416);
    e.goalModelName = image.StringField(r, 420);
    e.goalInnerFraction = image.FloatField(r, 428);
    e.goalValues[0] = image.FloatField(r, 444);
    e.goalValues[1] = image.FloatField(r, 448);
    e.goalPosition = math::Vector{image.FloatField(r, 452), image.FloatField(r, 456), image.FloatField(r, 460), 1.0f};
    e.goalAzimuth[0] = image.FloatField(r, 464);
    e.goalAzimuth[1] = image.FloatField(r, 468);
    e.goalPolar[0] = image.FloatField(r, 472);
    e.goalPolar[1] = image.FloatField(r, 476);
}

}  // namespace pfx
