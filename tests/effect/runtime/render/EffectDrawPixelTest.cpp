#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "effect/runtime/Environment.h"
#include "effect/runtime/HandleBase.h"
#include "effect/runtime/StandardHash.h"
#include "effect/runtime/UpdateInfo.h"
#include "effect/runtime/data/SpawnSlot.h"
#include "effect/runtime/gpu/GpuParticleState.h"
#include "effect/runtime/instance/Effect.h"
#include "effect/runtime/render/EmitterFields.h"
#include "tests/effect/runtime/instance/InstanceFixture.h"
#include "tests/effect/runtime/render/RenderFixture.h"
#include "tools/fxbfile/FxbRecipes.h"
#include "tools/fxruntime/RuntimeHarness.h"

namespace pfx::testing {
namespace {

// A texture handle that puts its texture into the renderer's slot.
class SlotTexture final : public texture::HandleBase {
public:
    explicit SlotTexture(IDirect3DTexture9* texture) : texture_(texture) {}
    void Bind(std::int32_t stage, const DrawInfo&) override
    {
        RenderContext::Get().textureSlots[std::min(stage, 2)] = texture_;
    }

private:
    IDirect3DTexture9* texture_;
};

struct Colour {
    float r, g, b, a;
};

Colour FromArgb(std::uint32_t argb)
{
    return {((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f,
            (argb >> 24) / 255.0f};
}

std::uint32_t ToArgb(const Colour& c)
{
    auto byte = [](float v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return (byte(c.a) << 24) | (byte(c.r) << 16) | (byte(c.g) << 8) | byte(c.b);
}

// Pixel coordinates of the default projection: (0, 0) top left, (1280, 720) bottom right.
class EffectDrawPixelTest : public RenderFixture {
protected:
    EffectDrawPixelTest()
    {
        width_ = 1280;
        height_ = 720;
    }

    void SetUp() override
    {
        RenderFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        environment_.emplace(Fixture::Fx::RuntimeServices{
            .allocator = &allocator_, .vertexManager = &vertices_, .textureNames = &textureNames_});
        vertices_.drawOnDevice = true;
        math::Matrix::Set(info_.projectionMatrix, 1.0f / 640.0f, 0, 0, 0, 0, -1.0f / 360.0f, 0, 0, 0, 0, -0.001f, 0,
                          -1, 1, 0, 1);
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, background_, 1.0f, 0);
    }

    void TearDown() override
    {
        RenderContext::Get().textureSlots[2] = nullptr;
        for (auto& [name, texture] : textures_) {
            texture.second->Release();
        }
        environment_.reset();
        RenderFixture::TearDown();
    }

    void AddTexture(const std::u16string& name, std::uint32_t argb)
    {
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(device_->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        D3DLOCKED_RECT locked{};
        texture->LockRect(0, &locked, nullptr, 0);
        auto* pixels = static_cast<std::uint32_t*>(locked.pBits);
        std::fill(pixels, pixels + 4, argb);
        texture->UnlockRect(0);
        auto handle = std::make_unique<SlotTexture>(texture);
        textureNames_.Add(name, reinterpret_cast<std::uintptr_t>(handle.get()));
        textures_[name] = {std::move(handle), texture};
    }

    static Fixture::Fxb::Node QuadNode()
    {
        Fixture::Fxb::Node quad = Fixture::Fxb::QuadEmitter(1.0f);
        quad.size = 1160;
        return quad;
    }

    // Builds an instance of one emitter, lets fill write its a primitives into the vertex space
    // of the node and draws it through the effect's draw.
    void DrawEffect(Fixture::Fxb::Node emitter, std::int32_t a, const std::function<void(std::uint8_t*)>& fill)
    {
        Fixture::Fxb::File file = Fixture::Fxb::OneQuad();
        file.root.children.clear();
        file.root.Add(std::move(emitter));
        fxsln::Image image(Fixture::Fxb::Write(file).bytes);
        ASSERT_TRUE(image.Relocate());
        Effect* effect = Effect::Create(Environment::Get(), image.Root(), image);
        ASSERT_NE(effect, nullptr);
        SpawnSlot* slot0 = effect->Slot0();
        slot0->counterA[0] = a;
        effect->WriteVertices(nullptr);
        ASSERT_NE(slot0->drawTable.rows[0].records[0].firstVertex, nullptr);
        fill(static_cast<std::uint8_t*>(slot0->drawTable.rows[0].records[0].firstVertex));
        effect->Draw(info_);
        Effect::Delete(effect);
    }

    // Six vertices of a rectangle in pixels, 24 bytes each (position, colour, coordinates).
    static void WriteRect(std::uint8_t* out, float left, float top, float right, float bottom, std::uint32_t argb,
                          float z = 0.0f, std::int32_t stride = 24)
    {
        const float corners[6][2] = {{left, top}, {right, top}, {left, bottom},
                                     {right, top}, {right, bottom}, {left, bottom}};
        for (const auto& corner : corners) {
            const float position[3] = {corner[0], corner[1], z};
            const float uv[2] = {0.5f, 0.5f};
            std::memcpy(out, position, 12);
            std::memcpy(out + 12, &argb, 4);
            std::memcpy(out + 16, uv, 8);
            out += stride;
        }
    }

    // One white quad of half size 10 born at (x, y, -100), moving by `velocity` pixels a step.
    static Fixture::Fxb::File OneWhiteQuad(float x, float y, float velocity, std::int32_t orientationMode,
                                           bool premultiplied)
    {
        namespace Q = Fixture::Fxb::QuadField;
        Fixture::Fxb::File file;
        file.straightAlpha = !premultiplied;
        file.root.name = u"root";
        Fixture::Fxb::Node quad = Fixture::Fxb::QuadEmitter(1.0f, 600);
        quad.BurstRepeat(1).Inheritance(0, 1, 1);
        quad.Word(Q::kPositionMode, 1).Vector(Q::kPosition, x, y, -100).Vector(Q::kVelocity, velocity, 0, 0);
        quad.Vector(Q::kScale, 1, 1, 1).Float(Q::kHalfSize, 10).Float(Q::kHalfSize + 4, 10);
        quad.Vector(Q::kCornerColour, 1, 1, 1, 1).Byte(Q::kSingleColour, 1).Float(Q::kAlpha, 1.0f);
        quad.Word(Q::kTextureLayer + Q::kUvMode, 4);
        quad.Word(Q::kOrientationMode, orientationMode).Word(Q::kOrientationSubMode, 1);
        file.root.Add(std::move(quad));
        return file;
    }

    // Builds an instance, steps it `steps` times, then writes its vertices and draws it once.
    void StepAndDraw(const Fixture::Fxb::File& file, int steps)
    {
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, background_, 1.0f, 0);
        fxsln::Image image(Fixture::Fxb::Write(file).bytes);
        ASSERT_TRUE(image.Relocate());
        Effect* effect = Effect::Create(Environment::Get(), image.Root(), image);
        ASSERT_NE(effect, nullptr);
        const UpdateInfo step(1.0f, 65536, 1.0f);
        for (int i = 0; i < steps; ++i) {
            effect->Update(step);
        }
        effect->WriteVertices(&info_);
        effect->Draw(info_);
        Effect::Delete(effect);
    }

    // The white pixels' count and the bounds of the white area.
    struct Coverage {
        int count = 0, left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
    };
    Coverage White()
    {
        const Host::RgbaImage image = ReadBack();
        Coverage c;
        for (UINT y = 0; y < image.height; ++y) {
            for (UINT x = 0; x < image.width; ++x) {
                if (image.At(x, y) == 0xFFFFFFFFu) {
                    ++c.count;
                    c.left = std::min(c.left, static_cast<int>(x));
                    c.right = std::max(c.right, static_cast<int>(x));
                    c.top = std::min(c.top, static_cast<int>(y));
                    c.bottom = std::max(c.bottom, static_cast<int>(y));
                }
            }
        }
        return c;
    }

    std::uint32_t Pixel(int x, int y) { return ReadBack().At(static_cast<UINT>(x), static_cast<UINT>(y)); }

    Testing::HeapAllocator allocator_;
    TestVertices vertices_;
    StandardHash textureNames_;
    std::optional<Fixture::Fx::EnvironmentScope> environment_;
    std::map<std::u16string, std::pair<std::unique_ptr<SlotTexture>, IDirect3DTexture9*>> textures_;
    std::uint32_t background_ = 0xFF000000u;
};

TEST_F(EffectDrawPixelTest, AQuadAtPixel640x360LandsThere)
{
    DrawEffect(QuadNode(), 1, [](std::uint8_t* v) { WriteRect(v, 638, 358, 642, 362, 0xFFFFFFFFu); });
    const Host::RgbaImage image = ReadBack();
    EXPECT_EQ(image.At(638, 358), 0xFFFFFFFFu);
    EXPECT_EQ(image.At(641, 361), 0xFFFFFFFFu);
    EXPECT_EQ(image.At(637, 360), 0xFF000000u);
    EXPECT_EQ(image.At(642, 360), 0xFF000000u);
    EXPECT_EQ(CountPixels(image, 0xFFFFFFFFu), 16);
}

// Each group's formula over the two layers: c the vertex colour, B layer 0, S layer 1.
TEST_F(EffectDrawPixelTest, EachGroupComputesItsFormula)
{
    const std::uint32_t vertex = 0xFF808080u;
    const std::uint32_t base = 0xFF40FF80u;
    const std::uint32_t sub = 0x80204060u;
    AddTexture(u"base", base);
    AddTexture(u"sub", sub);
    const Colour c = FromArgb(vertex);
    const Colour b = FromArgb(base);
    const Colour s = FromArgb(sub);
    const Colour expected[5] = {
        {b.r * c.r, b.g * c.g, b.b * c.b, 1},
        {b.r * c.r * s.a, b.g * c.g * s.a, b.b * c.b * s.a, 1},
        {c.r * b.r + s.r, c.g * b.g + s.g, c.b * b.b + s.b, 1},
        {c.r * b.r - s.r, c.g * b.g - s.g, c.b * b.b - s.b, 1},
        {s.r - c.r * b.r, s.g - c.g * b.g, s.b - c.b * b.b, 1},
    };
    for (int group = 0; group < 5; ++group) {
        Fixture::Fxb::Node quad = QuadNode();
        quad.Word(836, group);
        quad.String(864, u"base").Word(860 + 16, 1);
        quad.String(920, u"sub").Word(916 + 16, 1);
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, background_, 1.0f, 0);
        DrawEffect(quad, 1, [&](std::uint8_t* v) {
            WriteRect(v, 100, 100, 200, 200, vertex, 0.0f, group == 0 ? 24 : 32);
            if (group != 0) {
                // The two-layer layout: the second coordinate set after the first.
                for (int i = 0; i < 6; ++i) {
                    const float uv[2] = {0.5f, 0.5f};
                    std::memcpy(v + i * 32 + 24, uv, 8);
                }
            }
        });
        const std::uint32_t got = Pixel(150, 150);
        EXPECT_TRUE(Host::Testing::ColorNear(got, ToArgb(expected[group]) | 0xFF000000u, 2))
            << "group " << group << ": " << std::hex << got << " wanted " << ToArgb(expected[group]);
    }
}

TEST_F(EffectDrawPixelTest, BlendModesMixWithTheBackground)
{
    background_ = 0xFF406080u;
    const std::uint32_t source = 0x80C02040u;
    const Colour s = FromArgb(source);
    const Colour d = FromArgb(background_);
    auto mix = [&](float sr, float sg, float sb, float dr, float dg, float db) {
        return Colour{s.r * sr + d.r * dr, s.g * sg + d.g * dg, s.b * sb + d.b * db, 1};
    };
    const Colour expected[7] = {
        {s.r, s.g, s.b, 1},
        mix(s.a, s.a, s.a, 1 - s.a, 1 - s.a, 1 - s.a),
        mix(s.a, s.a, s.a, 1, 1, 1),
        mix(0, 0, 0, 1 - s.a, 1 - s.a, 1 - s.a),
        mix(1, 1, 1, 1, 1, 1),
        mix(0, 0, 0, 1 - s.r, 1 - s.g, 1 - s.b),
        mix(1 - d.r, 1 - d.g, 1 - d.b, 1 - s.r, 1 - s.g, 1 - s.b),
    };
    for (int mode = 1; mode <= 6; ++mode) {
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, background_, 1.0f, 0);
        Fixture::Fxb::Node quad = QuadNode();
        quad.Word(788, mode);
        DrawEffect(quad, 1, [&](std::uint8_t* v) { WriteRect(v, 10, 10, 50, 50, source); });
        const std::uint32_t got = Pixel(30, 30) | 0xFF000000u;
        EXPECT_TRUE(Host::Testing::ColorNear(got, ToArgb(expected[mode]) | 0xFF000000u, 2))
            << "mode " << mode << ": " << std::hex << got << " wanted " << ToArgb(expected[mode]);
    }
}

TEST_F(EffectDrawPixelTest, CullingRemovesClockwiseTriangles)
{
    for (int culling = 0; culling < 2; ++culling) {
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, background_, 1.0f, 0);
        Fixture::Fxb::Node quad = QuadNode();
        quad.Byte(824, static_cast<std::uint8_t>(culling));
        DrawEffect(quad, 1, [](std::uint8_t* v) {
            WriteRect(v, 10, 10, 50, 50, 0xFFFFFFFFu);  // clockwise on screen
        });
        EXPECT_EQ(Pixel(20, 20), culling ? 0xFF000000u : 0xFFFFFFFFu) << "culling " << culling;
    }
}

// The scene depth in the depth texture (stage 2) fades the alpha by |d - z| x threshold.
TEST_F(EffectDrawPixelTest, SoftQuadsFadeNearTheSceneDepth)
{
    AddTexture(u"depth", 0xFF800000u);  // red 0.5
    RenderContext::Get().textureSlots[2] = textures_[u"depth"].second;
    Fixture::Fxb::Node quad = QuadNode();
    // Blend mode 1 over black shows the faded alpha: |0.5 - 0| x threshold 1.
    quad.Word(788, 1).Word(1152, 1).Float(1156, 1.0f);
    DrawEffect(quad, 1, [](std::uint8_t* v) { WriteRect(v, 10, 10, 50, 50, 0xFFFFFFFFu); });
    EXPECT_TRUE(Host::Testing::ColorNear(Pixel(30, 30), 0xFF808080u, 2)) << std::hex << Pixel(30, 30);
}

TEST_F(EffectDrawPixelTest, FogMixesTheFogColourByViewDepth)
{
    // A perspective projection: w = view z, x and y scaled by 1/60.
    math::Matrix::Set(info_.projectionMatrix, 1.0f / 60.0f, 0, 0, 0, 0, 1.0f / 60.0f, 0, 0, 0, 0, 0.01f, 1, 0, 0, 0,
                      0);
    const FogRecord fog{{0.0f, 0.0f, 1.0f, 1.0f}, 0.0f, 1.0f, 10.0f, 110.0f};
    info_.fog = &fog;
    Fixture::Fxb::Node quad = QuadNode();
    quad.Float(832, 1.0f);
    DrawEffect(quad, 1, [](std::uint8_t* v) { WriteRect(v, -30, -30, 30, 30, 0xFFFF0000u, 60.0f); });
    // 60 lies halfway: half red, half blue.
    EXPECT_TRUE(Host::Testing::ColorNear(Pixel(640, 360), 0xFF800080u, 2)) << std::hex << Pixel(640, 360);
    info_.fog = nullptr;
}

TEST_F(EffectDrawPixelTest, LitQuadsTakeLightColourOnNormalsFacingTheLight)
{
    // Layer mode 5 lights with specular; its second layer is missing, so group 0 with flags 23.
    AddTexture(u"white", 0xFFFFFFFFu);
    struct Case {
        float normalY;
        float specular;  // specular colour red
        std::uint32_t expected;
    };
    // Light travels down -y: a normal (0, 1, 0) faces it. Ambient is 1 for this mode, so the
    // vertex colour 0.25 becomes (0.7 k + 1) x 0.25.
    const Case cases[] = {
        {1.0f, 0.0f, 0xFF6D6D6Du},   // k = 1: 0.425
        {-1.0f, 0.0f, 0xFF404040u},  // k = 0: 0.25
    };
    for (const Case& c : cases) {
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, background_, 1.0f, 0);
        Fixture::Fxb::Node quad = QuadNode();
        quad.Word(836, 5).Float(840, 1.0f).Float(844, c.specular);
        quad.String(864, u"white").Word(860 + 16, 1);
        DrawEffect(quad, 1, [&](std::uint8_t* v) {
            const float corners[6][2] = {{10, 10}, {50, 10}, {10, 50}, {50, 10}, {50, 50}, {10, 50}};
            for (const auto& corner : corners) {
                // The group-0 lit layout on the 60-byte stride: position, normal, colour, coordinates.
                const float position[3] = {corner[0], corner[1], 0.0f};
                const float normal[3] = {0.0f, c.normalY, 0.0f};
                const std::uint32_t colour = 0xFF404040u;
                const float uv[2] = {0.5f, 0.5f};
                std::memcpy(v, position, 12);
                std::memcpy(v + 12, normal, 12);
                std::memcpy(v + 24, &colour, 4);
                std::memcpy(v + 28, uv, 8);
                v += 60;
            }
        });
        EXPECT_TRUE(Host::Testing::ColorNear(Pixel(30, 30), c.expected, 2))
            << "normal " << c.normalY << ": " << std::hex << Pixel(30, 30);
    }
}

