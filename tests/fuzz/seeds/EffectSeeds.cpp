// Seeds of the effect readers: effect binaries and models from their recipe writers, the
// built-in effect descriptions, and pixel shader sources.

#include <string>

#include "platform/graphics/effect/EmbeddedEffects.h"
#include "tests/fuzz/seeds/SeedFolder.h"
#include "tools/fxbfile/FxbRecipes.h"
#include "tools/fxmfile/FxmRecipes.h"

namespace Seeds {
namespace {

// Every recipe, the invalid ones too: they sit next to the checks that refuse them. Then a
// quad beside groups whose capacities stop before the division by the burst period or curve
// length (and two that reach it), and nested-effect nodes under root records of three sizes.
void EffectBinaries(SeedFolder& folder)
{
    namespace Fxb = Fixture::Fxb;
    // Each recipe builds its bytes only here, through make(), and its own name gives the file
    // name, so every recipe lands as a separate .fxb seed beside the hand-built groups below.
    for (const Fxb::Recipe& recipe : Fxb::Recipes())
        folder.Write(recipe.name + ".fxb", recipe.make());
    // Starts from a fresh GreenQuad file per call, hangs a quad emitter of rate 1.0 under the
    // given group, and adds that group to the root beside what GreenQuad already holds. The group
    // comes by value, so each call changes only its own copy.
    const auto beside = [&folder](const std::string& name, Fxb::Node group) {
        Fxb::File file = Fxb::GreenQuad();
        group.Add(Fxb::QuadEmitter(1.0f));
        file.root.Add(std::move(group));
        folder.Write("group-" + name + ".fxb", Fxb::Write(file).bytes);
    };
    // A null group on which no burst, curve or life setter is called, so it keeps whatever the
    // Node constructor gives.
    beside("all-zero", Fxb::Node(Fxb::kNull));
    // Five per burst, repeated three times, within a life of 30; the next seed differs only in
    // EndlessBursts(true) in place of BurstRepeat(3).
    beside("bursts-within-life", Fxb::Node(Fxb::kNull).BurstCount(5).BurstRepeat(3).Life(30));
    beside("endless-period-0", Fxb::Node(Fxb::kNull).BurstCount(5).EndlessBursts(true).Life(30));
    // Emission mode 1 with one curve key whose fourth value is 2.0 and no Life set; the endless
    // form swaps CurveLoops(3) for EndlessCurve(true).
    beside("curve-life-0", Fxb::Node(Fxb::kNull).EmissionMode(1).CurveLoops(3).BurstCurve({{0, 0, 0, 2.0f, 0.0f}}));
    beside("endless-curve-life-0",
           Fxb::Node(Fxb::kNull).EmissionMode(1).EndlessCurve(true).BurstCurve({{0, 0, 0, 2.0f, 0.0f}}));
    // Three stated root sizes four bytes apart, each with the same single nested-effect node; the
    // node's name matches the one entry in file.effects, so the reference resolves and only the
    // root size varies, giving nested-root-652.fxb, -656 and -660.
    for (const std::uint32_t bytes : {652u, 656u, 660u}) {
        Fxb::File file;
        file.effects = {u"child"};
        file.root.size = bytes;
        file.root.Add(Fxb::NestedEffect(u"child"));
        folder.Write("nested-root-" + std::to_string(bytes) + ".fxb", Fxb::Write(file).bytes);
    }
}

// Same pattern as the effect binaries: one .fxm seed per model recipe, named by the recipe.
void EffectModels(SeedFolder& folder)
{
    for (const Fixture::Fxm::Recipe& recipe : Fixture::Fxm::Recipes())
        folder.Write(recipe.name + ".fxm", recipe.make());
}

// Copies each built-in effect's bytes, the range from bytes to bytes + length, into a seed named
// default, mesh or sprite with no extension.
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
    // Shader texts from ps_1_1 to ps_3_0 in one array; adjacent literals join, so each entry is
    // one source even when it spans several lines here.
    const char* const sources[] = {
        "ps_1_1\n tex t0\n tex t1\n mul r0, t0, v0\n +mov r0.a, t1.b\n",
        "ps_1_3\n def c0, 0.75, 0.5, 0.25, 1\n tex t0\n mad_x2 r0, 1-c0, t0_bx2, v1\n",
        "ps_1_4\n def c0, 0.6, 0.4, 0.6, 1\n texld r0, t0\n texcrd r1.rgb, t1\n cnd r0.rgb, r0.a, c0, r1\n"
        " +mov r0.a, c0\n",
        "ps_2_0\n dcl t0.xy\n dcl v0\n dcl_2d s0\n def c0, 2, 0.5, -0.75, 1.25\n texld r0, t0, s0\n"
        " mul r1, r0, v0\n pow r2.x, c0.y, c0.x\n rcp r2.y, c0.x\n nrm r3, r1\n cmp r0, r3, r1, c0\n"
        " lrp r0, c0.x, r0, r1\n mov_sat oC0, r0.zyxw\n",
        "// a comment\nps_2_0 ; version\n/* block */\n dcl t0\n dp3 r0, t0, t0\n min r0, r0, c1\n mov oC0.xyz, r0\n",
        "ps_1_1\n tex t0\n texbem t1, t0\n texkill t2\n texcoord t3\n mul r0, t1, t3\n",
        "ps_1_3\n tex t0\n texm3x3pad t1, t0\n texm3x3pad t2, t0\n texm3x3spec t3, t0, c0\n mov r0, t3\n",
        "ps_1_2\n tex t0\n texm3x2pad t1, t0\n texm3x2tex t2, t0\n texreg2ar t3, t2\n add r0, t3, t2\n",
        "ps_1_4\n def c0, 0.5, 0, 0, 0\n texcrd r1.rgb, t0_dw.xyw\n texld r2, t1\n bem r3.rg, r1, r2\n mov r5.rg, r1\n"
        " phase\n texld r0, r3\n texkill r1\n texdepth r5\n mul_x2 r0, r0, c0_bx2\n",
        "ps_2_0\n dcl t0.xy\n dcl_2d s0\n dcl_cube s1\n def c0, -0.5, 0, 0, 0\n add r0, t0, c0\n texkill r0\n"
        " texldp r1, t0, s0\n texldb r2, t0, s1\n dp2add r3, r1, r2, c0.x\n sincos r4.xy, c0.x, c1, c2\n"
        " m4x4 r5, r1, c4\n crs r6.xyz, r1, r2\n mov oC0, r3\n mov oDepth, r3.x\n",
        "ps_2_x\n dcl t0.xy\n defi i0, 4, 0, 0, 0\n defb b0, true\n def c0, 0.5, 0, 0, 0\n mov r0, c0\n"
        " setp_gt p0, t0, c0\n (!p0.x) mov r0, c0_abs\n rep i0\n if_lt r0.x, c0.x\n break\n else\n"
        " add r0, r0, c0\n endif\n breakp p0.y\n endrep\n if b0\n callnz l0, !p0.z\n endif\n dsx r1, r0\n"
        " mov oC0, r0\n ret\n label l0\n mov oC1, -r0\n ret\n",
        "ps_3_0\n dcl_texcoord0 v0.xy\n dcl_color0_centroid v1\n dcl vPos.xy\n dcl vFace\n dcl_volume s0\n"
        " defi i0, 3, 0, 1, 0\n def c0, 0, 0, 0, 1\n mov r0, c0\n loop aL, i0\n add r0, r0, c1[aL]\n"
        " break_ge r0.x, c0.w\n endloop\n texldl r1, v0, s0\n texldd r2, v0, s0, v1, v1\n dsy r3, v0\n"
        " cmp r0, vFace, r0, r1\n mad oC0, r2, vPos.x, r3\n",
        // Sources that assemble, so that mutations start from shaders the assembler takes: a
        // co-issued pair, texbeml, the preprocessor's directives, default swizzles written out.
        "ps_1_1\n tex t0\n tex t1\n mul r0.rgb, t0, v0\n +mov r0.a, t1.b\n",
        "ps_1_1\n tex t0\n texbeml t1, t0\n mov r0, t1\n",
        "ps_1_3\n def c0, 0.5, 0.5, 0.5, 1\n tex t0\n texbeml t1, t0\n mul r0.rgb, t1, c0\n +add r0.a, t1, c0\n",
        "#define TINT c0\n#define MUL(a, b) mul a, b, TINT\nps_2_0\n#if defined(TINT) && 2 > 1\n"
        " def c0, 1, 0.5, 0.25, 1\n#else\n#error no tint\n#endif\n dcl t0.xy\n dcl_2d s0\n texld r0, t0, s0\n"
        " MUL(r1, r0)\n#pragma unroll\n#line 20\n mov oC0, r1\n",
        "#define R(n) r##n\n#define ARGS(...) __VA_ARGS__\n#ifndef LEVEL\n#define LEVEL 3\n#endif\nps_3_0\n"
        " def c0, 0.25, 0.5, 0.75, 1\n#if LEVEL == 1\n mov oC0, c0\n#elif LEVEL == 3 && (LEVEL << 2) > 8\n"
        " mov R(0), ARGS(c0)\n add R(1), R(0), c0.x\n mov oC0, R(1)\n#else\n mov oC0, c0.w\n#endif\n#undef LEVEL\n"
        "#ifdef LEVEL\n#include \"never.inc\"\n#endif\n",
        "#define SAMPLE(r, t, s) texld r, t, s\n#define HALF 0.5\nps_2_x\n dcl t0.xy\n dcl_2d s0\n"
        " def c0, HALF, HALF, HALF, 1\n SAMPLE(r0, t0, s0)\n setp_gt p0, r0, c0\n (p0) mul r0, r0, c0\n"
        " mov oC0, r0 /* a comment\n over two lines */\n",
        "ps_1_4\n def c0, 0.5, 0.5, 0.5, 1\n texld r0, t0\n mul r0, r0.rgba, c0.xyzw\n",
        "ps_1_2\n tex t0\n texreg2gb t1, t0\n texreg2rgb t2, t0\n add r0, t1, t2\n",
        "ps_1_3\n tex t0\n texm3x3pad t1, t0\n texm3x3pad t2, t0\n texm3x3 t3, t0\n add r0, t0, t3\n",
        "ps_1_2\n def c0, 0.5, 0.5, 0.5, 0.5\n tex t0\n texdp3tex t1, t0\n mul_x2 r0, t1, c0\n",
        "ps_1_1\n def c0, 0.5, 0.5, 0.5, 0.5\n tex t0\n dp3_sat r1, t0_bx2, v0_bx2\n mul r0, t0, r1\n"
        " lrp r0.rgb, c0, r0, v0\n +mov r0.a, c0\n cnd r0, r0.a, r0, v1\n",
        "ps_1_4\n texld r0, t0\n texcrd r1.rgb, t1\n bem r2.rg, r1, r0\n phase\n texld r2, r2\n mov r0, r2\n",
        "ps_2_0\n dcl t0\n dcl t1.xy\n dcl_2d s0\n dcl_volume s1\n texldp r0, t0, s0\n texldb r1, t0, s1\n"
        " add r0, r0, r1\n nrm r2.xyz, t0\n mov r2.w, r0.w\n mad_sat oC0, r0, r2, t1.x\n",
        "ps_2_x\n defi i0, 2, 0, 0, 0\n defb b0, true\n def c0, 0.25, 0.5, 0.75, 1\n mov r0, c0\n rep i0\n"
        " if b0\n add r0, r0, c0\n else\n sub r0, r0, c0\n endif\n endrep\n callnz l1, b0\n mov oC0, r0\n ret\n"
        " label l1\n mul r0, r0, c0.y\n ret\n",
        "ps_3_0\n dcl_texcoord0 v0.xy\n dcl_texcoord1 v1\n dcl_2d s0\n def c0, 0.5, 0, 0, 1\n"
        " texldd r0, v0, s0, v1, v1\n texldb r1, v1, s0\n lrp r2, c0.x, r0, r1\n mov_sat oC0, r2\n",
    };
    // One counter runs across this array and the two after it, so names never repeat: the 27
    // sources here become shader-0 to shader-26, the subroutine set starts at shader-27 and the
    // texkill pair takes shader-38 and shader-39.
    int i = 0;
    for (const char* source : sources)
        folder.Write("shader-" + std::to_string(i++), std::string(source));

