// Seeds of the effect readers: effect binaries and models from their recipe writers, the
// built-in effect descriptions, and pixel shader sources.

#include "platform/graphics/effect/EmbeddedEffects.h"
#include "tests/fuzz/seeds/SeedFolder.h"
#include "tools/fxbfile/FxbRecipes.h"
#include "tools/fxmfile/FxmRecipes.h"

namespace Seeds {
namespace {

// Every recipe, the invalid ones too: they sit next to the checks that refuse them.
void EffectBinaries(SeedFolder& folder)
{
    for (const Fixture::Fxb::Recipe& recipe : Fixture::Fxb::Recipes())
        folder.Write(recipe.name + ".fxb", recipe.make());
}

void EffectModels(SeedFolder& folder)
{
    for (const Fixture::Fxm::Recipe& recipe : Fixture::Fxm::Recipes())
        folder.Write(recipe.name + ".fxm", recipe.make());
}

void EffectDescription(SeedFolder& folder)
{
    using namespace GX4::D3D9Effect;
    const std::pair<const char*, EmbeddedEffect> effects[] = {
        {"default", DefaultEffectData()}, {"mesh", MeshEffectData()}, {"sprite", SpriteEffectData()}};
    for (const auto& [name, effect] : effects)
        folder.Write(name, Bytes(effect.bytes, effect.bytes + effect.length));
}

void PixelShaders(SeedFolder& folder)
{
    const char* const sources[] = {
        "ps_1_1\n tex t0\n tex t1\n mul r0, t0, v0\n +mov r0.a, t1.b\n",
        "ps_1_3\n def c0, 0.75, 0.5, 0.25, 1\n tex t0\n mad_x2 r0, 1-c0, t0_bx2, v1\n",
        "ps_1_4\n def c0, 0.6, 0.4, 0.6, 1\n texld r0, t0\n texcrd r1.rgb, t1\n cnd r0, r0.a, c0, r1\n",
        "ps_2_0\n dcl t0.xy\n dcl v0\n dcl_2d s0\n def c0, 2, 0.5, -0.75, 1.25\n texld r0, t0, s0\n"
        " mul r1, r0, v0\n pow r2.x, c0.y, c0.x\n rcp r2.y, c0.x\n nrm r3, r1\n cmp r0, r3, r1, c0\n"
        " lrp r0, c0.x, r0, r1\n mov_sat oC0, r0.zyxw\n",
        "// a comment\nps_2_0 ; version\n/* block */\n dcl t0\n dp3 r0, t0, t0\n min r0, r0, c1\n mov oC0.xyz, r0\n",
    };
    int i = 0;
    for (const char* source : sources)
        folder.Write("shader-" + std::to_string(i++), std::string(source));
}

}  // namespace

const std::vector<SeedSet>& EffectSeeds()
{
    static const std::vector<SeedSet> sets = {
        {"fxb_image", EffectBinaries},
        {"fxb_instance", EffectBinaries},
        {"fxm_image", EffectModels},
        {"effect_description", EffectDescription},
        {"pixel_shader_asm", PixelShaders},
    };
    return sets;
}

}  // namespace Seeds
