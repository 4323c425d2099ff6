// The engine beside a plain reference on the same 1280 x 720 frame, the same software rasteriser
// and (under bench/peer/run) the same two cores. The reference (PlainRenderer) is our own small
// SDL2 + OpenGL 3.3 core program drawing the same frame the simplest way a fast 2D renderer does.
// Both sides draw the demo's sky (one full-screen quad, alpha blended, no depth) and then:
// - N hero cells (32 x 64 quads of one atlas), walking a pixel a frame;
// - B jump bursts a tick, each the demo's jump effect (16 ring quads living 18 frames, 12 sparks
//   living about 24, a ribbon; or only its 28 particles) through the effect manager, and 16 + 12
//   quads of the same sizes and lives in the reference.
// The sides draw alternately in one process, so that both see the same load. Counters: CPU of the
// whole process per frame (the rasteriser's threads included) of each side and their ratio, and
// the GL draw and state calls a frame of the engine's device; the *At60 benchmarks search, for
// each side, the largest count whose frames take at most 16.6 ms of wall time.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "bench/peer/PlainRenderer.h"
#include "effect/manager/FX.h"
#include "effect/manager/IFXBinary.h"
#include "effect/manager/IFXEffect.h"
#include "host/d3d9/D3D9TestHooks.h"
#include "host/d3d9/D3DXMath.h"
#include "host/window/Window.h"
#include "platform/graphics/IGraphics.h"
#include "platform/graphics/IGraphicsContext.h"
#include "platform/graphics/ID3D9Device.h"
#include "platform/graphics/sprite/Sprite.h"
#include "tools/fxbfile/FxbRecipes.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kCellWidth = 32;
constexpr int kCellHeight = 64;
constexpr int kAtlasSize = 256;
constexpr int kBurstFrames = 40;  // the jump effect's end frame
constexpr double kFrameBudgetSeconds = 1.0 / 60.0;
// Particles a burst keeps alive over its life, frame by frame: 16 ring quads for 18 frames and
// 12 sparks for 24.
constexpr int kRingQuads = 16;
constexpr int kRingLife = 18;
constexpr int kSparks = 12;
constexpr int kSparkLife = 24;
constexpr int kLiveParticlesPerBurstATick = kRingQuads * kRingLife + kSparks * kSparkLife;

using Clock = std::chrono::steady_clock;

LRESULT Procedure(HWND, UINT, WPARAM, LPARAM) { return 0; }

// Where the i-th actor or burst stands at a frame: spread over the screen, walking right.
float ActorX(int i, int frame) { return static_cast<float>((i * 37 + frame) % (kWidth - kCellWidth)); }
float ActorY(int i) { return static_cast<float>((i * 53) % (kHeight - kCellHeight)); }

// A burst starts at the feet of an actor standing still.
float BurstX(int slot) { return ActorX(slot, 0) + 16.0f; }
float BurstY(int slot) { return ActorY(slot) + 64.0f; }

// Starts a frame's bursts (start(slot) makes one) and lets go of those past one burst's life.
template <class Burst, class Start>
void StepBursts(std::deque<Burst>& bursts, int perTick, int frame, Start start)
{
    for (int b = 0; b < perTick; ++b) {
        bursts.push_back(start(frame * perTick + b));
    }
    while (!bursts.empty() && bursts.front().age >= kBurstFrames) {
        bursts.pop_front();
    }
}