    // Subroutine shaders that read registers no instruction before them writes, each refused at
    // the read, and ones whose subroutines read what their callers wrote.
    const char* const subroutines[] = {
        "ps_3_0\n mov oC0, r0\n ret\n label l0\n mov r1, c0\n ret\n",
        "ps_3_0\n def c0, 1, 1, 1, 1\n call l0\n mov oC0, c0\n ret\n label l0\n mov r1, r2\n ret\n",
        "ps_2_x\n def c0, 1, 1, 1, 1\n mov oC0, c0\n ret\n label l0\n add r1, r3, c0\n ret\n",
        "ps_3_0\n def c0, 1, 1, 1, 1\n call l0\n mov r0, c0\n mov oC0, r0\n ret\n label l0\n mov r1, r0\n ret\n",
        "ps_2_x\n def c0, 1, 1, 1, 1\n mov r0.x, c0\n call l0\n mov oC0, c0\n ret\n label l0\n mov r1, r0\n ret\n",
        "ps_3_0\n def c0, 1, 1, 1, 1\n call l0\n mov oC0, c0\n ret\n label l1\n mov r0, r5\n ret\n label l0\n"
        " call l1\n ret\n",
        "ps_2_x\n def c0, 1, 0, 1, 1\n call l0\n mov oC0, r2\n ret\n label l0\n call l1\n mov r2, r3\n ret\n"
        " label l1\n mov r3, c0\n ret\n",
        "ps_2_x\n defb b0, false\n def c0, 0, 1, 0, 1\n callnz l0, b0\n mov r0, c0\n call l0\n mov oC0, r2\n ret\n"
        " label l0\n mov r2, r0\n ret\n",
        "ps_3_0\n def c0, 1, 1, 1, 1\n call l0\n mov oC0, r1\n ret\n label l0\n call l1\n ret\n label l1\n"
        " call l0\n mov r1, c0\n ret\n",
        // Character constants, __LINE__, a full mask on tex, a comment left open.
        "#if 'A' == 65 && '\\x41' == 'A' && 'ab' == 0x6162 && __LINE__ == 1\nps_1_1\n tex t0.xyzw\n mov r0, t0\n#endif\n",
        "ps_2_0\n def c0, 1, 1, 1, 1\n mov oC0, c0 /* open\n",
    };
    // Continues the numbering from the first array.
    for (const char* source : subroutines)
        folder.Write("shader-" + std::to_string(i++), std::string(source));