TEST_F(EffectDrawPixelTest, SpecularAddsLightColourTimesSpecularColour)
{
    AddTexture(u"white", 0xFFFFFFFFu);
    // Viewer along +z (identity view), light from +y: the half vector between them.
    Fixture::Fxb::Node quad = QuadNode();
    quad.Word(836, 5).Float(840, 1.0f).Float(844, 1.0f);
    quad.String(864, u"white").Word(860 + 16, 1);
    DrawEffect(quad, 1, [&](std::uint8_t* v) {
        const float corners[6][2] = {{10, 10}, {50, 10}, {10, 50}, {50, 10}, {50, 50}, {10, 50}};
        for (const auto& corner : corners) {
            const float position[3] = {corner[0], corner[1], 0.0f};
            const float normal[3] = {0.0f, 1.0f, 0.0f};
            const std::uint32_t colour = 0xFF000000u;
            std::memcpy(v, position, 12);
            std::memcpy(v + 12, normal, 12);
            std::memcpy(v + 24, &colour, 4);
            v += 60;
        }
    });
    // Black vertex colour: only the specular term shows, in red (specular colour (1, 0, 0)).
    const std::uint32_t got = Pixel(30, 30);
    EXPECT_GT((got >> 16) & 0xFF, 0x20u) << std::hex << got;
    EXPECT_EQ(got & 0xFFFF, 0u) << std::hex << got;
}

