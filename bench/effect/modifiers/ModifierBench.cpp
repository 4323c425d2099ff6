// The modifier pass (state update and application) of Quad emitters with 100,000 live
// primitives in all (ten instances of 10,000: an instance stays within its byte limit) and
// one child of each modifier kind 9 to 15, against a hand loop that runs the
// same per-target arithmetic (the same appliers) over plain arrays: compact target records,
// one state run per target, the records read once and no dispatch. The difference is the cost
// of the pass's structure: child records by kind, the live list, the primitive records and the
// state runs at the emitter's stride.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "effect/runtime/Environment.h"
#include "effect/runtime/UpdateInfo.h"
#include "effect/runtime/data/Random.h"
#include "effect/runtime/fxsln/Image.h"
#include "effect/runtime/instance/Collision.h"
#include "effect/runtime/instance/Effect.h"
#include "effect/runtime/instance/Emitter.h"
#include "effect/runtime/instance/ModifierChildren.h"
#include "effect/runtime/instance/Modifiers.h"
#include "tools/fxbfile/FxbWriter.h"
#include "tools/fxruntime/RuntimeHarness.h"

namespace {

namespace Fxb = Fixture::Fxb;
namespace Q = Fxb::QuadField;
namespace mod = pfx::obj::modifier;
using pfx::math::Vector;
// 10 instances × 10,000 = 100,000 primitives. Each timed iteration runs 20 steps over all of them.
constexpr int kInstances = 10;
constexpr int kPerInstance = 10000;
constexpr int kPrimitives = kInstances * kPerInstance;
constexpr int kSteps = 20;

// The quad's seven children are added in this order: gravity, directional force, vortex,
// attractor, drag, collision, goal. BM_HandLoop reads them back by the indices 0 to 6, so it
// depends on this order.
Fxb::File Scene()
{
    Fxb::File file;
    Fxb::Node quad(Fxb::kQuad);
    // A single burst of kPerInstance primitives with a 1000-step life. One Update emits all
    // 10,000, which is checked further down.
    quad.Life(1000).EmissionMode(0).BurstCount(kPerInstance).BurstLength(1).BurstRepeat(1).Seed(1, 5);
    quad.Vector(Q::kScale, 1, 1, 1).Vector(Q::kPositionSpread, 10, 10, 10).Vector(Q::kVelocity, 0.01f, 0, 0);
    quad.Add(Fxb::Node(Fxb::kGravity).Byte(44, 1).Float(64, 0.001f).Vector(80, 0, -1, 0));
    quad.Add(Fxb::Node(Fxb::kDirectionalForce)
                 .Byte(45, 1)
                 .Float(100, 0.01f)
                 .Word(112, 1)
                 .Vector(116, 5, 5, 5)
                 .Vector(144, 1, 0, 0));
    quad.Add(Fxb::Node(Fxb::kVortex).Byte(45, 1).Vector(96, 0, 1, 0).Float(128, 0.01f));
    quad.Add(Fxb::Node(Fxb::kAttractor).Byte(45, 1).Float(68, -0.0001f));
    quad.Add(Fxb::Node(Fxb::kDrag).Byte(44, 1).Float(64, 0.1f));
    quad.Add(Fxb::Node(Fxb::kCollision).Word(64, 0).Word(68, 2).Vector(112, 0, -1000, 0).Vector(164, 1, 1, 1));
    quad.Add(Fxb::Node(Fxb::kGoal).Byte(45, 1).Float(144, 0.0f).Float(148, 1.0f).Vector(156, 0, 20, 0));
    file.root.Add(std::move(quad));
    return file;
}

void BM_ModifierPass(benchmark::State& state)
{
    // Supplies the environment that every instance below is created in.
    Fixture::Fx::StepOnlyRuntime runtime;
    pfx::Environment& environment = runtime.environment;
    pfx::fxsln::Image image(Fxb::Write(Scene()).bytes);
    // The image must relocate before Root and Create are used; otherwise the benchmark is skipped.
    if (!image.Relocate()) {
        state.SkipWithError("image");
        return;
    }
    const pfx::UpdateInfo info(1.0f, 65536, 1.0f);
    std::vector<pfx::Effect*> instances;
    std::vector<pfx::obj::emitter::Base*> emitters;
    for (int i = 0; i < kInstances; ++i) {
        // A failed creation or a wrong live count breaks out early. The size check further down
        // then skips the timed loop, but the instances already made are still deleted.
        pfx::Effect* instance = pfx::Effect::Create(environment, image.Root(), image);
        if (!instance) {
            state.SkipWithError("instance");
            break;
        }
        instances.push_back(instance);
        // One Update emits the burst, so the timed loop measures only the modifier pass.
        instance->Update(info);
        // The quad is the root's only child, so child 0 is its emitter.
        emitters.push_back(static_cast<pfx::obj::emitter::Base*>(instance->ChildObject(0)));
        if (emitters.back()->liveCount != kPerInstance) {
            state.SkipWithError("live count");
            break;
        }
    }
    // Without this guard the state loop would run after SkipWithError, which the framework does
    // not allow.
    if (static_cast<int>(emitters.size()) == kInstances) {
        for (auto _ : state) {
            for (int step = 0; step < kSteps; ++step) {
                for (pfx::obj::emitter::Base* emitter : emitters) {
                    // States are updated before they are applied, emitter by emitter. With 20
                    // steps × 10 emitters, that is 200 pairs of calls per iteration.
                    emitter->UpdateModifierStates(info);
                    emitter->ApplyModifiers(info);
                }
            }
            benchmark::ClobberMemory();
        }
    }
    // Reached on both the normal path and the skipped path, so no instance is left behind.
    for (pfx::Effect* instance : instances) {
        pfx::Effect::Delete(instance);
    }
}

// Only what the appliers read and write.
struct Plain {
    Vector position, velocity, scale, modifierOffset, previousWorldPosition;
    float remaining;
    // Every target points at the same parent matrix and unit scale, set up further down.
    const pfx::math::Matrix* parentMatrix;
    const Vector* parentScale;
};

// Holds the state of each modifier kind for one target. The runs sit in one array, indexed like
// the targets.
struct Run {
    mod::Acceleration::State gravity;
    mod::ForceField::State force;
    mod::Vortex::State vortex;
    mod::RadialForce::State radial;
    mod::Damping::State damping;
    mod::Collision::State collision;
    mod::Goal::State goal;
};

void BM_HandLoop(benchmark::State& state)
{
    // Relocates a second image from the same scene bytes, only to read the modifier records from
    // it.
    pfx::fxsln::Image relocated(Fxb::Write(Scene()).bytes);
    if (!relocated.Relocate()) {
        state.SkipWithError("image");
        return;
    }
    // The root's first child is the quad; its children come in the order given by Scene.
    const auto& quad = relocated.Records()[relocated.Children(relocated.Root())[0]];
    const auto children = relocated.Children(quad);
    // record(0) is gravity and record(6) is goal, following the order in Scene.
    const auto record = [&](int i) -> const pfx::fxsln::Image::Record& { return relocated.Records()[children[i]]; };
    // The seven resource views are built once, outside every loop.
    const pfx::res::Acceleration gravity(relocated, record(0));
    const pfx::res::ForceField force(relocated, record(1));
    const pfx::res::Vortex vortex(relocated, record(2));
    const pfx::res::RadialForce radial(relocated, record(3));
    const pfx::res::Damping damping(relocated, record(4));
    const pfx::res::Collision collision(relocated, record(5));
    const pfx::res::Goal goal(relocated, record(6));

    const pfx::math::Matrix parent;
    const pfx::math::Matrix world;
    const Vector unitScale{1, 1, 1, 1};
    std::vector<Plain> targets(kPrimitives);
    std::vector<Run> runs(kPrimitives);
    pfx::Random random;
    random.Seed(5);
    for (int i = 0; i < kPrimitives; ++i) {
        Plain& p = targets[static_cast<std::size_t>(i)];
        // Each axis gets a random position from 0 to 10 from a generator seeded with 5, so every
        // run starts alike.
        p.position = Vector{random.Float(0, 10), random.Float(0, 10), random.Float(0, 10), 1};
        p.velocity = Vector{0.01f, 0, 0, 1};
        p.scale = unitScale;
        p.modifierOffset = Vector{0, 0, 0, 1};
        p.previousWorldPosition = Vector{0, 0, 0, 1};
        // remaining = 1 − 1/1000 = 0.999. Since no step changes it, t = 1 − 0.999 = 0.001 in every
        // step of every iteration.
        p.remaining = 1.0f - 1.0f / 1000;
        p.parentMatrix = &parent;
        p.parentScale = &unitScale;
        Run& r = runs[static_cast<std::size_t>(i)];
        // Resets each run to default, then sets the vectors each InitState call starts from to {0,
        // 0, 0, 1}.
        r = Run{};
        const Vector zero{0, 0, 0, 1};
        r.gravity.direction = zero;
        mod::InitState_Type9(gravity, r.gravity);
        // A chained assignment: all five force-field vectors start at the zero point.
        r.force.offset = r.force.velocity = r.force.direction = r.force.halfExtent = r.force.centre = zero;
        mod::InitState_Type10(random, force, r.force);
        r.vortex.axis = r.vortex.centre = r.vortex.offset = r.vortex.velocity = zero;
        mod::InitState_Type11(random, vortex, r.vortex);
        r.radial.offset = r.radial.velocity = r.radial.target = zero;
        mod::InitState_Type12(radial, r.radial);
        mod::InitState_Type13(damping, r.damping);
        mod::InitState_Collision(collision, r.collision);
        r.goal.target = r.goal.shapeOffset = zero;
        mod::InitState_Type15(random, goal, r.goal);
    }
    const float dt = 1.0f;
    for (auto _ : state) {
        for (int step = 0; step < kSteps; ++step) {
            for (int i = 0; i < kPrimitives; ++i) {
                Plain& p = targets[static_cast<std::size_t>(i)];
                Run& r = runs[static_cast<std::size_t>(i)];
                const float t = 1.0f - p.remaining;
                mod::UpdateState_Type9(gravity, r.gravity, dt, t);
                mod::UpdateState_Type10(force, r.force, t);
                mod::UpdateState_Type11(vortex, r.vortex, t);
                mod::UpdateState_Type12(radial, r.radial, dt, t);
                mod::UpdateState_Type13(damping, r.damping, dt, t);
                mod::UpdateState_Type15(goal, r.goal, t);
                const pfx::math::Matrix& M = *p.parentMatrix;
                Vector& A = p.modifierOffset;
                // Clears the offset before the appliers add to it, so one step's offset does not
                // carry into the next.
                A = Vector{0, 0, 0, 1};
                mod::Apply_Type9(M, A, r.gravity, gravity);
                mod::Apply_Type10(M, A, r.force, force, p, dt, world);
                mod::Apply_Type11(M, A, r.vortex, vortex, p, t, dt, world);
                mod::Apply_Type12(M, A, r.radial, radial, p, world);
                mod::Apply_Type13(M, A, r.damping, damping, p, dt);
                const Vector& s = *p.parentScale;
                // The largest absolute parent-scale × scale over the three axes; with the unit
                // scales here it is 1.
                r.collision.primitiveRadius = std::max(
                    {std::fabs(s.x * p.scale.x), std::fabs(s.y * p.scale.y), std::fabs(s.z * p.scale.z)});
                // The plane, sphere and box tests run one after another on the same offset.
                mod::Collision::ApplyPlane(M, A, r.collision, collision, p);
                mod::Collision::ApplySphere(M, A, r.collision, collision, p);
                mod::Collision::ApplyBox(M, A, r.collision, collision, p);
                mod::Apply_Type15(M, A, r.goal, goal, p, t, world);
            }
        }
        // Keeps the target writes observable after each iteration's 20 steps.
        benchmark::DoNotOptimize(targets.data());
        benchmark::ClobberMemory();
    }
}

}  // namespace

// Both benchmarks run exactly three iterations, reported in milliseconds; the hand loop is
// registered first.
BENCHMARK(BM_HandLoop)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ModifierPass)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