class EngineSide {
public:
    EngineSide()
    {
        WNDCLASSEXA windowClass{};
        windowClass.lpfnWndProc = Procedure;
        windowClass.lpszClassName = "peer-bench";
        RegisterClassExA(&windowClass);
        window_ = CreateWindowExA("peer-bench", "peer bench", kWidth, kHeight);
        graphics_ = GX4::CreateGraphics();
        graphics_->Create(window_, kWidth, kHeight, false);
        skyTexture_ = graphics_->CreateTexture(kWidth, kHeight, D3DFMT_A8R8G8B8);
        atlas_ = graphics_->CreateTexture(kAtlasSize, kAtlasSize, D3DFMT_A8R8G8B8);
        sky_.Create(skyTexture_, 0.0f, 0.0f, kWidth, kHeight, 0.0f, 0.0f);

        fx_ = std::static_pointer_cast<Orrery::FX>(Orrery::FX::Create());
        fx_->Initialize(graphics_, false);
        const std::filesystem::path folder = std::filesystem::temp_directory_path() / "vireo-peer-bench";
        std::filesystem::create_directories(folder / "fxsln");
        for (const char* recipe : {"jump-burst", "jump-particles"}) {
            const std::vector<std::uint8_t> bytes = Fixture::Fxb::MakeRecipe(recipe);
            const std::filesystem::path file = folder / "fxsln" / (std::string(recipe) + ".fxb");
            std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                        static_cast<std::streamsize>(bytes.size()));
            effects_.push_back(fx_->LoadBinary(file.string()));
        }
        jump_ = effects_[0];
    }

    ~EngineSide()
    {
        bursts_.clear();
        jump_.reset();
        effects_.clear();
        fx_.reset();
        actors_.clear();
        sky_ = GX4::Sprite();
        skyTexture_ = GX4::TextureHandle();
        atlas_ = GX4::TextureHandle();
        graphics_->Release();
        graphics_.reset();
        Host::ReleaseWindow(window_);
    }

    bool Ready() const { return effects_[0] && effects_[1]; }

    // GL draw calls the device has issued so far.
    std::uint64_t GlDraws() { return Host::D3D9TestHooks::GlDrawCallCount(Device()); }
    // GL state calls the device's state cache has issued so far.
    std::uint64_t GlStateCalls() { return Host::D3D9TestHooks::GlStateCallCount(Device()); }
    // Off: the device issues each draw on its own (as before it gathered draws in one state).
    void SetBatching(bool on) { Host::D3D9TestHooks::SetDrawBatching(Device(), on); }

    void SetActors(int count)
    {
        actors_.resize(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            const int cell = i % ((kAtlasSize / kCellWidth) * (kAtlasSize / kCellHeight));
            actors_[static_cast<std::size_t>(i)].Create(atlas_, static_cast<float>(cell % 8 * kCellWidth),
                                                        static_cast<float>(cell / 8 * kCellHeight), kCellWidth,
                                                        kCellHeight, 0.0f, 0.0f);
        }
    }

    void SetBursts(int perTick)
    {
        burstsPerTick_ = perTick;
        bursts_.clear();
    }

    // Off: the bursts leave out the jump effect's ribbon and draw only its 28 particles, as the
    // reference does.
    void SetRibbon(bool on) { jump_ = effects_[on ? 0 : 1]; }

    void Frame()
    {
        ++frame_;
        StepBursts(bursts_, burstsPerTick_, frame_, [this](int slot) {
            std::shared_ptr<Orrery::IFXEffect> effect = fx_->CreateEffect(jump_);
            D3DXMATRIX world;
            D3DXMatrixTranslation(&world, BurstX(slot), BurstY(slot), 0.0f);
            effect->SetWorldMatrix(&world);
            return Burst{effect, 0};
        });
        for (Burst& burst : bursts_) {
            burst.effect->SetFrame(static_cast<float>(++burst.age));
            burst.effect->Update();
        }

        GX4::IGraphicsContext& context = **graphics_->GetContext();
        context.BeginScene();
        context.Clear(0xFF000000);
        // The demo's render function's states.
        context.SetAlphaTest(false);
        context.SetAlphaBlend(true);
        context.SetZTest(false);
        context.SetZWrite(false);
        context.SetCulling(D3DCULL_NONE);
        sky_.Render();
        for (std::size_t i = 0; i < actors_.size(); ++i) {
            GX4::Sprite& actor = actors_[i];
            D3DXMATRIX place;
            D3DXMatrixTranslation(&place, ActorX(static_cast<int>(i), frame_), ActorY(static_cast<int>(i)), 0.0f);
            actor.RenderWithTransform(&place);
        }
        for (Burst& burst : bursts_) {
            burst.effect->Draw();
        }
        context.EndScene();
        context.Present(0);
    }

private:
    IDirect3DDevice9* Device() { return (*graphics_->GetDevice())->GetDevice(); }

    struct Burst {
        std::shared_ptr<Orrery::IFXEffect> effect;
        int age;
    };

    HWND window_ = nullptr;
    std::shared_ptr<GX4::IGraphics> graphics_;
    GX4::TextureHandle skyTexture_;
    GX4::TextureHandle atlas_;
    GX4::Sprite sky_;
    std::deque<GX4::Sprite> actors_;
    std::shared_ptr<Orrery::FX> fx_;
    std::vector<std::shared_ptr<Orrery::IFXBinary>> effects_;  // the jump burst, and its particles alone
    std::shared_ptr<Orrery::IFXBinary> jump_;
    std::deque<Burst> bursts_;
    int burstsPerTick_ = 0;
    int frame_ = 0;
};

