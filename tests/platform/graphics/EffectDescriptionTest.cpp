/*
 * Tests the parser for the text effect description format and the creation of effects from it. The
 * parser is checked on a small sample that uses each construct, on the three embedded effects, and
 * on broken or cut inputs that it must refuse without reading past their end. With the graphics
 * fixture, the factory must refuse bad input while keeping the shared parameter values. Its shared
 * handles must match the default effect's declarations. A created effect must enforce the
 * Begin/BeginPass/End order and answer semantic lookups by their content, ignoring case.
 */
#include "platform/graphics/effect/EffectDescription.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <string>

#include "GraphicsFixture.h"
#include "platform/graphics/effect/EmbeddedEffects.h"

namespace GX4::D3D9Effect {
namespace {

// A signature line comes first, then four parameters given as type, optional [count], name,
// optional semantic and optional shared. One sampler follows, giving its name, stage, texture and
// states. Of the two techniques only First has a pass, which names its vertex and fragment sources
// and its sampler. The two source blocks close the text, each ending at end.
constexpr char kSmallEffect[] = R"(vireo effect 1
parameter float4x4 mW : World shared
parameter float4x4[3] bones : TransformArray
parameter texture tex : TextureDiffuse0 shared
parameter float4 tint
sampler Image 2 tex MagFilter=POINT AddressU=CLAMP
technique First
pass Only Vertex Fragment Image
technique Second
source Vertex
void main() { gl_Position = vec4(0.0); }
end
source Fragment
out vec4 outColor;
void main() { outColor = vec4(1.0); }
end
)";

std::optional<EffectDescription> Parse(const std::string& text)
{
    // The length is passed explicitly, so the parser sees exactly size() bytes, including embedded
    // zero bytes, with no terminator.
    return ParseEffectDescription(text.data(), text.size());
}

TEST(EffectDescriptionTest, ReadsParametersSamplersTechniquesAndPasses)
{
    const auto effect = Parse(kSmallEffect);
    ASSERT_TRUE(effect.has_value());
    ASSERT_EQ(effect->parameters.size(), 4u);
    EXPECT_EQ(effect->parameters[0].name, "mW");
    EXPECT_EQ(effect->parameters[0].semantic, "World");
    EXPECT_TRUE(effect->parameters[0].shared);
    // A float4x4 is 16 floats; the [3] array of them gives 3 × 16 = 48, and elements records the
    // 3.
    EXPECT_EQ(effect->parameters[0].FloatCount(), 16u);
    EXPECT_EQ(effect->parameters[1].elements, 3u);
    EXPECT_EQ(effect->parameters[1].FloatCount(), 48u);
    EXPECT_FALSE(effect->parameters[1].shared);
    EXPECT_EQ(effect->parameters[2].type, ParameterType::Texture);
    // tint has no semantic, which is stored as an empty string.
    EXPECT_EQ(effect->parameters[3].semantic, "");
    ASSERT_EQ(effect->samplers.size(), 1u);
    EXPECT_EQ(effect->samplers[0].stage, 2u);
    EXPECT_EQ(effect->samplers[0].texture, "tex");
    ASSERT_EQ(effect->samplers[0].states.size(), 2u);
    // States keep the order written, MagFilter then AddressU, with their names mapped to the D3D
    // sampler-state and value constants.
    EXPECT_EQ(effect->samplers[0].states[0].first, D3DSAMP_MAGFILTER);
    EXPECT_EQ(effect->samplers[0].states[0].second, DWORD{D3DTEXF_POINT});
    EXPECT_EQ(effect->samplers[0].states[1].second, DWORD{D3DTADDRESS_CLAMP});
    ASSERT_EQ(effect->techniques.size(), 2u);
    ASSERT_EQ(effect->techniques[0].passes.size(), 1u);
    EXPECT_TRUE(effect->techniques[1].passes.empty());
    const PassDescription& pass = effect->techniques[0].passes[0];
    EXPECT_EQ(pass.name, "Only");
    // A source block keeps each line between its source header and end, trailing newline included.
    EXPECT_EQ(pass.vertexSource, "void main() { gl_Position = vec4(0.0); }\n");
    EXPECT_EQ(pass.samplers, std::vector<std::string>{"Image"});
}

TEST(EffectDescriptionTest, TheEmbeddedEffectsAreDescriptions)
{
    struct Case {
        EmbeddedEffect data;
        const char* technique;
        std::vector<std::string> passes;
    };
    // The default effect's technique has no passes; the mesh and sprite passes must come out in
    // this order.
    const Case cases[] = {
        {DefaultEffectData(), "TecDummy", {}},
        {MeshEffectData(), "TecMesh", {"GeneralTex0", "GeneralTex1", "SkinTex0", "SkinTex1"}},
        {SpriteEffectData(), "Tec", {"General", "MaskGlobal", "Monocro"}},
    };
    for (const Case& c : cases) {
        const auto effect = ParseEffectDescription(c.data.bytes, c.data.length);
        ASSERT_TRUE(effect.has_value()) << c.technique;
        ASSERT_EQ(effect->techniques.size(), 1u);
        EXPECT_EQ(effect->techniques[0].name, c.technique);
        std::vector<std::string> passes;
        for (const PassDescription& pass : effect->techniques[0].passes) {
            passes.push_back(pass.name);
        }
        EXPECT_EQ(passes, c.passes) << c.technique;
    }
}

TEST(EffectDescriptionTest, RefusesWhatIsNotACompleteDescription)
{
    const std::string good = kSmallEffect;
    // Replaces the first occurrence of from in a copy of the good text; every from used below is
    // present, so find never gives npos here.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    struct Case {
        const char* why;
        std::string text;
    };
    const Case cases[] = {
        {"empty", ""},
        {"other bytes", std::string("\x01\x09\xFF\xFE\x00\x00", 6)},
        {"wrong signature", replaced("vireo effect 1", "vireo effect 2")},
        {"unknown keyword", good + "shader x\n"},
        {"unknown type", replaced("float4 tint", "float5 tint")},
        {"array of textures", replaced("texture tex", "texture[2] tex")},
        {"array too long", replaced("float4x4[3]", "float4x4[100000]")},
        {"empty array", replaced("float4x4[3]", "float4x4[0]")},
        {"sampler stage out of range", replaced("Image 2", "Image 16")},
        {"unknown sampler state", replaced("MagFilter=POINT", "MagFilter=CUBIC")},
        {"sampler of a number", replaced("Image 2 tex", "Image 2 tint")},
        {"pass before any technique", replaced("technique First\n", "")},
        {"pass of an unknown sampler", replaced("Fragment Image", "Fragment Other")},
        {"missing source", replaced("source Fragment", "source Pixel")},
        {"unterminated source", good.substr(0, good.rfind("end"))},
        {"twice the same parameter", good + "parameter float tint\n"},
        {"a zero byte", replaced("float4 tint", std::string("float4 ti\0t", 11))},
    };
    // Each case breaks one rule of an otherwise valid text, e.g. stage 2 is accepted where 16 is
    // refused, and an array of 3 where 0 or 100000 is refused.
    for (const Case& c : cases) {
        EXPECT_FALSE(Parse(c.text).has_value()) << c.why;
    }
    // A null pointer is refused even when a nonzero length comes with it.
    EXPECT_FALSE(ParseEffectDescription(nullptr, 10).has_value());
    // Cut anywhere, the description is refused or still whole; never read past its end.
    for (std::size_t length = 0; length < good.size(); ++length) {
        const std::string cut = good.substr(0, length);
        // The result is not checked; every prefix from empty to one byte short is fed in, so only
        // reading within each cut matters.
        ParseEffectDescription(cut.data(), cut.size());
    }
}