TEST_F(EffectDrawPixelTest, PointSpritesTakeTheirSizeFromPointSpriteScale)
{
    AddTexture(u"white", 0xFFFFFFFFu);
    // Clip z = view z, so the size is 1440 x w / z.
    math::Matrix::Set(info_.projectionMatrix, 1.0f / 640.0f, 0, 0, 0, 0, -1.0f / 360.0f, 0, 0, 0, 0, 1.0f, 0, -1, 1,
                      0, 1);
    Fixture::Fxb::Node simple(Fixture::Fxb::kSimpleParticle);
    simple.name = u"simple";
    simple.size = 600;
    simple.DrawKind(kDrawSimpleParticle).DrawOrder(1.0f).Visible(true).Life(10).EmissionMode(0).BurstCount(1).BurstLength(1);
    simple.String(512, u"white");
    DrawEffect(simple, 1, [](std::uint8_t* v) {
        const float position[4] = {640.0f, 360.0f, 0.5f, 0.01f};  // 1440 x 0.01 / 0.5 = 28.8 pixels
        const std::uint32_t colour = 0xFFFFFFFFu;
        std::memcpy(v, position, 16);
        std::memcpy(v + 16, &colour, 4);
    });
    const Host::RgbaImage image = ReadBack();
    int across = 0;
    for (UINT x = 600; x < 680; ++x) {
        across += image.At(x, 360) == 0xFFFFFFFFu;
    }
    EXPECT_GE(across, 28);
    EXPECT_LE(across, 30);
}

