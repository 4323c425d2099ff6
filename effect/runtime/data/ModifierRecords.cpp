/*
 * Each constructor fills one modifier's fields from its record at fixed offsets. A source selector
 * is paired with a constant and a curve read from the words after it. The enabled byte sits at 44
 * for Acceleration and Damping but at 45 for the other kinds. Each struct's offsets are
 * independent of the others', so changing one layout touches only its constructor. Vectors and
 * curves go through the shared VectorField, VectorCurve and FloatCurve readers.
 */
#include "effect/runtime/data/ModifierRecords.h"

#include "effect/runtime/data/RecordFields.h"

namespace pfx::res {

Acceleration::Acceleration(const fxsln::Image& image, const fxsln::Image::Record& record)
{
    // Each source field precedes the constant and curve it chooses between, here the acceleration
    // and then the direction.
    enabled = image.ByteField(record, 44);
    accelerationSource = image.Field(record, 60);
    acceleration = image.FloatField(record, 64);
    accelerationCurve = FloatCurve(image, record, 68);
    directionSource = image.Field(record, 76);
    direction = VectorField(image, record, 80);
    directionCurve = VectorCurve(image, record, 96);
}

ForceField::ForceField(const fxsln::Image& image, const fxsln::Image::Record& record)
{
    enabled = image.ByteField(record, 45);
    centreSource = image.Field(record, 64);
    // A vector takes 16 bytes and its curve 8, so centre at 68 puts its curve at 84 and the next
    // source at 92.
    centre = VectorField(image, record, 68);
    centreCurve = VectorCurve(image, record, 84);
    strengthSource = image.Field(record, 92);
    divideBySize = image.ByteField(record, 96);
    strength = image.FloatField(record, 100);
    strengthCurve = FloatCurve(image, record, 104);
    regionSource = image.Field(record, 112);
    halfExtent = VectorField(image, record, 116);
    halfExtentCurve = VectorCurve(image, record, 132);
    directionSource = image.Field(record, 140);
    direction = VectorField(image, record, 144);
    // The direction curve sits 32 bytes after the direction, not 16 as for the centre and half
    // extent.
    directionCurve = VectorCurve(image, record, 176);
    strengthRange = image.FloatField(record, 184);
}

Vortex::Vortex(const fxsln::Image& image, const fxsln::Image::Record& record)
{
    enabled = image.ByteField(record, 45);
    centreSource = image.Field(record, 64);
    centre = VectorField(image, record, 68);
    centreCurve = VectorCurve(image, record, 84);
    axisSource = image.Field(record, 92);
    axis = VectorField(image, record, 96);
    axisCurve = VectorCurve(image, record, 112);
    angleSource = image.Field(record, 120);
    // Two flag bytes share one word after the angle source: divideBySize at 124 and tangential at
    // 125.
    divideBySize = image.ByteField(record, 124);
    tangential = image.ByteField(record, 125);
    angle = image.FloatField(record, 128);
    angleCurve = FloatCurve(image, record, 132);
    falloff = image.FloatField(record, 140);
    radiusSource = image.Field(record, 144);
    radius = image.FloatField(record, 148);
    radiusCurve = FloatCurve(image, record, 152);
    angleRange = image.FloatField(record, 160);
}

RadialForce::RadialForce(const fxsln::Image& image, const fxsln::Image::Record& record)
{
    enabled = image.ByteField(record, 45);
    strengthSource = image.Field(record, 64);
    strength = image.FloatField(record, 68);
    strengthCurve = FloatCurve(image, record, 72);
    falloff = image.FloatField(record, 80);
    radiusSource = image.Field(record, 84);
    radius = image.FloatField(record, 88);
    radiusCurve = FloatCurve(image, record, 92);
    targetSource = image.Field(record, 100);
    target = VectorField(image, record, 104);
    targetCurve = VectorCurve(image, record, 120);
    // The integration field closes the record, after the target's vector and curve.
    integration = image.Field(record, 128);
}

Damping::Damping(const fxsln::Image& image, const fxsln::Image::Record& record)
{
    // Damping holds only the enabled byte and a strength with its source and curve.
    enabled = image.ByteField(record, 44);
    strengthSource = image.Field(record, 60);
    strength = image.FloatField(record, 64);
    strengthCurve = FloatCurve(image, record, 68);
}

Goal::Goal(const fxsln::Image& image, const fxsln::Image::Record& record)
{
    enabled = image.ByteField(record, 45);
    shape.mode = image.Field(record, 64);
    // The shape fields run from 64 to 140; the model name is read as a string field between the
    // mode and the inner ratio.
    shape.modelName = image.StringField(record, 72);
    shape.innerRatio = image.FloatField(record, 76);
    shape.size = VectorField(image, record, 80);
    shape.rotation = VectorField(image, record, 96);
    shape.modelScale = VectorField(image, record, 112);
    shape.angleA[0] = image.FloatField(record, 128);
    shape.angleA[1] = image.FloatField(record, 132);
    shape.angleB[0] = image.FloatField(record, 136);
    shape.angleB[1] = image.FloatField(record, 140);
    // start and end follow the shape's two angle pairs, before the target's source, vector and
    // curve.
    start = image.FloatField(record, 144);
    end = image.FloatField(record, 148);
    targetSource = image.Field(record, 152);
    target = VectorField(image, record, 156);
    targetCurve = VectorCurve(image, record, 172);
}

}  // namespace pfx::res
