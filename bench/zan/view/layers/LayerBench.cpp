// 500 sprite layers a frame, each against a baseline measured in the same iteration on the same
// device (Bench::MeasureRatio's "ratio" counter is measured time / baseline time):
// - SpriteLayoutLayers: each layer's sprite layout Update + Render, against the same quads as
//   Zan::Sprite objects placed and drawn with the same states (aim: at most 1.3);
// - PlayerLayers: a player's Update, PrepareRender and Render of a document of those layers,
//   against the same 500 quads drawn through the platform's GX4::Sprite (aim: at most 1.5);
// - LayerLookup: a script reading a layout value through the layer ("item.textureFilter", found
//   by the layer's member lookup), against the same value read from the layout's own instance
//   (aim: at most 3).
// Every frame ends with a read of one pixel, so the rasteriser's work counts on both sides.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/script/bind/MachineData.h"
#include "core/script/bind/Sqrat.h"
#include "bench/support/MeasureRatio.h"
#include "host/d3d9/D3D9.h"
#include "host/d3d9/Screenshot.h"
#include "host/window/Window.h"
#include "platform/graphics/ID3D9Device.h"
#include "platform/graphics/IGraphics.h"
#include "platform/graphics/IGraphicsContext.h"
#include "platform/graphics/effect/EmbeddedEffects.h"
#include "platform/graphics/sprite/Sprite.h"
#include "zan/core/document/KeyFrame.h"
#include "zan/core/document/ZanData.h"
#include "zan/core/resource/ImageResource.h"
#include "zan/view/SpriteLayout.h"
#include "zan/core/document/Layer.h"
#include "zan/core/document/Player.h"
#include "zan/core/document/ZanController.h"
#include "zan/core/sprite/Sprite.h"

