// 2,000 animated actors in 8 groups, each key frame holding a sprite, a body box and a second-list
// box: every frame the groups run their two-pass update (update, then a swept move against the
// shared world) and the actors draw through a render slot after a 2D camera. The baseline draws
// the same 2,000 sprites straight through GX4::Sprite. "ratio" is the actor frame's time over
// the sprite frame's, measured in alternation within one run (target <= 2).
//
// Two layouts, each in its own world:
// - Grid: 32 px bodies on a 16 px grid, each group sweeping against the next group's boxes, so
//   every body starts inside two or three boxes it sweeps against (sweeps out of penetration).
//   Left alone the walkers spread apart and the work fades, so the scene is put back to its
//   start every 60 ticks (inside the timed frame) to measure the same work however long it runs.
// - Lanes: 50 lanes of 40 walkers, neighbours in a lane blocking each other (groups in pairs),
//   4 px apart at the start; walkers turn round when they hit a neighbour or a screen edge, so
//   sweeps hit in every tick without starting inside anything.
// BM_ActorFrame's "hits" is the mean number of actors a sweep stopped in a tick; the ratio's
// "update_part" and "draw_part" add up to it.

#include <benchmark/benchmark.h>

#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <vector>

#include "core/script/bind/Sqrat.h"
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
constexpr int kGridResetTicks = 60;
constexpr int kLaneLength = 40;
constexpr float kLaneSpacing = 32.0f;
constexpr float kLaneHeight = static_cast<float>(kHeight) / (kActors / kLaneLength);
constexpr float kLaneSpeed = 1.0f;
// The screen edges stop lane walkers with a bit of their own, so edge stops and sweep hits
// count apart.
constexpr std::int32_t kEdgeGroup = 1 << kGroups;

enum class Layout { Grid, Lanes };

struct Placement {
    float x;
    float y;
    int group;
    std::int32_t mask;
    float vx;
};

Placement Place(Layout layout, int i)
{
    if (layout == Layout::Grid) {
        const int perRow = kWidth / 16;
        const int g = i % kGroups;
        return {static_cast<float>(i % perRow) * 16.0f, static_cast<float>((i / perRow) % (kHeight / 16)) * 16.0f, g,
                1 << ((g + 1) % kGroups), (i % 2) ? 0.25f : -0.25f};
    }
    // Adjacent lanes overlap, so they use different group pairs; within a lane the two groups
    // of its pair alternate and each sweeps against the other.
    const int lane = i / kLaneLength;
    const int k = i % kLaneLength;
    const int pair = lane % 4;
    return {static_cast<float>(k) * kLaneSpacing, static_cast<float>(lane) * kLaneHeight, 2 * pair + k % 2,
            (1 << (2 * pair + 1 - k % 2)) | kEdgeGroup, (k % 2) ? -kLaneSpeed : kLaneSpeed};
}

