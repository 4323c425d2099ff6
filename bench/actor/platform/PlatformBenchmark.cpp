// Two scenes of the kind games make, updated tick by tick without drawing (the update is what the
// collision world serves):
// - Demo (argument 0): the demo game's scene: a 1280 x 80 floor, a low step and a wall, and the
//   hero (a 32 x 64 body) walking back and forth at 4 px a tick, climbing the step, turning at
//   the wall and the screen edges and jumping every 45 ticks on the ground, under the demo's
//   gravity.
// - Platform (argument 1): a tiled level of 32 px tiles (a floor, two walls and rows of ledges,
//   one actor a tile) with 200 walkers of the hero's size walking, falling and jumping (each on
//   its own seeded schedule), turning where they meet a wall or a ledge's end. Argument 2 makes
//   the walkers block each other too (two groups that sweep against each other); argument 3
//   gives them sixteen speeds from 1.0 to 2.5 px a tick, which round, so that paths seldom
//   repeat.
// Each scene is built three times, in worlds that sweep in the three ways (the library's own
// sweep, the straight sweep, the straight sweep with the narrow-test memo); a tick updates every
// copy in turn, each timed apart, so the copies see the same load and their ratios hold within
// one run. "state" is the first copy's hash after the run (positions and hit words); "same" is 1
// when every copy ended in the same state; "memo_recalled" is the share of the memo copy's narrow
// tests answered from the memo, "memo_passed" the share let through while it rested.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bench/support/HeadlessEngine.h"
#include "core/script/bind/Sqrat.h"
#include "engine/actor/Actor2D.h"
#include "engine/actor/Actor2DGroup.h"
#include "engine/actor/Actor2DManager.h"
#include "engine/actor/NarrowMemo.h"
#include "engine/actor/World2D.h"
#include "engine/animation/AnimationControllerBase.h"
#include "engine/render/Camera2D.h"
#include "host/d3d9/Screenshot.h"
#include "tools/animfile/AnimationFileWriter.h"
#include "tools/animfile/SpriteSheet.h"
#include "tools/bytewriter/ScratchFolder.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
// One copy of each scene a way of sweeping; the library's is the baseline.
constexpr Orrery::World2D::Sweeps kSweeps[] = {Orrery::World2D::Sweeps::Library, Orrery::World2D::Sweeps::Straight,
                                               Orrery::World2D::Sweeps::StraightWithMemo};
constexpr int kCopies = 3;

// Motions of the file the scenes load.
constexpr std::int32_t kHero = 0;
constexpr std::int32_t kWalker = 1;
constexpr std::int32_t kFloor = 2;
constexpr std::int32_t kWall = 3;
constexpr std::int32_t kStep = 4;
constexpr std::int32_t kTileMotion = 5;

constexpr std::int32_t kLevelBit = 1;
constexpr std::int32_t kEdgeBit = 2;
constexpr std::int32_t kWalkerBits[2] = {4, 8};

// The demo's numbers.
constexpr float kFloorY = 640.0f;
constexpr float kWalkSpeed = 4.0f;
constexpr float kJumpSpeed = -12.0f;
constexpr float kGravity = 0.6f;
constexpr float kFallSpeed = 12.0f;
constexpr float kStepHeight = 8.0f;
constexpr int kHeroJumpTicks = 45;

constexpr int kWalkers = 200;
constexpr int kTile = 32;
constexpr float kWalkerSpeed = 2.0f;

enum class Kind { Demo, Platform, PlatformCrowd, PlatformMixedSpeeds };
constexpr int kKinds = 4;

struct Mover {
    std::shared_ptr<Orrery::Actor2D> actor;
    Sqrat::Object instance;
    float vy = 0.0f;
    float speed = 0.0f;
    std::uint32_t seed = 0;
    int ticks = 0;
};

