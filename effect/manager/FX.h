#pragma once

#include <memory>

#include "effect/manager/IFX.h"

namespace Orrery {

class FX {
public:
    // Makes the effect manager; start-up then calls Initialize(graphics, true).
    static std::shared_ptr<IFX> Create();
};

}  // namespace Orrery