struct Scene {
    std::shared_ptr<Orrery::Renderer::CommandSlot> slot = std::make_shared<Orrery::Renderer::CommandSlot>();
    std::shared_ptr<Orrery::World2D> world;
    std::shared_ptr<Orrery::Camera2D> camera;
    std::shared_ptr<Orrery::Actor2DManager> manager;
    std::vector<std::shared_ptr<Orrery::Actor2DGroup>> groups;
    std::vector<std::shared_ptr<Orrery::Actor2D>> actors;
    std::vector<Placement> starts;  // of the actors
    std::vector<Sqrat::Object> instances;
    std::deque<GX4::Sprite> sprites;
    Layout layout = Layout::Grid;
    int ticks = 0;
};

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
        path = folder.Write("actors.anm", WriteAnimationFile(file));

        const GX4::D3D9Effect::EmbeddedEffect data = GX4::D3D9Effect::SpriteEffectData();
        spriteEffect = engine.graphics->CreateEffect(data.bytes, data.length);
        texture = engine.graphics->CreateTexture(32, 32, D3DFMT_A8R8G8B8);
        Build(grid, Layout::Grid);
        Build(lanes, Layout::Lanes);
    }

    void Build(Scene& scene, Layout layout)
    {
        HSQUIRRELVM v = engine.vm;
        scene.layout = layout;
        scene.world = Sqrat::SharedPoolAllocator<Orrery::World2D>::Make(v);
        scene.camera = Sqrat::SharedPoolAllocator<Orrery::Camera2D>::Make(v);
        Orrery::Camera2D& camera = *scene.camera;
        camera.width = kWidth;
        camera.height = kHeight;
        camera.right = kWidth;
        camera.bottom = kHeight;
        if (layout == Layout::Lanes)
            camera.groupLeft = camera.groupRight = kEdgeGroup;
        camera.ConnectRenderSlot(scene.slot, 0);
        scene.manager = Sqrat::SharedPoolAllocator<Orrery::Actor2DManager>::Make(v);
        if (!scene.manager->LoadAnimationData(path, Sqrat::Object()))
            std::abort();
        for (int g = 0; g < kGroups; ++g) {
            auto group = Sqrat::SharedPoolAllocator<Orrery::Actor2DGroup>::Make(v);
            group->world = scene.world;
            group->camera = scene.camera.get();
            scene.groups.push_back(group);
        }
        // The grid is made group by group, as it always was (the order of the world's objects
        // and of the draws).
        std::vector<int> order;
        for (int g = 0; g < kGroups; ++g)
            for (int i = 0; i < kActors; ++i)
                if (layout == Layout::Lanes ? Place(layout, i).group == g : i % kGroups == g)
                    order.push_back(i);
        for (const int i : order) {
            const Placement place = Place(layout, i);
            scene.manager->group = scene.groups[static_cast<std::size_t>(place.group)];
            Sqrat::Object instance =
                scene.manager->CreateActor(0, place.x, place.y, 1.0f, Sqrat::Object(), Sqrat::Object());
            instance.Push(v);
            std::shared_ptr<Orrery::Actor2D> actor = Sqrat::GetSharedInstance<Orrery::Actor2D>(v, -1);
            sq_poptop(v);
            if (!actor || !actor->controller->SetMotion(kWalker, 0))
                std::abort();
            actor->callbackGroup = 1 << place.group;
            actor->collisionMask = place.mask;
            actor->vx = place.vx;
            actor->ConnectRenderSlot(scene.slot, 1);
            scene.actors.push_back(actor);
            scene.starts.push_back(place);
            scene.instances.push_back(instance);

            GX4::Sprite& sprite = scene.sprites.emplace_back();
            sprite.Create(texture, 0.0f, 0.0f, 32.0f, 32.0f, 0.0f, 0.0f);
            sprite.SetEffect(spriteEffect, 0);
            sprite.Translate(place.x, place.y, 0.0f);
        }
        // The first tick registers every box and the first frames build the drawing state:
        // start-up work that no later frame repeats.
        ActorFrame(scene);
        SpriteFrame(scene);
        scene.ticks = 0;
    }

    ~ActorBench()
    {
        for (Scene* scene : {&grid, &lanes}) {
            scene->instances.clear();
            scene->actors.clear();
            scene->starts.clear();
            scene->groups.clear();
            scene->manager.reset();
            scene->camera.reset();
            scene->world.reset();
            scene->sprites.clear();
        }
        texture = GX4::TextureHandle();
        spriteEffect.reset();
    }

    void ActorFrame(Scene& scene)
    {
        UpdateOnly(scene);
        DrawActors(scene);
    }

    void DrawActors(Scene& scene)
    {
        GX4::IGraphicsContext& context = **engine.graphics->GetContext();
        context.BeginScene();
        context.Clear(0xFF000000);
        scene.slot->Execute();
        context.EndScene();
        context.Present(0);
    }

    void UpdateOnly(Scene& scene)
    {
        ++scene.ticks;
        if (scene.layout == Layout::Grid && scene.ticks % kGridResetTicks == 0)
            for (std::size_t i = 0; i < scene.actors.size(); ++i)
                scene.actors[i]->Warp(scene.starts[i].x, scene.starts[i].y);
        for (const auto& group : scene.groups)
            group->Update();
        if (scene.layout == Layout::Lanes)
            Turn(scene);
    }

    void SpriteFrame(Scene& scene)
    {
        GX4::IGraphicsContext& context = **engine.graphics->GetContext();
        context.BeginScene();
        context.Clear(0xFF000000);
        for (GX4::Sprite& sprite : scene.sprites)
            sprite.Render();
        context.EndScene();
        context.Present(0);
    }

    static void Turn(Scene& scene)
    {
        for (const auto& actor : scene.actors) {
            if (actor->hitRight)
                actor->vx = -kLaneSpeed;
            else if (actor->hitLeft)
                actor->vx = kLaneSpeed;
        }
    }

    // The positions and hit words of every actor folded into 32 bits (exact in a counter): run
    // alone, the update benchmark must give the same value before and after a change that
    // claims to keep every result.
    static std::uint32_t StateHash(const Scene& scene)
    {
        std::uint32_t hash = 2166136261u;
        const auto fold = [&hash](std::uint32_t word) { hash = (hash ^ word) * 16777619u; };
        for (const auto& actor : scene.actors) {
            fold(std::bit_cast<std::uint32_t>(actor->x));
            fold(std::bit_cast<std::uint32_t>(actor->y));
            for (const std::int32_t word : {actor->hitLeft, actor->hitTop, actor->hitRight, actor->hitBottom})
                fold(static_cast<std::uint32_t>(word));
        }
        return hash;
    }

    // Actors a sweep stopped in the last tick (edge stops of the lanes not counted).
    static int CountHits(const Scene& scene)
    {
        int count = 0;
        for (const auto& actor : scene.actors)
            count += ((actor->hitLeft | actor->hitTop | actor->hitRight | actor->hitBottom) & ~kEdgeGroup) != 0;
        return count;
    }

    Fixture::ScratchFolder folder;
    Bench::HeadlessEngine engine;
    std::string path;
    std::shared_ptr<GX4::D3D9Effect::Resource> spriteEffect;
    GX4::TextureHandle texture;
    Scene grid;
    Scene lanes;
};

