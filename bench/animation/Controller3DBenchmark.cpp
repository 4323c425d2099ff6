// Update of 200 3D controllers playing a skinned quad bound to a take of 40 bones, against
// driving 200 take and mesh players of the same files directly. "ratio" is the controllers'
// time over the direct players' time, measured in alternation within one run (target <= 1.2).

#include "bench/support/HeadlessEngine.h"
#include "core/script/bind/Sqrat.h"
#include "engine/animation/AnimationController3D.h"
#include "engine/animation/AnimationSet3D.h"
#include "platform/graphics/IGraphics.h"
#include "platform/model/TakePlayer.h"
#include "platform/model/player/MeshPlayer.h"
#include "tools/bytewriter/ScratchFolder.h"
#include "tools/modelfiles/MeshFileWriter.h"
#include "tools/modelfiles/TakeFileWriter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kControllers = 200;
constexpr int kBones = 40;

// Both the mesh's skin bones and the take's nodes are named through this one function, so skin
// bone i and take node i carry the same name.
std::string BoneName(int i)
{
    return "Bone" + std::to_string(i);
}

// A quad bound wholly to the first of 40 bones.
std::vector<std::uint8_t> SkinnedMesh()
{
    Fixture::MeshGeometrySpec geometry;
    geometry.vectors = {0, 0, 0, 0, 0, 0, 8, 8, 0};
    // Two triangles, 0-1-2 and 2-1-3, share the edge between vertices 1 and 2, which covers the
    // four corners listed in positions.
    geometry.indices = {0, 1, 2, 2, 1, 3};
    // These are the four corners of a 16 by 16 square in the z = 0 plane, three floats per vertex.
    geometry.positions = {0, 0, 0, 16, 0, 0, 0, 16, 0, 16, 16, 0};
    geometry.materials = {"none"};
    geometry.subsets = {{0, 0, 4, 2, {0}}};
    geometry.sets = {{{}, {0, 0, 1, 0, 0, 1, 1, 1}, {}}};
    Fixture::MeshSkinSpec skin;
    // Each of the four vertices gets the same 16-byte blend record, appended one after another.
    skin.weightCount = 4;
    for (int v = 0; v < 4; ++v) {
        const std::uint8_t blend[16] = {0, 0, 0x80, 0x3F};
        skin.blendData.insert(skin.blendData.end(), blend, blend + 16);
    }
    // Every bone gets a 4x4 identity matrix, written as 16 values with 1 on the diagonal.
    for (int i = 0; i < kBones; ++i)
        skin.bones.push_back({BoneName(i), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}});
    geometry.skin = skin;
    Fixture::MeshNodeSpec body = Fixture::PlainNode("Body");
    body.geometry = geometry;
    Fixture::MeshFileSpec recipe;
    recipe.root.name = "root";
    recipe.root.children = {body};
    return Fixture::WriteMeshFile(recipe);
}

// 40 bones in a chain, each turning and moving over a 120-frame clip.
std::vector<std::uint8_t> BoneTake()
{
    Fixture::TakeFileSpec recipe;
    recipe.clipNames = {{"play", 0}};
    recipe.clipLengths = {120};
    recipe.root.name = "root";
    // The tree is built as a chain: each bone is copied into the current parent's children, and
    // parent then moves to that stored copy, so the next bone nests under it rather than under the
    // local variable.
    Fixture::TakeNodeSpec* parent = &recipe.root;
    for (int i = 0; i < kBones; ++i) {
        Fixture::TakeNodeSpec bone;
        bone.name = BoneName(i);
        bone.animated = true;
        // Position runs from the origin to (1, 2, 0) at frame 60 and back at frame 120. Rotation
        // goes from the identity quaternion to a quarter turn about z. Scale holds at 1.
        bone.clips = {{Fixture::VectorCurve({0, 60, 120}, {{0, 0, 0}, {1, 2, 0}, {0, 0, 0}}),
                       Fixture::RotationCurve({0, 120}, {{0, 0, 0, 1}, {0, 0, 0.7071f, 0.7071f}}),
                       Fixture::VectorCurve({0}, {{1, 1, 1}})}};
        parent->children.push_back(bone);
        parent = &parent->children.back();
    }
    return Fixture::WriteTakeFile(recipe);
}