struct Scene {
    std::shared_ptr<Orrery::World2D> world;
    std::shared_ptr<Orrery::Camera2D> camera;
    std::shared_ptr<Orrery::Actor2DManager> manager;
    std::shared_ptr<Orrery::Actor2DGroup> level;
    std::vector<std::shared_ptr<Orrery::Actor2DGroup>> movers;
    std::vector<Sqrat::Object> pieces;
    std::vector<Mover> walkers;
    Kind kind = Kind::Demo;
};

Fixture::Animation::Take Piece(std::int32_t id, Fixture::Animation::Box box)
{
    Fixture::Animation::Take take;
    take.id = id;
    Fixture::Animation::KeyFrame frame;
    frame.duration = 32767;
    frame.hasBody = true;
    frame.body = box;
    frame.secondBoxes = {box};
    take.keyFrames.push_back(frame);
    return take;
}

// The tiled level: which cells of the 40 x 22 grid hold a tile.
bool IsTile(int column, int row)
{
    const int columns = kWidth / kTile;
    const int rows = kHeight / kTile - 1;
    if (row == rows - 1 || column == 0 || column == columns - 1)
        return true;
    // Ledges every four rows, broken into runs with gaps a walker falls through.
    if (row % 4 == 1 && row < rows - 2)
        return (column + row) % 12 < 8;
    return false;
}

class PlatformBench {
public:
    PlatformBench() : folder_("/tmp/actor-platform-bench"), engine_("actor-platform-bench", kWidth, kHeight)
    {
        using namespace Fixture::Animation;
        Host::WritePng(folder_.Path("sheet.png"), SheetImage(256, 64, 32, 64));
        File file;
        file.textures.push_back(NamedTexture("sheet.png"));
        for (const std::int32_t id : {kHero, kWalker}) {
            Take take = CellTake(id, 0, {6, 6, 6, 6}, 32, 64);
            for (KeyFrame& k : take.keyFrames) {
                k.hasBody = true;
                k.body = {-16, -64, 15, -1, 0};
                if (id == kWalker)
                    k.secondBoxes = {k.body};
            }
            file.takes.push_back(take);
        }
        file.takes.push_back(Piece(kFloor, {-640, 0, 639, 79, 0}));
        file.takes.push_back(Piece(kWall, {-24, -240, 23, -1, 0}));
        file.takes.push_back(Piece(kStep, {-80, -6, 79, -1, 0}));
        file.takes.push_back(Piece(kTileMotion, {0, 0, kTile - 1, kTile - 1, 0}));
        path_ = folder_.Write("platform.anm", WriteAnimationFile(file));
        // Every scene is made here, so that the pools its objects come from outlive the fixture.
        for (int kind = 0; kind < kKinds; ++kind)
            for (const Orrery::World2D::Sweeps sweeps : kSweeps)
                Build(scenes_[kind].emplace_back(), static_cast<Kind>(kind), sweeps);
    }

    ~PlatformBench()
    {
        for (auto& copies : scenes_)
            copies.clear();
    }

    std::vector<Scene>& Scenes(Kind kind) { return scenes_[static_cast<int>(kind)]; }

    static void Tick(Scene& scene)
    {
        for (Mover& mover : scene.walkers)
            scene.kind == Kind::Demo ? StepHero(mover) : StepWalker(mover);
        for (const auto& group : scene.movers)
            group->Update();
        for (Mover& mover : scene.walkers)
            ++mover.ticks;
    }

