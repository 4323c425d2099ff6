#include "effect/runtime/instance/Effect.h"

namespace pfx {

Effect* Effect::Create(Environment&, const fxsln::Image::Record&, const fxsln::Image&) { return nullptr; }

void Effect::Reset() {}

void Effect::ReleaseDeviceObjects() {}

void Effect::Delete(Effect*) {}

void Effect::Destroy(Effect*) {}

}  // namespace pfx
