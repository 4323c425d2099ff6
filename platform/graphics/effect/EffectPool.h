#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "host/d3d9/RefCounted.h"
#include "platform/graphics/effect/D3DXEffect.h"
#include "platform/graphics/effect/EffectParameter.h"

namespace GX4::D3D9Effect {

// The shared parameters of the effects created with the pool, by name.
class EffectPool final : public Host::RefCounted<ID3DXEffectPool> {
public:
    // The pool's parameter of that name, made on first use. Null when the pool already holds
    // one of that name with another type or length: the effect cannot share it.
    std::shared_ptr<EffectParameter> Share(const ParameterDescription& declared);

private:
    ~EffectPool() override = default;

    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<EffectParameter>> parameters_;
};

}  // namespace GX4::D3D9Effect
