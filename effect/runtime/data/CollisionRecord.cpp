/*
 * Copies the collision node's settings out of the image record at fixed byte offsets: integers
 * through Field, vectors through VectorField, and curves as VectorCurve views over the image's
 * keys.
 */
#include "effect/runtime/data/CollisionRecord.h"

#include "effect/runtime/data/RecordFields.h"

namespace pfx::res {

Collision::Collision(const fxsln::Image& image, const fxsln::Image::Record& record)
{
    shape = image.Field(record, 64);
    planeAxis = image.Field(record, 68);
    planeUsesSize = image.Field(record, 72);
    sizeSource = image.Field(record, 80);
    size = VectorField(image, record, 84);
    // Each constant vector is followed 16 bytes later by its curve.
    sizeCurve = VectorCurve(image, record, 100);
    positionSource = image.Field(record, 108);
    position = VectorField(image, record, 112);
    positionCurve = VectorCurve(image, record, 128);
    rotationSource = image.Field(record, 136);
    rotation = VectorField(image, record, 140);
    rotationCurve = VectorCurve(image, record, 156);
    restitution = VectorField(image, record, 164);
}

}  // namespace pfx::res