namespace {

// Back buffer size; the placements keep each 32 x 32 quad inside it.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
// Layers, layouts, Zan sprites and GX4 sprites each come in this count, matched index for index.
constexpr int kLayers = 500;
constexpr int kSize = 32;

// A window procedure that answers every message with 0.
LRESULT Procedure(HWND, UINT, WPARAM, LPARAM) { return 0; }

// A layer's fixed pose: top-left corner in pixels and angle in whole degrees.
struct Placement {
    float x, y, angle;
};

// Shared state of all three benchmarks, built once by TheScene. It holds GX4 graphics, a Zan
// backend over its device, one white texture, and kLayers layers with matching Zan and GX4 sprites
// at the same placements.
struct Scene {
    Scene()
    {
        // Keeps a driver already set in the environment; otherwise the offscreen one is used.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        WNDCLASSEXA windowClass{};
        windowClass.lpfnWndProc = Procedure;
        windowClass.lpszClassName = "layer-bench";
        RegisterClassExA(&windowClass);
        window = CreateWindowExA("layer-bench", "layer bench", kWidth, kHeight);
        graphics = GX4::CreateGraphics();
        graphics->Create(window, kWidth, kHeight, false);
        // The Zan backend and the readback both work on the device that GX4 graphics created, so
        // both paths draw into one back buffer.
        device = (*graphics->GetDevice())->GetDevice();
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        backend = std::make_unique<Zan::CZanDX_GXCommon>(device, graphics);
        // Zan code reaches the backend through this global; the destructor clears it before the
        // backend goes.
        Zan::GraphicsInstance() = backend.get();
        Zan::SpriteLayout::ClassBinder();

        texture = backend->CreateTexture(kSize, kSize, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 0, 1);
        {
            // Opaque white, so that what is drawn shows.
            int pitch = 0;
            // Rows are stepped by the returned pitch, which may exceed 32 x 4 bytes. Each row gets
            // 128 bytes of 0xFF, which is white with full alpha. A null lock skips the loop, and
            // the block ends bits right after the fill.
            const std::shared_ptr<void> bits = backend->LockTextureRect(texture, 0, nullptr, 0, &pitch);
            for (int y = 0; bits && y < kSize; ++y)
                std::memset(static_cast<std::uint8_t*>(bits.get()) + y * pitch, 0xFF, kSize * 4);
        }
        gx4Texture = graphics->CreateTexture(kSize, kSize, D3DFMT_A8R8G8B8);
        // Every GX4 sprite draws with this one effect, built from embedded data.
        const GX4::D3D9Effect::EmbeddedEffect data = GX4::D3D9Effect::SpriteEffectData();
        effect = graphics->CreateEffect(data.bytes, data.length);

        // Resource ID 1 is the one every key frame names; the document keeps the image through its
        // GetSelf pointer.
        auto* image = new Zan::ImageResource();
        image->texture = texture;
        image->src_width = kSize;
        image->src_height = kSize;
        image->resourceID = 1;
        document.resources.push_back(image->GetSelf());

        // Fixed seed, so the placements repeat across runs; each step drops the low 8 bits.
        std::uint32_t seed = 12345;
        const auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        for (int i = 0; i < kLayers; ++i) {
            // x in 0..1247 and y in 0..687 keep the 32-pixel quad inside 1280 x 720; the angle is
            // 0..359 degrees.
            const Placement p{static_cast<float>(next() % (kWidth - kSize)),
                              static_cast<float>(next() % (kHeight - kSize)), static_cast<float>(next() % 360)};
            placements.push_back(p);

            std::shared_ptr<Zan::Layer> layer = Zan::Layer::CreateShared();
            layer->stName = "layer" + std::to_string(i);
            // IDs run from 1 to 500.
            layer->layerID = i + 1;
            // Points into the Scene, which owns both the document and, through it, this layer.
            layer->document = &document;
            layer->dst_x = p.x;
            layer->dst_y = p.y;
            auto* key = new Zan::KeyFrame();
            key->beginFrame = 0;
            // One key from frame 0, active for the first 1,000,000 frames.
            key->activeLength = 1000000;
            key->resourceID = 1;
            key->layerX = p.x;
            key->layerY = p.y;
            auto layout = std::make_shared<Zan::SpriteLayout>();
            // The layout's angle and its alpha of 0.5 match the baseline's rotation and its 0x7F
            // alpha.
            layout->roll_z = p.angle;
            layout->alpha = 0.5f;
            // The owner is bound before the layout joins the key. scene.layouts keeps the layout
            // for BM_SpriteLayoutLayers, which drives layouts without a player.
            layout->SetOwner(layer);
            key->layout = layout;
            layer->keys.emplace_back(key);
            layer->SetResource(document.resources.front());
            document.layers.push_back(layer);
            layouts.push_back(layout);

            Zan::Sprite& sprite = sprites.emplace_back();
            sprite.Setup(texture, 0, 0, kSize, kSize, 0, 0);
            // A deque, so adding sprites never moves those already made, and this reference stays
            // valid.
            GX4::Sprite& gx4 = gx4Sprites.emplace_back();
            // The pivot sits at the quad's centre (16, 16); DrawGx4Sprites translates by p plus
            // half a size, putting the quad where the Zan sprite sits.
            gx4.Create(gx4Texture, 0.0f, 0.0f, kSize, kSize, kSize * 0.5f, kSize * 0.5f);
            gx4.SetEffect(effect, 0);
        }
    }

    // The player and script machine go before the layers they use, and the layouts and document
    // before the textures. Everything made through the backend goes before it, the backend before
    // the graphics whose device it wraps, and the window last.
    ~Scene()
    {
        player.reset();
        if (machine != nullptr)
            sq_close(machine);
        layouts.clear();
        document.layers.clear();
        document.resources.clear();
        sprites.clear();
        gx4Sprites.clear();
        texture = Zan::TextureHandle();
        gx4Texture = GX4::TextureHandle();
        effect.reset();
        Zan::GraphicsInstance() = nullptr;
        backend.reset();
        graphics->Release();
        graphics.reset();
        Host::ReleaseWindow(window);
    }

    // Reading back makes the frame wait for the device; DoNotOptimize keeps the read.
    void Finish()
    {
        Host::RgbaImage image;
        Host::ReadBackBuffer(device, image);
        benchmark::DoNotOptimize(image.pixels.data());
    }

