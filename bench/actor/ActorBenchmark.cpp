// 2,000 animated actors in 8 groups, each key frame holding a sprite, a body box and a second-list
// box: every frame the groups run their two-pass update (update, then a swept move against the
// shared world) and the actors draw through a render slot after a 2D camera. The baseline draws
// the same 2,000 sprites straight through GX4::Sprite. "ratio" is the actor frame's time over
// the sprite frame's, measured in alternation within one run (target <= 2).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <deque>
#include <vector>

#include "app/script/bind/Sqrat.h"
#include "app/system/System.h"
#include "bench/support/HeadlessEngine.h"
#include "engine/actor/Actor2D.h"
#include "engine/actor/Actor2DGroup.h"
#include "engine/actor/Actor2DManager.h"
#include "engine/actor/World2D.h"
#include "engine/animation/AnimationControllerBase.h"
#include "engine/render/Camera2D.h"
#include "engine/render/CommandSlot.h"
#include "host/d3d9/Screenshot.h"
#include "platform/graphics/IGraphics.h"
#include "platform/graphics/IGraphicsContext.h"
#include "platform/graphics/effect/EmbeddedEffects.h"
#include "platform/graphics/sprite/Sprite.h"
#include "tools/animfile/AnimationFileWriter.h"
#include "tools/animfile/SpriteSheet.h"
#include "tools/bytewriter/ScratchFolder.h"

namespace {

constexpr int kActors = 2000;
constexpr int kGroups = 8;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr std::int32_t kWalker = 0;

struct ActorBench {
    ActorBench() : folder("/tmp/actor-bench"), engine("actor-bench", kWidth, kHeight)
    {
        using namespace Fixture::Animation;
        Host::WritePng(folder.Path("sheet.png"), SheetImage(256, 32, 32, 32));
        File file;
        file.textures.push_back(NamedTexture("sheet.png"));
        Take take = CellTake(kWalker, 0, {4, 4, 4, 4}, 32, 32);
        for (KeyFrame& k : take.keyFrames) {
            k.hasBody = true;
            k.body = {0, 0, 31, 31, 0};
            k.secondBoxes = {{4, 4, 27, 27, 0}};
        }
        file.takes.push_back(take);
        const std::string path = folder.Write("actors.anm", WriteAnimationFile(file));

        HSQUIRRELVM v = engine.vm;
        world = Sqrat::SharedPoolAllocator<Orrery::World2D>::Make(v);
        camera = Sqrat::SharedPoolAllocator<Orrery::Camera2D>::Make(v);
        camera->width = kWidth;
        camera->height = kHeight;
        camera->right = kWidth;
        camera->bottom = kHeight;
        camera->ConnectRenderSlot(slot, 0);
        manager = Sqrat::SharedPoolAllocator<Orrery::Actor2DManager>::Make(v);
        if (!manager->LoadAnimationData(path, Sqrat::Object()))
            std::abort();
        const int perRow = kWidth / 16;
        for (int g = 0; g < kGroups; ++g) {
            auto group = Sqrat::SharedPoolAllocator<Orrery::Actor2DGroup>::Make(v);
            group->world = world;
            group->camera = camera.get();
            manager->group = group;
            groups.push_back(group);
            for (int i = g; i < kActors; i += kGroups) {
                const float x = static_cast<float>(i % perRow) * 16.0f;
                const float y = static_cast<float>((i / perRow) % (kHeight / 16)) * 16.0f;
                Sqrat::Object instance = manager->CreateActor(0, x, y, 1.0f, Sqrat::Object(), Sqrat::Object());
                instance.Push(v);
                std::shared_ptr<Orrery::Actor2D> actor = Sqrat::GetSharedInstance<Orrery::Actor2D>(v, -1);
                sq_poptop(v);
                if (!actor || !actor->controller->SetMotion(kWalker, 0))
                    std::abort();
                // Each group its own filter bit: actors sweep against the next group's boxes.
                actor->callbackGroup = 1 << g;
                actor->collisionMask = 1 << ((g + 1) % kGroups);
                actor->vx = (i % 2) ? 0.25f : -0.25f;
                actor->ConnectRenderSlot(slot, 1);
                instances.push_back(instance);
            }
        }

        const GX4::D3D9Effect::EmbeddedEffect data = GX4::D3D9Effect::SpriteEffectData();
        spriteEffect = engine.graphics->CreateEffect(data.bytes, data.length);
        texture = engine.graphics->CreateTexture(32, 32, D3DFMT_A8R8G8B8);
        for (int i = 0; i < kActors; ++i) {
            GX4::Sprite& sprite = sprites.emplace_back();
            sprite.Create(texture, 0.0f, 0.0f, 32.0f, 32.0f, 0.0f, 0.0f);
            sprite.SetEffect(spriteEffect, 0);
            sprite.Translate(static_cast<float>(i % perRow) * 16.0f,
                             static_cast<float>((i / perRow) % (kHeight / 16)) * 16.0f, 0.0f);
        }
    }

    ~ActorBench()
    {
        instances.clear();
        groups.clear();
        manager.reset();
        camera.reset();
        world.reset();
        sprites.clear();
        texture = GX4::TextureHandle();
        spriteEffect.reset();
    }

    void ActorFrame()
    {
        for (const auto& group : groups)
            group->Update();
        GX4::IGraphicsContext& context = **engine.graphics->GetContext();
        context.BeginScene();
        context.Clear(0xFF000000);
        slot->Execute();
        context.EndScene();
        context.Present(0);
    }

    void SpriteFrame()
    {
        GX4::IGraphicsContext& context = **engine.graphics->GetContext();
        context.BeginScene();
        context.Clear(0xFF000000);
        for (GX4::Sprite& sprite : sprites)
            sprite.Render();
        context.EndScene();
        context.Present(0);
    }

    Fixture::ScratchFolder folder;
    Bench::HeadlessEngine engine;
    std::shared_ptr<Orrery::Renderer::CommandSlot> slot = std::make_shared<Orrery::Renderer::CommandSlot>();
    std::shared_ptr<Orrery::World2D> world;
    std::shared_ptr<Orrery::Camera2D> camera;
    std::shared_ptr<Orrery::Actor2DManager> manager;
    std::vector<std::shared_ptr<Orrery::Actor2DGroup>> groups;
    std::vector<Sqrat::Object> instances;
    std::shared_ptr<GX4::D3D9Effect::Resource> spriteEffect;
    GX4::TextureHandle texture;
    std::deque<GX4::Sprite> sprites;
};

ActorBench& Shared()
{
    static ActorBench fixture;
    return fixture;
}

void BM_SpriteFrame(benchmark::State& state)
{
    ActorBench& fixture = Shared();
    for (auto _ : state)
        fixture.SpriteFrame();
}

void BM_ActorFrame(benchmark::State& state)
{
    ActorBench& fixture = Shared();
    for (auto _ : state)
        fixture.ActorFrame();
}

void BM_ActorFrameOverSprites(benchmark::State& state)
{
    ActorBench& fixture = Shared();
    Bench::MeasureRatio(state, [&] { fixture.SpriteFrame(); }, [&] { fixture.ActorFrame(); });
}

BENCHMARK(BM_SpriteFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ActorFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ActorFrameOverSprites)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