// The SimpleParticle recipe stepped by the runtime and written by its point writer: three
// sprites of 1440 x 0.01 / 0.5 = 28.8 pixels centred where the points lie (the positions
// fxdump prints for the recipe after three frames).
TEST_F(EffectDrawPixelTest, SimpleParticlesDrawAsPointSpritesWhereTheirPointsLie)
{
    AddTexture(u"white", 0xFFFFFFFFu);
    // 1000 pixels a unit from the centre of the target, y up; clip z = view z.
    math::Matrix::Set(info_.projectionMatrix, 1000.0f / 640.0f, 0, 0, 0, 0, 1000.0f / 360.0f, 0, 0, 0, 0, 1.0f, 0, 0, 0,
                      0, 1);
    StepAndDraw(Fixture::Fxb::SimpleParticles(), 3);
    const Host::RgbaImage image = ReadBack();
    // World (0.2, 0.1), (0.1, 0.05) and (0, 0).
    const int centres[3][2] = {{840, 260}, {740, 310}, {640, 360}};
    for (const auto& centre : centres) {
        const UINT y = static_cast<UINT>(centre[1]);
        int left = 1 << 30;
        int right = -1;
        for (int x = centre[0] - 40; x <= centre[0] + 40; ++x) {
            if (image.At(static_cast<UINT>(x), y) == 0xFFFFFFFFu) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
        EXPECT_NEAR(right - left + 1, 29, 1) << centre[0];
        EXPECT_NEAR((left + right) / 2.0, centre[0], 1.0) << centre[0];
    }
    const Coverage drawn = White();
    EXPECT_NEAR(drawn.count, 3 * 29 * 29, 3 * 2 * 29);
    EXPECT_NEAR(drawn.top, 260 - 14, 1);
    EXPECT_NEAR(drawn.bottom, 360 + 14, 1);
}

// The game's landing puff seen through its 2D camera (pixel units, y down, clip z = z / 1280 + 0.5)
// and placed as the game places it, by the effect's world matrix, at pixel (640, 400): the grey
// GPU cloud draws first, then the dust. The dust points stay a few pixels wide in the sand colour,
// the cloud sits at the puff's place, and nothing draws black.
TEST_F(EffectDrawPixelTest, TheLandingPuffDrawsSmallSandDustAfterItsGreyCloud)
{
    if (const char* missing = MissingGpuParticleCapability(device_)) {
        GTEST_SKIP() << "the OpenGL driver lacks " << missing;
    }
    background_ = 0xFF2A5078u;
    math::Matrix::Set(info_.projectionMatrix, 2.0f / 1280.0f, 0, 0, 0, 0, -2.0f / 720.0f, 0, 0, 0, 0, 1.0f / 1280.0f, 0,
                      -1, 1, 0.5f, 1);
    fxsln::Image image(Fixture::Fxb::MakeRecipe("landing-puff"));
    ASSERT_TRUE(image.Relocate());
    Effect* effect = Effect::Create(Environment::Get(), image.Root(), image);
    ASSERT_NE(effect, nullptr);
    const float placement[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 640, 400, 0, 1};
    effect->SetWorldMatrix(placement);
    constexpr int kFrames = 4;
    for (int frame = 0; frame < kFrames; ++frame) {
        effect->Update(UpdateInfo(1.0f, 65536, 1.0f));
        effect->WriteVertices(&info_);
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, background_, 1.0f, 0);
        effect->Draw(info_);
    }
    Effect::Delete(effect);
    const Host::RgbaImage frame = ReadBack();
    int dark = 0;
    int sand = 0;
    int grey = 0;
    for (UINT y = 300; y < 500; ++y) {
        for (UINT x = 540; x < 740; ++x) {
            const std::uint32_t c = frame.At(x, y);
            const int r = static_cast<int>((c >> 16) & 0xFF);
            const int g = static_cast<int>((c >> 8) & 0xFF);
            const int b = static_cast<int>(c & 0xFF);
            dark += r + g + b < 60;
            // Sand (CCB38C at birth): red over green over blue.
            sand += r > 0x80 && r > g && g > b && r - b > 0x20;
            grey += r > 0x90 && std::abs(r - g) < 12 && b >= g && b - g < 24;
        }
    }
    EXPECT_EQ(dark, 0) << "black pixels near the puff";
    EXPECT_GT(sand, 14) << "the dust's points";
    EXPECT_LT(sand, 14 * 12 * 12) << "dust points of at most about 12 pixels";
    EXPECT_GT(grey, 50) << "the cloud";
    SaveLastImageIfFailed();
}