    // texkill from ps_2_0 on tests all four components: a w below zero, and a w never written
    // (refused at the texkill).
    const char* const kills[] = {
        "ps_2_0\n def c0, 0.2, 0.4, 0.6, 1\n def c5, 0.2, 0.4, 0.6, -1\n mov r1, c5\n texkill r1\n mov oC0, c0\n",
        "ps_3_0\n def c0, 0.2, 0.4, 0.6, 1\n mov r1.xyz, c0\n texkill r1\n mov oC0, c0\n",
    };
    // Continues the numbering from the subroutine shaders.
    for (const char* source : kills)
        folder.Write("shader-" + std::to_string(i++), std::string(source));

    // Each preprocessor bound at its value and one past it: nested macro arguments, nested #if
    // groups, parentheses, unary operators and ?: in #if, and a #define of many parameters.
    const auto repeat = [](const std::string& text, int times) {
        // Concatenates text times times; a count of 0 gives an empty string.
        std::string out;
        for (int k = 0; k < times; ++k)
            out += text;
        return out;
    };
    // Builds a macro with count parameters whose body names the first and last, then calls it with
    // c0 and count - 1 empty arguments. For count 3 the text is "#define F(p0,p1,p2) p0 p2", then
    // ps_2_0 and "mov oC0, F(c0,,)", which expands to c0 followed by the empty p2.
    const auto parameters = [](int count) {
        std::string text = "#define F(";
        for (int k = 0; k < count; ++k)
            text += (k ? ",p" : "p") + std::to_string(k);
        return text + ") p0 p" + std::to_string(count - 1) + "\nps_2_0\n mov oC0, F(c0" +
               std::string(static_cast<std::size_t>(count - 1), ',') + ")\n";
    };
    // For n = 2 the argument seed reads "mov oC0, F(F(c0))" and the group seed opens two #if 1
    // lines and closes both with #endif around the tail.
    for (const int n : {64, 65}) {
        const std::string tail = "ps_2_0\n def c0, 1, 1, 1, 1\n mov oC0, c0\n";
        folder.Write("shader-arguments-" + std::to_string(n),
                     "#define F(x) x\nps_2_0\n mov oC0, " + repeat("F(", n) + "c0" + repeat(")", n) + "\n");
        folder.Write("shader-groups-" + std::to_string(n), repeat("#if 1\n", n) + tail + repeat("#endif\n", n));
    }
    // Here one #if wraps the shader and the tail's #endif closes it; only the expression grows.
    // For n = 2 they read "#if ((1))", "#if --1" and "#if 1 ? 1 ? 1 : 0 : 0".
    for (const int n : {256, 257}) {
        const std::string tail = "\nps_2_0\n def c0, 1, 1, 1, 1\n mov oC0, c0\n#endif\n";
        folder.Write("shader-parentheses-" + std::to_string(n), "#if " + repeat("(", n) + "1" + repeat(")", n) + tail);
        folder.Write("shader-unary-" + std::to_string(n), "#if " + repeat("-", n) + "1" + tail);
        folder.Write("shader-conditional-" + std::to_string(n),
                     "#if " + repeat("1 ? ", n) + "1" + repeat(" : 0", n) + tail);
    }
    // Only one parameter count is written, with no seed one past it.
    folder.Write("shader-parameters", parameters(2000));
}

}  // namespace

// The list is built once on the first call and the same reference is returned afterwards;
// fxb_image and fxb_instance both use EffectBinaries, so those two targets start from identical
// seeds.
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