    HWND window = nullptr;
    std::shared_ptr<GX4::IGraphics> graphics;
    IDirect3DDevice9* device = nullptr;
    std::unique_ptr<Zan::CZanDX_GXCommon> backend;
    Zan::TextureHandle texture;
    GX4::TextureHandle gx4Texture;
    std::shared_ptr<GX4::D3D9Effect::Resource> effect;
    Zan::ZanData document;
    // Declared after document, so document is constructed before it and destroyed after it.
    Zan::ZanController controller{&document};
    // Player and machine stay empty until BM_PlayerLayers first runs.
    std::unique_ptr<Zan::Player> player;
    HSQUIRRELVM machine = nullptr;
    std::vector<Placement> placements;
    std::vector<std::shared_ptr<Zan::SpriteLayout>> layouts;
    std::vector<Zan::Sprite> sprites;
    std::deque<GX4::Sprite> gx4Sprites;
};

// Built on first use by any benchmark, including BM_LayerLookup, which needs only the image
// resource.
Scene& TheScene()
{
    static Scene scene;
    return scene;
}

// The baseline of the layout path: what a sprite layout does to its sprite, with its states.
void DrawSprites(Scene& scene)
{
    // Sets, once per frame, the states a sprite layout draws with: no depth, blending on, point
    // sampling, the alpha state and blend mode 1.
    Zan::IGraphics& graphics = *scene.backend;
    graphics.Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    graphics.SetDepthState(false, false);
    graphics.SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    graphics.SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    graphics.SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    graphics.SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
    graphics.SetAlphaState(true, false);
    graphics.SetBlendMode(1);
    for (int i = 0; i < kLayers; ++i) {
        Zan::Sprite& sprite = scene.sprites[i];
        const Placement& p = scene.placements[i];
        // Setup runs every frame, so its cost counts on the baseline side as well. Then come a
        // scale of 1 and a rotation about the centre (16, 16), then the move to (x, y).
        sprite.Setup(scene.texture, 0, 0, kSize, kSize, 0, 0);
        sprite.Scale(1, 1, 1, kSize * 0.5f, kSize * 0.5f, 0);
        sprite.Rotate(0, 0, p.angle, kSize * 0.5f, kSize * 0.5f, 0);
        sprite.Translate(p.x, p.y, 0);
        // Alpha 0x7F is 127, which is 0.5 x 255 = 127.5 from the layouts' alpha, rounded down; the
        // RGB is white.
        sprite.SetColor(0x7FFFFFFFu);
        sprite.Build(0, 0, 0);
        // The texture is bound before each sprite's Render, as per-draw state.
        graphics.SetTexture(scene.texture, 0);
        sprite.Render(0, 0, 0);
    }
    scene.Finish();
}

void BM_SpriteLayoutLayers(benchmark::State& state)
{
    Scene& scene = TheScene();
    // DrawSprites is the baseline; the layouts' Update and Render are the measured side.
    Bench::MeasureRatio(
        state, [&scene] { DrawSprites(scene); },
        [&scene] {
            scene.backend->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
            for (const auto& layout : scene.layouts) {
                layout->Update();
                layout->Render(0, 0);
            }
            scene.Finish();
        });
    state.SetItemsProcessed(state.iterations() * kLayers);
}

void DrawGx4Sprites(Scene& scene)
{
    // Draws go between the context's BeginScene and EndScene, and the readback follows EndScene.
    GX4::IGraphicsContext& context = **scene.graphics->GetContext();
    context.BeginScene();
    context.Clear(0xFF000000);
    for (int i = 0; i < kLayers; ++i) {
        GX4::Sprite& sprite = scene.gx4Sprites[i];
        const Placement& p = scene.placements[i];
        sprite.ResetTransform();
        // The angle is scaled by π/180, because the placement holds degrees and this rotation
        // takes radians.
        sprite.Rotate(0.0f, 0.0f, p.angle * 0.017453292f);
        sprite.Translate(p.x + kSize * 0.5f, p.y + kSize * 0.5f, 0.0f);
        sprite.Render();
    }
    context.EndScene();
    scene.Finish();
}

void BM_PlayerLayers(benchmark::State& state)
{
    Scene& scene = TheScene();
    // Setup runs only on the first call, since the benchmark library may call this function more
    // than once and the player persists in the scene.
    if (!scene.player) {
        // A player draws only a staged document, and stages only with a script table.
        scene.machine = sq_open(1024);
        Sqrat::detail::MachineData::Get(scene.machine);
        scene.player = scene.controller.CreatePlayer(nullptr);
        Sqrat::Object table = Sqrat::Table(scene.machine);
        // The staging table is also reachable from the root table as doc.
        Sqrat::RootTable(scene.machine).Bind("doc", table);
        // A nonzero result from attaching or staging marks the run as failed before any timing.
        if (scene.player->AttachToVM(scene.machine, &table, false) != 0 || scene.player->BeginStage(0) != 0) {
            state.SkipWithError("the document did not stage");
            return;
        }
        // The layers must show: one frame, then the pixel under the first layer's centre.
        scene.player->Update();
        scene.player->PrepareRender();
        scene.backend->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        scene.backend->BeginScene();
        scene.player->Render(0, 0);
        scene.backend->EndScene();
        Host::RgbaImage image;
        Host::ReadBackBuffer(scene.device, image);
        const Placement& first = scene.placements.front();
        // The clear leaves RGB 0, so a zero RGB at the first layer's centre means nothing was
        // drawn there.
        if ((image.At(static_cast<UINT>(first.x + kSize * 0.5f), static_cast<UINT>(first.y + kSize * 0.5f)) & 0xFFFFFF) == 0) {
            state.SkipWithError("the player drew nothing");
            return;
        }
    }
    Bench::MeasureRatio(
        state, [&scene] { DrawGx4Sprites(scene); },
        [&scene] {
            scene.backend->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
            scene.player->Update();
            scene.player->PrepareRender();
            scene.backend->BeginScene();
            scene.player->Render(0, 0);
            scene.backend->EndScene();
            scene.Finish();
        });
    state.SetItemsProcessed(state.iterations() * kLayers);
}

// Runs the compiled closure on the top of the stack with the root table as `this`.
void Call(HSQUIRRELVM v, const Sqrat::Object& closure)
{
    // Pushes the closure, then the root table as this. sq_call takes that one parameter, keeps no
    // return value and leaves the closure, which the pop removes, so the stack height is
    // unchanged. Any script error aborts the run.
    closure.Push(v);
    sq_pushroottable(v);
    if (SQ_FAILED(sq_call(v, 1, SQFalse, SQFalse)))
        std::abort();
    sq_pop(v, 1);
}

Sqrat::Object Compile(HSQUIRRELVM v, const std::string& source)
{
    // Compiling pushes the closure on success; a compile error aborts the run.
    if (SQ_FAILED(sq_compilebuffer(v, source.c_str(), static_cast<SQInteger>(source.size()), "bench", SQTrue)))
        std::abort();
    // Holding the closure as an object lets it be popped, leaving the stack as it was.
    Sqrat::Object closure = Sqrat::Object::FromStack(v, -1);
    sq_pop(v, 1);
    return closure;
}

void BM_LayerLookup(benchmark::State& state)
{
    // A VM of its own, separate from the player's.
    HSQUIRRELVM v = sq_open(1024);
    Sqrat::detail::MachineData::Get(v);
    {
        // The inner block ends the layer, the layout and the compiled closures before sq_close.
        std::shared_ptr<Zan::Layer> layer = Zan::Layer::CreateShared();
        layer->stName = "item";
        auto* key = new Zan::KeyFrame();
        auto layout = std::make_shared<Zan::SpriteLayout>();
        layout->SetOwner(layer);
        key->layout = layout;
        layer->keys.emplace_back(key);
        // TheScene builds the full scene if it is not built yet, for the image resource the layer
        // uses.
        layer->SetResource(TheScene().document.resources.front());
        // Selects a key for frame 0, so the layer has a current layout to read through.
        layer->SelectKeyForFrame(0, {});
        // Bound into the root table, so the scripts name the layer item.
        layer->BindToScript(Sqrat::RootTable(v));
        layout->BindToScript();
        // Each script reads textureFilter 10,000 times: either through the layer's lookup on every
        // read, or from item.layout fetched once.
        const Sqrat::Object throughLayer =
            Compile(v, "local s = 0; for (local i = 0; i < 10000; ++i) s += item.textureFilter; return s;");
        const Sqrat::Object plain = Compile(
            v, "local l = item.layout; local s = 0; for (local i = 0; i < 10000; ++i) s += l.textureFilter; return s;");
        // plain is the baseline; the read through the layer is the measured side.
        Bench::MeasureRatio(state, [&] { Call(v, plain); }, [&] { Call(v, throughLayer); });
        // The script binding is removed before the layer is released.
        layer->UnbindScript();
        layer->ReleaseSelf();
    }
    sq_close(v);
}

// Each benchmark reports in milliseconds and runs for at least its given number of seconds.
BENCHMARK(BM_SpriteLayoutLayers)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PlayerLayers)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LayerLookup)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

// Defines main, which runs the registered benchmarks.
BENCHMARK_MAIN();