// Quad effects stepped by the runtime and written by the Quad writers, not filled by hand.
TEST_F(EffectDrawPixelTest, AMovingQuadIsDrawnWhereItHasMoved)
{
    // Born on the first step at x 640, two pixels a step afterwards.
    StepAndDraw(OneWhiteQuad(640, 360, 2, 0, false), 1);
    const Coverage born = White();
    EXPECT_EQ(born.count, 400);
    EXPECT_EQ(born.left, 630);
    EXPECT_EQ(born.right, 649);
    EXPECT_EQ(born.top, 350);
    EXPECT_EQ(born.bottom, 369);
    StepAndDraw(OneWhiteQuad(640, 360, 2, 0, false), 11);
    const Coverage moved = White();
    EXPECT_EQ(moved.count, 400);
    EXPECT_EQ(moved.left, 650);
    EXPECT_EQ(moved.right, 669);
}

// A Quad in the slot of a group, with a goal modifier under it that blends it from its birth
// place onto the goal over the first 5% of its 600-step life, then holds it there.
TEST_F(EffectDrawPixelTest, AGoalModifierDrawsAQuadOntoTheGoalPixel)
{
    namespace Fxb = Fixture::Fxb;
    Fxb::File file = OneWhiteQuad(640, 360, 0, 0, false);
    Fxb::Node quad = std::move(file.root.children[0]);
    file.root.children.clear();
    quad.Add(Fxb::Node(Fxb::kGoal).Byte(45, 1).Float(144, 0.0f).Float(148, 0.05f).Vector(156, 900, 200, -100));
    // One white, opaque, unscaled slot at the origin for the whole test.
    Fxb::Node group(Fxb::kNull);
    group.Life(600).EmissionMode(0).BurstCount(1).BurstLength(1).BurstRepeat(1);
    group.Vector(Fxb::QuadField::kScale + Fxb::QuadField::kGroupDelta, 1, 1, 1);
    group.Vector(588, 1, 1, 1).Float(636, 1.0f);
    group.Add(std::move(quad));
    file.root.Add(std::move(group));
    struct Case {
        int steps;
        int centreX, centreY;
    };
    // After n steps the age is n / 600: a thirtieth of the way after the birth step, halfway
    // after 15.
    const Case cases[] = {{1, 649, 355}, {15, 770, 280}, {30, 900, 200}, {60, 900, 200}};
    for (const Case& c : cases) {
        StepAndDraw(file, c.steps);
        const Coverage drawn = White();
        EXPECT_NEAR(drawn.count, 400, 40) << "step " << c.steps;
        EXPECT_NEAR(drawn.left, c.centreX - 10, 1) << "step " << c.steps;
        EXPECT_NEAR(drawn.right, c.centreX + 9, 1) << "step " << c.steps;
        EXPECT_NEAR(drawn.top, c.centreY - 10, 1) << "step " << c.steps;
        EXPECT_NEAR(drawn.bottom, c.centreY + 9, 1) << "step " << c.steps;
    }
    EXPECT_EQ(Pixel(900, 200), 0xFFFFFFFFu) << "on the goal pixel";
}