    static std::uint32_t StateHash(const Scene& scene)
    {
        std::uint32_t hash = 2166136261u;
        const auto fold = [&hash](std::uint32_t word) { hash = (hash ^ word) * 16777619u; };
        for (const Mover& mover : scene.walkers) {
            const Orrery::Actor2D& actor = *mover.actor;
            fold(std::bit_cast<std::uint32_t>(actor.x));
            fold(std::bit_cast<std::uint32_t>(actor.y));
            for (const std::int32_t word : {actor.hitLeft, actor.hitTop, actor.hitRight, actor.hitBottom})
                fold(static_cast<std::uint32_t>(word));
        }
        return hash;
    }

private:
    Sqrat::Object Create(Scene& scene, const std::shared_ptr<Orrery::Actor2DGroup>& group, std::int32_t motion,
                         float x, float y, std::shared_ptr<Orrery::Actor2D>* made = nullptr)
    {
        HSQUIRRELVM v = engine_.vm;
        scene.manager->group = group;
        Sqrat::Object instance = scene.manager->CreateActor(0, x, y, 1.0f, Sqrat::Object(), Sqrat::Object());
        instance.Push(v);
        std::shared_ptr<Orrery::Actor2D> actor = Sqrat::GetSharedInstance<Orrery::Actor2D>(v, -1);
        sq_poptop(v);
        if (!actor || !actor->controller->SetMotion(motion, 0))
            std::abort();
        if (made)
            *made = actor;
        return instance;
    }

    std::shared_ptr<Orrery::Actor2DGroup> Group(Scene& scene)
    {
        auto group = Sqrat::SharedPoolAllocator<Orrery::Actor2DGroup>::Make(engine_.vm);
        group->world = scene.world;
        group->camera = scene.camera.get();
        return group;
    }

    void Build(Scene& scene, Kind kind, Orrery::World2D::Sweeps sweeps)
    {
        HSQUIRRELVM v = engine_.vm;
        scene.kind = kind;
        scene.world = Sqrat::SharedPoolAllocator<Orrery::World2D>::Make(v);
        scene.world->sweeps = sweeps;
        scene.camera = Sqrat::SharedPoolAllocator<Orrery::Camera2D>::Make(v);
        Orrery::Camera2D& camera = *scene.camera;
        camera.width = kWidth;
        camera.height = kHeight;
        camera.right = kWidth;
        camera.bottom = kHeight;
        camera.groupLeft = camera.groupRight = kEdgeBit;
        scene.manager = Sqrat::SharedPoolAllocator<Orrery::Actor2DManager>::Make(v);
        if (!scene.manager->LoadAnimationData(path_, Sqrat::Object()))
            std::abort();
        scene.level = Group(scene);
        const auto piece = [&](std::int32_t motion, float x, float y) {
            std::shared_ptr<Orrery::Actor2D> actor;
            scene.pieces.push_back(Create(scene, scene.level, motion, x, y, &actor));
            actor->callbackGroup = kLevelBit;
        };
        if (kind == Kind::Demo) {
            piece(kFloor, kWidth / 2.0f, kFloorY);
            piece(kStep, 640.0f, kFloorY);
            piece(kWall, 1024.0f, kFloorY);
            scene.movers.push_back(Group(scene));
            Mover& hero = scene.walkers.emplace_back();
            hero.instance = Create(scene, scene.movers[0], kHero, 300.0f, kFloorY, &hero.actor);
            hero.actor->stepHeight = kStepHeight;
            hero.actor->collisionMask = kLevelBit | kEdgeBit;
            hero.actor->vx = kWalkSpeed;
        } else {
            for (int row = 0; row < kHeight / kTile - 1; ++row)
                for (int column = 0; column < kWidth / kTile; ++column)
                    if (IsTile(column, row))
                        piece(kTileMotion, static_cast<float>(column * kTile), static_cast<float>(row * kTile));
            const bool crowd = kind == Kind::PlatformCrowd;
            scene.movers.push_back(Group(scene));
            scene.movers.push_back(Group(scene));
            for (int i = 0; i < kWalkers; ++i) {
                // Spread over the level's width and dropped from the ledge rows.
                const int side = i % 2;
                const float x = 48.0f + static_cast<float>((i * 97) % (kWidth - 96));
                const float y = static_cast<float>(((i / 7) % 5) * 4 * kTile + kTile - 1);
                Mover& walker = scene.walkers.emplace_back();
                const auto& group = scene.movers[static_cast<std::size_t>(side)];
                walker.instance = Create(scene, group, kWalker, x, y, &walker.actor);
                walker.actor->callbackGroup = kWalkerBits[side];
                walker.actor->collisionMask = kLevelBit | kEdgeBit | (crowd ? kWalkerBits[1 - side] : 0);
                walker.actor->stepHeight = kStepHeight;
                walker.speed =
                    kind == Kind::PlatformMixedSpeeds ? 1.0f + 0.1f * static_cast<float>(i % 16) : kWalkerSpeed;
                walker.actor->vx = (i % 3) ? walker.speed : -walker.speed;
                walker.seed = 0x9E3779B9u * static_cast<std::uint32_t>(i + 1);
            }
        }
        // The level registers its boxes once; it never moves after.
        scene.level->Update();
    }

