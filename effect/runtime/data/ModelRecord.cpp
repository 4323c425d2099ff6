/*
 * Builds a Model view by reading the shared header and appearance through kModelAppearance, then
 * its two scroll speeds and its orientation fields at fixed offsets.
 */
#include "effect/runtime/data/ModelRecord.h"

namespace pfx::res {

Model::Model(const fxsln::Image& image, const fxsln::Image::Record& r)
    : EmitterHeader(image, r), Appearance(image, r, kModelAppearance)
{
    textureScrollSpeed[0] = image.FloatField(r, 732);
    textureScrollSpeed[1] = image.FloatField(r, 736);
    orientationMode = image.Field(r, 748);
    orientationSubMode = image.Field(r, 752);
}

}  // namespace pfx::res