struct Controller3DBench {
    Controller3DBench() : folder("/tmp/controller3d-bench"), engine("controller3d-bench", 640, 360)
    {
        const std::string mesh = folder.Write("skinned.msh", SkinnedMesh());
        const std::string take = folder.Write("bones.tak", BoneTake());
        set = Sqrat::SharedPoolAllocator<Orrery::AnimationSet3D>::Make(engine.vm);
        // Every benchmark uses this one fixture, so a failed load ends the process instead of
        // timing empty work.
        if (!set->Load(1, mesh, take))
            std::abort();
        // The direct players are built from this entry's take and mesh, so both sides run the same
        // loaded data.
        const Orrery::AnimationSet3D::Entry entry = *set->Find(1);
        for (int i = 0; i < kControllers; ++i) {
            auto controller = Sqrat::SharedPoolAllocator<Orrery::AnimationController3D>::Make(engine.vm);
            controller->SetAnimationSet(set);
            if (!controller->SetMotion(1, 0))
                std::abort();
            controllers.push_back(controller);
            // Each player pair sits behind a unique_ptr because the mesh is built with a pointer
            // to its sibling take. Growing the vector must not move that take.
            auto& direct = players.emplace_back(std::make_unique<Players>());
            direct->take.AddTake(entry.take);
            direct->take.Build();
            direct->take.SetTake(0, "", false);
            direct->mesh.Build(entry.mesh, &direct->take);
        }
    }

    // Members are released in reverse declaration order: players, then controllers, then the set.
    // All of them go before the engine and the scratch folder are destroyed.
    ~Controller3DBench()
    {
        players.clear();
        controllers.clear();
        set.reset();
    }

    struct Players {
        GX4::TakePlayer take;
        GX4::MeshPlayer mesh;
        // The mesh is unbound from the take first. Members are destroyed in reverse order, so mesh
        // goes before take anyway.
        ~Players() { mesh.Build(nullptr, nullptr); }
    };

    void DriveControllers()
    {
        for (const auto& controller : controllers)
            controller->Update();
    }

    void DrivePlayers()
    {
        for (const auto& direct : players) {
            // The take is advanced and its matrices computed before the mesh updates, because the
            // mesh was built against this take.
            direct->take.Advance(16);
            direct->take.UpdateMatrices();
            direct->mesh.UpdateMatrices();
        }
    }

    Fixture::ScratchFolder folder;
    Bench::HeadlessEngine engine;
    std::shared_ptr<Orrery::AnimationSet3D> set;
    std::vector<std::shared_ptr<Orrery::AnimationController3D>> controllers;
    std::vector<std::unique_ptr<Players>> players;
};

// The function-local static is built once, on first call. Setup and file writing therefore stay
// out of every timed loop, and both benchmarks share the same controllers and players.
Controller3DBench& Shared()
{
    static Controller3DBench fixture;
    return fixture;
}

void BM_Controllers3D(benchmark::State& state)
{
    Controller3DBench& fixture = Shared();
    for (auto _ : state)
        fixture.DriveControllers();
}

void BM_Controllers3DOverPlayers(benchmark::State& state)
{
    Controller3DBench& fixture = Shared();
    // The direct players are passed as the first callable and the controllers as the second.
    Bench::MeasureRatio(state, [&] { fixture.DrivePlayers(); }, [&] { fixture.DriveControllers(); });
}

BENCHMARK(BM_Controllers3D)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Controllers3DOverPlayers)->Unit(benchmark::kMicrosecond);

}  // namespace