    // The demo's hero update: turns at what it hits, walks at speed, and jumps when told to on
    // the ground; in the air, gravity to the fall speed, and a bump on the head ends a rise.
    static void Step(Mover& mover, float speed, bool jump)
    {
        Orrery::Actor2D& actor = *mover.actor;
        if (actor.hitRight != 0)
            actor.vx = -speed;
        else if (actor.hitLeft != 0)
            actor.vx = speed;
        float vy = kGravity;
        if (actor.hitBottom != 0) {
            if (jump)
                vy = kJumpSpeed;
        } else {
            vy = mover.vy;
            if (vy < 0.0f && actor.hitTop != 0)
                vy = 0.0f;
            vy = std::min(vy + kGravity, kFallSpeed);
        }
        actor.vy = mover.vy = vy;
    }

    // The hero goes back and forth as a player would and jumps every kHeroJumpTicks.
    static void StepHero(Mover& hero) { Step(hero, kWalkSpeed, hero.ticks % kHeroJumpTicks == 0); }

    // A walker jumps about once in 90 ticks on the ground.
    static void StepWalker(Mover& walker)
    {
        walker.seed = walker.seed * 1664525u + 1013904223u;
        Step(walker, walker.speed, (walker.seed >> 24) < 3);
    }

    Fixture::ScratchFolder folder_;
    Bench::HeadlessEngine engine_;
    std::string path_;
    std::vector<Scene> scenes_[kKinds];
};

PlatformBench& Shared()
{
    static PlatformBench fixture;
    return fixture;
}

void BM_SweepModes(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    std::vector<Scene>& copies = Shared().Scenes(static_cast<Kind>(state.range(0)));
    double time[kCopies] = {};
    for (auto _ : state) {
        for (int i = 0; i < kCopies; ++i) {
            const auto start = Clock::now();
            PlatformBench::Tick(copies[static_cast<std::size_t>(i)]);
            time[i] += std::chrono::duration<double>(Clock::now() - start).count();
        }
    }
    state.counters["straight_over_library"] = time[1] / time[0];
    state.counters["memo_over_library"] = time[2] / time[0];
    state.counters["memo_over_straight"] = time[2] / time[1];
    state.counters["library_us_per_tick"] = time[0] * 1e6 / static_cast<double>(state.iterations());
    const std::uint32_t hash = PlatformBench::StateHash(copies[0]);
    bool same = true;
    for (const Scene& copy : copies)
        same = same && PlatformBench::StateHash(copy) == hash;
    state.counters["state"] = hash;
    state.counters["same"] = same;
    const Orrery::NarrowMemo& memo = copies[2].world->Memo();
    const double asked = static_cast<double>(memo.recalled + memo.tested + memo.passed);
    state.counters["memo_recalled"] = asked > 0 ? static_cast<double>(memo.recalled) / asked : 0.0;
    state.counters["memo_passed"] = asked > 0 ? static_cast<double>(memo.passed) / asked : 0.0;
}

// The demo's tick is short: many more of them, for a time that timers and load do not drown.
BENCHMARK(BM_SweepModes)->ArgName("scene")->Arg(0)->Iterations(60000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SweepModes)->ArgName("scene")->Arg(1)->Arg(2)->Arg(3)->Iterations(3000)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