TEST_F(EffectDrawPixelTest, Mode2FacesTheCameraFromTwoEyePositions)
{
    for (const bool premultiplied : {false, true}) {
        // Eye straight in front: the whole 20 x 20 face.
        math::Matrix::SetTranslationRow(info_.cameraMatrix, 640, 360, -1000);
        StepAndDraw(OneWhiteQuad(640, 360, 0, 2, premultiplied), 2);
        const Coverage front = White();
        EXPECT_NEAR(front.count, 400, 40) << "premultiplied " << premultiplied;
        EXPECT_EQ(front.top, 350);
        EXPECT_EQ(front.bottom, 369);
        // Eye 60 degrees off to the right: the quad turns about y and shows half its width.
        const float angle = 3.14159265f / 3;
        math::Matrix::SetTranslationRow(info_.cameraMatrix, 640 + 900 * std::sin(angle), 360,
                                        -100 - 900 * std::cos(angle));
        StepAndDraw(OneWhiteQuad(640, 360, 0, 2, premultiplied), 2);
        const Coverage side = White();
        EXPECT_NEAR(side.count, 200, 30) << "premultiplied " << premultiplied;
        EXPECT_NEAR(side.right - side.left + 1, 10, 1);
        EXPECT_EQ(side.top, 350);
        EXPECT_EQ(side.bottom, 369);
    }
}