ActorBench& Shared()
{
    static ActorBench fixture;
    return fixture;
}

Scene& SceneOf(const benchmark::State& state)
{
    return state.range(0) == 0 ? Shared().grid : Shared().lanes;
}

void BM_SpriteFrame(benchmark::State& state)
{
    ActorBench& fixture = Shared();
    Scene& scene = SceneOf(state);
    for (auto _ : state)
        fixture.SpriteFrame(scene);
}

void BM_ActorFrame(benchmark::State& state)
{
    ActorBench& fixture = Shared();
    Scene& scene = SceneOf(state);
    long long hits = 0;
    for (auto _ : state) {
        fixture.ActorFrame(scene);
        hits += ActorBench::CountHits(scene);
    }
    state.counters["hits"] = state.iterations() ? static_cast<double>(hits) / static_cast<double>(state.iterations()) : 0.0;
}

// The groups' update alone (no drawing), to tell the update's share of the actor frame; a fixed
// count of ticks (two grid cycles), so that runs can be compared tick for tick; "state" is the
// scene's hash after them.
void BM_ActorUpdate(benchmark::State& state)
{
    ActorBench& fixture = Shared();
    Scene& scene = SceneOf(state);
    for (auto _ : state)
        fixture.UpdateOnly(scene);
    state.counters["state"] = ActorBench::StateHash(scene);
}

void BM_ActorFrameOverSprites(benchmark::State& state)
{
    ActorBench& fixture = Shared();
    Scene& scene = SceneOf(state);
    using Clock = std::chrono::steady_clock;
    double update = 0.0;
    double draw = 0.0;
    Bench::MeasureRatio(state, [&] { fixture.SpriteFrame(scene); },
                        [&] {
                            const auto start = Clock::now();
                            fixture.UpdateOnly(scene);
                            const auto middle = Clock::now();
                            fixture.DrawActors(scene);
                            update += std::chrono::duration<double>(middle - start).count();
                            draw += std::chrono::duration<double>(Clock::now() - middle).count();
                        });
    // The ratio split into the update's and the drawing's parts, each over the same sprite
    // frames: tells which side a change of the ratio comes from.
    if (update + draw > 0.0) {
        const double ratio = state.counters["ratio"];
        state.counters["update_part"] = ratio * update / (update + draw);
        state.counters["draw_part"] = ratio * draw / (update + draw);
    }
}

// Argument 0: the grid layout, 1: the lanes layout.
BENCHMARK(BM_SpriteFrame)->ArgName("lanes")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ActorFrame)->ArgName("lanes")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ActorUpdate)->ArgName("lanes")->Arg(0)->Arg(1)->Iterations(2 * kGridResetTicks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ActorFrameOverSprites)->ArgName("lanes")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