class PlainSide {
public:
    PlainSide() : renderer_(kWidth, kHeight)
    {
        if (renderer_.Ready()) {
            skyTexture_ = renderer_.MakeTexture(kWidth, kHeight);
            atlas_ = renderer_.MakeTexture(kAtlasSize, kAtlasSize);
            white_ = renderer_.MakeTexture(1, 1);
        }
        sky_.push_back({0, 0, kWidth, kHeight, 0, 0, 1, 1, 0xFFFFFFFFu});
    }

    bool Ready() const { return renderer_.Ready(); }

    void SetActors(int count) { actorCount_ = count; }

    void SetBursts(int perTick)
    {
        burstsPerTick_ = perTick;
        bursts_.clear();
    }

    void Frame()
    {
        ++frame_;
        StepBursts(bursts_, burstsPerTick_, frame_, [](int slot) { return Burst{BurstX(slot), BurstY(slot), 0}; });
        actors_.clear();
        constexpr float kCellU = static_cast<float>(kCellWidth) / kAtlasSize;
        constexpr float kCellV = static_cast<float>(kCellHeight) / kAtlasSize;
        for (int i = 0; i < actorCount_; ++i) {
            const int cell = i % ((kAtlasSize / kCellWidth) * (kAtlasSize / kCellHeight));
            const float u = static_cast<float>(cell % 8) * kCellU;
            const float v = static_cast<float>(cell / 8) * kCellV;
            actors_.push_back({ActorX(i, frame_), ActorY(i), kCellWidth, kCellHeight, u, v, u + kCellU, v + kCellV,
                               0xFFFFFFFFu});
        }
        particles_.clear();
        for (Burst& burst : bursts_) {
            const int age = ++burst.age;
            const float t = static_cast<float>(age);
            if (age <= kRingLife) {
                for (int q = 0; q < kRingQuads; ++q) {
                    const float angle = static_cast<float>(q) * (6.2831853f / kRingQuads);
                    const float radius = 12.0f + 3.0f * t;
                    particles_.push_back({burst.x + radius * std::cos(angle) - 4.0f,
                                          burst.y - 6.0f + radius * std::sin(angle) - 4.0f, 8, 8, 0, 0, 1, 1,
                                          0xFF00FFFFu});
                }
            }
            if (age <= kSparkLife) {
                for (int s = 0; s < kSparks; ++s) {
                    const float spread = static_cast<float>(s - kSparks / 2) * 0.5f;
                    particles_.push_back({burst.x + spread * t - 3.0f, burst.y - 4.0f - 5.0f * t + 0.175f * t * t - 3.0f,
                                          6, 6, 0, 0, 1, 1, 0xFF00FFFFu});
                }
            }
        }
        renderer_.BeginFrame();
        renderer_.Draw(skyTexture_, sky_);
        if (!actors_.empty()) {
            renderer_.Draw(atlas_, actors_);
        }
        if (!particles_.empty()) {
            renderer_.Draw(white_, particles_);
        }
        renderer_.EndFrame();
    }

private:
    struct Burst {
        float x, y;
        int age;
    };

    Bench::Peer::PlainRenderer renderer_;
    GLuint skyTexture_ = 0;
    GLuint atlas_ = 0;
    GLuint white_ = 0;
    std::vector<Bench::Peer::Quad> sky_;
    std::vector<Bench::Peer::Quad> actors_;
    std::vector<Bench::Peer::Quad> particles_;
    std::deque<Burst> bursts_;
    int actorCount_ = 0;
    int burstsPerTick_ = 0;
    int frame_ = 0;
};

struct Sides {
    Sides()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        engine = std::make_unique<EngineSide>();
        plain = std::make_unique<PlainSide>();
    }
    std::unique_ptr<EngineSide> engine;
    std::unique_ptr<PlainSide> plain;
};

Sides& Shared()
{
    static Sides sides;
    return sides;
}

double ProcessSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// Blocks of frames of both sides in alternation: CPU per frame of each and the ratio. The
// rasteriser draws a frame on its own threads after the frame was sent, so a block's first
// frame pays for the other side's last: blocks keep that small.
void Alternate(benchmark::State& state, Sides& sides)
{
    constexpr int kBlock = 15;
    // Bursts fill their live set over one burst's life.
    for (int i = 0; i < kBurstFrames; ++i) {
        sides.engine->Frame();
        sides.plain->Frame();
    }
    double engine = 0.0;
    double plain = 0.0;
    std::uint64_t glDraws = 0;
    std::uint64_t glStateCalls = 0;
    for (auto _ : state) {
        const std::uint64_t drawsBefore = sides.engine->GlDraws();
        const std::uint64_t stateCallsBefore = sides.engine->GlStateCalls();
        const double a = ProcessSeconds();
        for (int i = 0; i < kBlock; ++i) {
            sides.engine->Frame();
        }
        const double b = ProcessSeconds();
        glDraws += sides.engine->GlDraws() - drawsBefore;
        glStateCalls += sides.engine->GlStateCalls() - stateCallsBefore;
        for (int i = 0; i < kBlock; ++i) {
            sides.plain->Frame();
        }
        const double c = ProcessSeconds();
        engine += b - a;
        plain += c - b;
    }
    const auto frames = static_cast<double>(state.iterations() * kBlock);
    state.counters["engine_ms"] = engine * 1000.0 / frames;
    state.counters["plain_ms"] = plain * 1000.0 / frames;
    state.counters["ratio"] = plain > 0.0 ? engine / plain : 0.0;
    state.counters["engine_gl_draws"] = static_cast<double>(glDraws) / frames;
    state.counters["engine_gl_state_calls"] = static_cast<double>(glStateCalls) / frames;
}

void BM_SkyAndActors(benchmark::State& state)
{
    Sides& sides = Shared();
    if (!sides.engine->Ready() || !sides.plain->Ready()) {
        state.SkipWithError("no engine or no plain context");
        return;
    }
    const int actors = static_cast<int>(state.range(0));
    sides.engine->SetBatching(state.range(1) != 0);
    sides.engine->SetActors(actors);
    sides.plain->SetActors(actors);
    sides.engine->SetBursts(0);
    sides.plain->SetBursts(0);
    Alternate(state, sides);
    sides.engine->SetBatching(true);
    state.counters["actors"] = actors;
}
// The second argument: 1 draws as the program does, 0 with the device's batching off.
BENCHMARK(BM_SkyAndActors)
    ->ArgsProduct({{0, 250, 1000}, {1, 0}})
    ->ArgNames({"actors", "batched"})
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

void BM_SkyAndBursts(benchmark::State& state)
{
    Sides& sides = Shared();
    if (!sides.engine->Ready() || !sides.plain->Ready()) {
        state.SkipWithError("no engine or no plain context");
        return;
    }
    const int bursts = static_cast<int>(state.range(0));
    sides.engine->SetBatching(state.range(1) != 0);
    sides.engine->SetRibbon(state.range(2) != 0);
    sides.engine->SetActors(0);
    sides.plain->SetActors(0);
    sides.engine->SetBursts(bursts);
    sides.plain->SetBursts(bursts);
    Alternate(state, sides);
    state.counters["bursts_a_tick"] = bursts;
    sides.engine->SetBatching(true);
    sides.engine->SetRibbon(true);
    state.counters["live_particles"] = bursts * kLiveParticlesPerBurstATick;
}
// The third argument: 1 draws the demo's jump effect, ribbon included; 0 only its 28 particles,
// which is what the reference draws.
BENCHMARK(BM_SkyAndBursts)
    ->ArgsProduct({{1, 4}, {1, 0}, {1, 0}})
    ->ArgNames({"bursts", "batched", "ribbon"})
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

// Wall time per frame of one side at a count, after its bursts have filled their live set: the
// median of several short blocks, so that one stall of the machine does not decide the count.
template <class Side>
double WallPerFrame(Side& side, const std::function<void(Side&, int)>& set, int count)
{
    set(side, count);
    for (int i = 0; i < kBurstFrames; ++i) {
        side.Frame();
    }
    constexpr int kBlocks = 5;
    constexpr int kFrames = 12;
    std::array<double, kBlocks> blocks{};
    for (double& block : blocks) {
        const auto start = Clock::now();
        for (int i = 0; i < kFrames; ++i) {
            side.Frame();
        }
        block = std::chrono::duration<double>(Clock::now() - start).count() / kFrames;
    }
    std::nth_element(blocks.begin(), blocks.begin() + kBlocks / 2, blocks.end());
    return blocks[kBlocks / 2];
}