// A white Particle of size 10 sqrt 2 born at (640, 360, -100), two pixels a step along x: rolled
// 0 it is the 20 x 20 square, rolled 45 degrees the diamond of the same area; both land on the box of
// the vertex positions the runtime wrote (the ones fxdump prints).
TEST_F(EffectDrawPixelTest, AParticleIsDrawnWhereItsVerticesSay)
{
    namespace Fxb = Fixture::Fxb;
    namespace Q = Fxb::QuadField;
    namespace P = Fxb::ParticleField;
    struct Case {
        float roll;
        int steps;
        int left, right, top, bottom;
    };
    const Case cases[] = {{0.0f, 1, 630, 649, 350, 369}, {0.0f, 11, 650, 669, 350, 369}, {45.0f, 1, 626, 653, 346, 373}};
    for (const Case& c : cases) {
        Fxb::File file;
        file.straightAlpha = true;
        file.root.name = u"root";
        Fxb::Node particle(Fxb::kParticle);
        particle.DrawKind(1).Visible(true).Life(600).EmissionMode(0).BurstCount(1).BurstLength(1).BurstRepeat(1);
        particle.Inheritance(0, 1, 1);
        particle.Word(Q::kPositionMode, 1).Vector(Q::kPosition, 640, 360, -100).Vector(Q::kVelocity, 2, 0, 0);
        particle.Word(Q::kRotationMode, 1).Vector(Q::kRotation, 0, 0, c.roll);
        particle.Vector(Q::kScale, 14.1421356f, 14.1421356f, 1);
        particle.Vector(P::kColour, 1, 1, 1, 1).Float(P::kAlpha, 1.0f);
        particle.Word(P::kTextureLayer + Q::kUvMode, 4);
        file.root.Add(std::move(particle));

        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, background_, 1.0f, 0);
        fxsln::Image image(Fxb::Write(file).bytes);
        ASSERT_TRUE(image.Relocate());
        Effect* effect = Effect::Create(Environment::Get(), image.Root(), image);
        ASSERT_NE(effect, nullptr);
        for (int i = 0; i < c.steps; ++i) {
            effect->Update(UpdateInfo(1.0f, 65536, 1.0f));
        }
        effect->WriteVertices(&info_);
        // The written positions' box, in pixels.
        const auto* v = static_cast<const std::uint8_t*>(effect->Slot0()->drawTable.rows[0].records[0].firstVertex);
        ASSERT_NE(v, nullptr);
        float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
        for (int k = 0; k < 6; ++k) {
            float xy[2];
            std::memcpy(xy, v + 24 * k, 8);
            minX = std::min(minX, xy[0]);
            maxX = std::max(maxX, xy[0]);
            minY = std::min(minY, xy[1]);
            maxY = std::max(maxY, xy[1]);
        }
        effect->Draw(info_);
        Effect::Delete(effect);
        const Coverage drawn = White();
        const std::string name = "roll " + std::to_string(c.roll) + " steps " + std::to_string(c.steps);
        // The diamond's slanted edges round by the rasteriser's rules: a pixel either way.
        EXPECT_NEAR(drawn.count, 400, 30) << name;
        EXPECT_NEAR(drawn.left, c.left, 1) << name;
        EXPECT_NEAR(drawn.right, c.right, 1) << name;
        EXPECT_NEAR(drawn.top, c.top, 1) << name;
        EXPECT_NEAR(drawn.bottom, c.bottom, 1) << name;
        EXPECT_NEAR(drawn.left, minX, 1.0f) << name;
        EXPECT_NEAR(drawn.right + 1, maxX, 1.0f) << name;
        EXPECT_NEAR(drawn.top, minY, 1.0f) << name;
        EXPECT_NEAR(drawn.bottom + 1, maxY, 1.0f) << name;
    }
}

}  // namespace
}  // namespace pfx::testing

namespace pfx::testing {
namespace {

// The ribbon fxdump prints for the "stripe-ribbon" recipe: after 11 steps its points run from
// (640, 340) (the oldest, moved ten steps of 4) to (640, 300), its edges at x 630 and 650.
TEST_F(EffectDrawPixelTest, AStripeRibbonCoversTheBandBetweenItsEdges)
{
    for (const bool premultiplied : {false, true}) {
        Fixture::Fxb::File file = Fixture::Fxb::StripeRibbon();
        file.straightAlpha = !premultiplied;
        StepAndDraw(file, 11);
        const Coverage ribbon = White();
        EXPECT_NEAR(ribbon.count, 800, 40) << "premultiplied " << premultiplied;
        EXPECT_NEAR(ribbon.left, 630, 1);
        EXPECT_NEAR(ribbon.right, 649, 1);
        EXPECT_NEAR(ribbon.top, 300, 1);
        EXPECT_NEAR(ribbon.bottom, 339, 1);
    }
}

}  // namespace
}  // namespace pfx::testing
