// The colour parameter a controller keeps the handle of follows whichever effect is current,
// including one made after the effect it last drew with was destroyed.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/animation/DiffuseColorParameter.h"
#include "platform/graphics/IGraphics.h"
#include "platform/graphics/IGraphicsContext.h"
#include "platform/graphics/effect/D3D9Effect.h"
#include "platform/graphics/effect/EmbeddedEffects.h"
#include "tests/engine/EngineFixture.h"

namespace EngineTests {
namespace {

using EffectRef = GX4::IGraphicsContext::EffectRef;

class DiffuseColorParameterTest : public EngineFixture {
protected:
    EffectRef Make(GX4::D3D9Effect::EmbeddedEffect data)
    {
        EffectRef effect = Engine().Graphics()->CreateEffect(data.bytes, data.length);
        EXPECT_TRUE(effect && effect->effect);
        return effect;
    }

    static D3DXVECTOR4 ColorOf(const EffectRef& effect)
    {
        D3DXVECTOR4 color{};
        ID3DXEffect* fx = effect->effect;
        EXPECT_EQ(fx->GetVector(fx->GetParameterBySemantic(nullptr, "ColorDiffuse1"), &color), D3D_OK);
        return color;
    }
};

TEST_F(DiffuseColorParameterTest, TheColourReachesWhicheverEffectIsCurrent)
{
    GX4::IGraphicsContext& context = Engine().Context();
    const EffectRef kept = *context.GetEffect();
    EffectRef sprite = Make(GX4::D3D9Effect::SpriteEffectData());
    EffectRef mesh = Make(GX4::D3D9Effect::MeshEffectData());
    Orrery::DiffuseColorParameter parameter;

    struct Step {
        EffectRef* effect;
        bool remake;  // the sprite effect is destroyed and made again before this step
        float red;
    };
    const std::vector<Step> steps = {{&sprite, false, 0.1f}, {&sprite, false, 0.2f}, {&mesh, false, 0.3f},
                                     {&sprite, false, 0.4f}, {&sprite, true, 0.5f},  {&mesh, false, 0.6f},
                                     {&sprite, false, 0.7f}};
    for (const Step& step : steps) {
        if (step.remake) {
            *context.GetEffect() = nullptr;
            sprite.reset();
            sprite = Make(GX4::D3D9Effect::SpriteEffectData());
        }
        *context.GetEffect() = *step.effect;
        parameter.Set(context, step.red, 0.25f, 0.5f, 0.75f);
        const D3DXVECTOR4 color = ColorOf(*step.effect);
        EXPECT_FLOAT_EQ(color.x, step.red);
        EXPECT_FLOAT_EQ(color.y, 0.25f);
        EXPECT_FLOAT_EQ(color.z, 0.5f);
        EXPECT_FLOAT_EQ(color.w, 0.75f);
    }

    // Without a current effect nothing is set and nothing fails.
    *context.GetEffect() = nullptr;
    parameter.Set(context, 1, 1, 1, 1);
    EXPECT_FLOAT_EQ(ColorOf(sprite).x, 0.7f);
    *context.GetEffect() = kept;
}

}  // namespace
}  // namespace EngineTests