// What one count means on both sides: the actors drawn, or the bursts started a tick.
struct Counted {
    void (EngineSide::*engineSet)(int);
    void (PlainSide::*plainSet)(int);
    // The other count, held at 0 meanwhile.
    void (EngineSide::*engineOther)(int);
    void (PlainSide::*plainOther)(int);
    int first;
    // Items a count stands for, and their name in the counters.
    int itemsPerCount;
    const char* engineName;
    const char* plainName;
};

// One side's search: the largest count found within the budget and the smallest beyond it (0:
// none yet).
struct Search {
    int within = 0;
    int beyond = 0;
    // Measures count unless the search already knows it lies beyond.
    void Probe(const std::function<bool(int)>& fits, int count)
    {
        if (count > within && (beyond == 0 || count < beyond)) {
            (fits(count) ? within : beyond) = count;
        }
    }
};

// The largest counts whose frames stay within the budget, of both sides. The sides are measured
// in turn at the same counts, so that both see the machine as it is then: doubling from `first`
// until both are beyond the budget, then in 24 steps over the range their two brackets span.
std::pair<int, int> LargestWithinBudget(Sides& sides, const Counted& counted)
{
    const std::function<bool(int)> engineFits = [&](int count) {
        return WallPerFrame<EngineSide>(*sides.engine, counted.engineSet, count) <= kFrameBudgetSeconds;
    };
    const std::function<bool(int)> plainFits = [&](int count) {
        return WallPerFrame<PlainSide>(*sides.plain, counted.plainSet, count) <= kFrameBudgetSeconds;
    };
    Search engine;
    Search plain;
    for (int count = counted.first; (engine.beyond == 0 || plain.beyond == 0) && count < (1 << 20); count *= 2) {
        engine.Probe(engineFits, count);
        plain.Probe(plainFits, count);
    }
    const int from = std::min(engine.within, plain.within);
    const int to = std::max(engine.beyond, plain.beyond);
    const int step = std::max(1, (to - from) / 24);
    for (int count = from + step; count < to; count += step) {
        engine.Probe(engineFits, count);
        plain.Probe(plainFits, count);
    }
    ((*sides.engine).*counted.engineSet)(0);
    ((*sides.plain).*counted.plainSet)(0);
    return {engine.within, plain.within};
}

void LargestAt60(benchmark::State& state, const Counted& counted)
{
    Sides& sides = Shared();
    if (!sides.engine->Ready() || !sides.plain->Ready()) {
        state.SkipWithError("no engine or no plain context");
        return;
    }
    ((*sides.engine).*counted.engineOther)(0);
    ((*sides.plain).*counted.plainOther)(0);
    int engine = 0;
    int plain = 0;
    for (auto _ : state) {
        std::tie(engine, plain) = LargestWithinBudget(sides, counted);
    }
    state.counters[counted.engineName] = engine * counted.itemsPerCount;
    state.counters[counted.plainName] = plain * counted.itemsPerCount;
    state.counters["ratio"] = plain > 0 ? static_cast<double>(engine) / plain : 0.0;
}

void BM_ActorsAt60(benchmark::State& state)
{
    LargestAt60(state, {&EngineSide::SetActors, &PlainSide::SetActors, &EngineSide::SetBursts, &PlainSide::SetBursts,
                        64, 1, "engine_actors", "plain_actors"});
}
BENCHMARK(BM_ActorsAt60)->Iterations(1)->Unit(benchmark::kSecond);

void BM_ParticlesAt60(benchmark::State& state)
{
    Shared().engine->SetRibbon(state.range(0) != 0);
    LargestAt60(state, {&EngineSide::SetBursts, &PlainSide::SetBursts, &EngineSide::SetActors, &PlainSide::SetActors,
                        1, kLiveParticlesPerBurstATick, "engine_particles", "plain_particles"});
    Shared().engine->SetRibbon(true);
}
// The argument as BM_SkyAndBursts' third: 1 the demo's jump effect, 0 only its 28 particles.
BENCHMARK(BM_ParticlesAt60)->Arg(1)->Arg(0)->ArgName("ribbon")->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
