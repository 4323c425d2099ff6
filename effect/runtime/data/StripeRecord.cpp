#include "effect/runtime/data/StripeRecord.h"

namespace pfx::res {
namespace {

// Shared fields lie four bytes before the Quad's; the scale block eight.
constexpr std::int32_t kShift = -4;
constexpr std::int32_t kScaleShift = -8;

}  // namespace

Stripe::Stripe(const fxsln::Image& image, const fxsln::Image::Record& r)
    : Appearance(image, r, kStripeAppearance), transform(image, r, kShift, kScaleShift, false)
{
    visible = image.ByteField(r, 44);
    alphaRule = image.Field(r, 100);
    alphaFactor = image.FloatField(r, 104);
    colorFactor = image.FloatField(r, 108);
    colourPerStripe = image.ByteField(r, 601) != 0;
    widthFactor = image.FloatField(r, 876);
    stripeMode = image.Field(r, 880);
    stripeSubMode = image.Field(r, 884);
    hasCollisionChild = HasCollisionChild(image, r);
}

}  // namespace pfx::res