using EffectCreationTest = Testing::GraphicsFixture;

TEST_F(EffectCreationTest, BytesThatAreNotAnEffectGiveNothingAndLeaveThePoolUsable)
{
    // A world matrix with translation 5, 6, 7, set on the shared parameters before the failed
    // creations, so the end can check that it survived.
    const D3DXMATRIX world(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1);
    SharedEffect().SetMatrix(Shared().world, &world);
    // Once this thread has drawn it is the rendering thread, where programs compile at once.
    Device()->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    struct Case {
        const char* why;
        std::string text;
    };
    // These are three ways to fail: text that is no description, and mW redeclared as a shared
    // float4 though the pool holds it as float4x4. The third is a fragment source missing its
    // closing parenthesis. 11 and 9 are the lengths of the replaced texts.
    const Case cases[] = {
        {"not a description", "not an effect"},
        {"a shared parameter of another type", std::string(kSmallEffect).replace(
                                                   std::string(kSmallEffect).find("float4x4 mW"), 11, "float4 mW")},
        {"a program that does not compile", std::string(kSmallEffect).replace(
                                                std::string(kSmallEffect).find("vec4(1.0)"), 9, "vec4(1.0")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(graphics_->CreateEffect(c.text.data(), static_cast<std::uint32_t>(c.text.size())), nullptr)
            << c.why;
    }
    const EmbeddedEffect data = SpriteEffectData();
    // An effect created afterwards still works and reads the world value set above, so the failed
    // creations left the shared pool intact.
    auto sprite = graphics_->CreateEffect(data.bytes, data.length);
    ASSERT_NE(sprite, nullptr);
    D3DXMATRIX seen;
    ASSERT_EQ(sprite->effect->GetMatrix(sprite->shared->world, &seen), D3D_OK);
    EXPECT_TRUE(seen == world);
}

TEST_F(EffectCreationTest, TheSharedHandlesFollowTheDefaultEffectsDeclarations)
{
    const D3D9Effect::SharedParameters& shared = Shared();
    // Every handle the default effect declares is non-null; the handles are the parameter names
    // themselves, as the string checks show.
    const D3DXHANDLE declared[] = {shared.world,          shared.viewProjection,  shared.worldViewProjection,
                                   shared.textureDiffuse0, shared.textureDiffuse1, shared.textureDiffuse2,
                                   shared.textureDiffuse3, shared.colorDiffuse0,   shared.colorDiffuse1,
                                   shared.colorAmbient0,   shared.transformArray,  shared.texcoord0,
                                   shared.texcoord1,       shared.width,           shared.height};
    for (D3DXHANDLE handle : declared) {
        EXPECT_NE(handle, nullptr);
    }
    EXPECT_STREQ(shared.world, "mW");
    EXPECT_STREQ(shared.transformArray, "mTransform");
    // Semantics the default effect does not declare have null handles, and setting a value through
    // one fails.
    EXPECT_EQ(shared.colorDiffuse3, nullptr);
    EXPECT_EQ(shared.texcoord2, nullptr);
    EXPECT_EQ(shared.texcoord3, nullptr);
    const D3DXVECTOR4 value{1, 2, 3, 4};
    EXPECT_NE(SharedEffect().SetVector(shared.colorDiffuse3, &value), D3D_OK);

    // The factory's start values: the 2D pixel mapping of the screen and white.
    D3DXMATRIX viewProjection;
    ASSERT_EQ(SharedEffect().GetMatrix(shared.viewProjection, &viewProjection), D3D_OK);
    // The expected start value is PixelMapping of the fixture's size, and white means x and w are
    // 1.
    EXPECT_TRUE(viewProjection == PixelMapping(kWidth, kHeight));
    D3DXVECTOR4 colour;
    ASSERT_EQ(SharedEffect().GetVector(shared.colorDiffuse0, &colour), D3D_OK);
    EXPECT_EQ(colour.x, 1.0f);
    EXPECT_EQ(colour.w, 1.0f);
}

TEST_F(EffectCreationTest, PassesOutsideBeginOrBeyondTheTechniqueAreRefused)
{
    ID3DXEffect& mesh = *(*Context().GetEffect())->effect;
    // BeginPass before Begin is refused.
    EXPECT_NE(mesh.BeginPass(0), D3D_OK);
    UINT passes = 0;
    ASSERT_EQ(mesh.Begin(&passes, D3DXFX_DONOTSAVESTATE), D3D_OK);
    // The mesh technique has four passes, 0 to 3, so BeginPass(4) is refused, as is a second Begin
    // while one is open.
    EXPECT_EQ(passes, 4u);
    EXPECT_NE(mesh.Begin(&passes, 0), D3D_OK);
    EXPECT_NE(mesh.BeginPass(4), D3D_OK);
    EXPECT_EQ(mesh.BeginPass(1), D3D_OK);
    // CommitChanges is accepted inside a pass and refused after End.
    EXPECT_EQ(mesh.CommitChanges(), D3D_OK);
    EXPECT_EQ(mesh.EndPass(), D3D_OK);
    EXPECT_EQ(mesh.End(), D3D_OK);
    EXPECT_NE(mesh.CommitChanges(), D3D_OK);
    EXPECT_STREQ(mesh.GetCurrentTechnique(), "TecMesh");
    EXPECT_EQ(mesh.GetTechniqueByName("Tec"), nullptr);
    // Pass 3 of TecMesh is SkinTex1, in the same order as the embedded-effect test; the semantic
    // lookup ignores case.
    EXPECT_STREQ(mesh.GetPass("TecMesh", 3), "SkinTex1");
    EXPECT_STREQ(mesh.GetParameterBySemantic(nullptr, "transformarray"), "mTransform");
}

TEST_F(EffectCreationTest, SemanticsAskedAgainGiveTheSameParameters)
{
    ID3DXEffect& mesh = *(*Context().GetEffect())->effect;
    struct Case {
        const char* semantic;
        const char* parameter;  // null: none
    };
    const Case cases[] = {
        {"World", "mW"},
        {"world", "mW"},
        {"ColorDiffuse0", "colorDiffuse0"},
        {"COLORDIFFUSE0", "colorDiffuse0"},
        {"TextureDiffuse0", "texDiffuse0"},
        {"TransformArray", "mTransform"},
        {"Worl", nullptr},
        {"World ", nullptr},
        {"", nullptr},
        {"NoSuchSemantic", nullptr},
    };
    // Compares one lookup with the expected parameter name, or with null where none is expected.
    const auto check = [&](const Case& c, const char* asked) {
        const D3DXHANDLE found = mesh.GetParameterBySemantic(nullptr, asked);
        if (c.parameter) {
            EXPECT_STREQ(found, c.parameter) << c.semantic;
        } else {
            EXPECT_EQ(found, nullptr) << c.semantic;
        }
    };
    // Asked in order, then again in reverse, then through one buffer whose bytes change: an
    // answer belongs to the bytes asked for, never to where they lie.
    for (const Case& c : cases) {
        check(c, c.semantic);
    }
    for (auto c = std::rbegin(cases); c != std::rend(cases); ++c) {
        check(*c, c->semantic);
    }
    char buffer[32];
    for (const Case& c : cases) {
        std::snprintf(buffer, sizeof buffer, "%s", c.semantic);
        check(c, buffer);
    }
    // Many more semantics than the effect remembers: the known ones still answer rightly.
    for (int i = 0; i < 100; ++i) {
        std::snprintf(buffer, sizeof buffer, "Unknown%d", i);
        EXPECT_EQ(mesh.GetParameterBySemantic(nullptr, buffer), nullptr) << buffer;
    }
    for (const Case& c : cases) {
        check(c, c.semantic);
    }
    EXPECT_STREQ(mesh.GetParameterBySemantic(nullptr, "Width"), "width");
    // Asked within mW, which has no member with the World semantic, the lookup gives null; a null
    // semantic gives null too.
    EXPECT_EQ(mesh.GetParameterBySemantic("mW", "World"), nullptr);
    EXPECT_EQ(mesh.GetParameterBySemantic(nullptr, nullptr), nullptr);
}

}  // namespace
}  // namespace GX4::D3D9Effect
