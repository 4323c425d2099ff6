/*
 * Builds a Quad record from the image, reading its header and appearance bases first and then
 * fixed byte offsets; the four corner centre and spread pairs are stored 32 bytes apart.
 */
#include "effect/runtime/data/QuadRecord.h"

#include "effect/runtime/data/RecordFields.h"

namespace pfx::res {

Quad::Quad(const fxsln::Image& image, const fxsln::Image::Record& r)
    : EmitterHeader(image, r), Appearance(image, r, kQuadAppearance)
{
    cornerMode = image.Field(r, 972);
    pivot = VectorField(image, r, 976);
    halfWidth = image.FloatField(r, 992);
    halfHeight = image.FloatField(r, 996);
    sizeCurve = VectorCurve(image, r, 1008);
    for (std::uint32_t i = 0; i < 4; ++i) {
        // Corner i's centre starts at 1016 + 32i and its spread 16 bytes later, so corner 3's
        // spread ends at 1144, where the orientation fields begin.
        cornerCentre[i] = VectorField(image, r, 1016 + 32 * i);
        cornerSpread[i] = VectorField(image, r, 1016 + 32 * i + 16);
    }
    orientationMode = image.Field(r, 1144);
    orientationSubMode = image.Field(r, 1148);
}

}  // namespace pfx::res
