/*
 * Explicit instantiation of the QuadSteps algorithms for stripe points.
 */
#include "effect/runtime/instance/StripeManipulator.h"

namespace pfx::prim {

template struct QuadSteps<stripe::Primitive, res::Stripe>;

}  // namespace pfx::prim
