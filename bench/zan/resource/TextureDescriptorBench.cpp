// Loading 500 texture descriptors (path resolution, candidate names, the backend's LoadTexture)
// against the backend's LoadTexture of the resolved paths, same run, same device. The pictures
// are members of a generated archive published as the package file system. Both sides load
// through the backend, whose handles hold the device texture but not the texture cache's entry,
// so the cache entry is gone when a load returns and both sides decode every picture. With the
// .png present the named candidate hits first (bound 1.2x); with only the .bmp there three
// candidates miss first (bound 1.5x).
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/files/PackageFileSystem.h"
#include "platform/graphics/ID3D9Device.h"
#include "platform/graphics/IGraphics.h"
#include "zan/core/resource/TextureResourceInfo.h"
#include "tools/gxpk/lib/ArchiveBuilder.h"
#include "zan/core/gx/zan_gx_common4.h"

namespace {

constexpr int kDescriptors = 500;

struct Scene {
    SDL_Window* window = nullptr;
    std::shared_ptr<GX4::IGraphics> graphics;
    std::unique_ptr<Zan::CZanDX_GXCommon> backend;
    std::filesystem::path folder;
    std::filesystem::path previous;
    GX4::Tools::ArchiveKeyFile key;
    GX4::PackageFileSystem archives;

    Scene()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        SDL_InitSubSystem(SDL_INIT_VIDEO);
        window = SDL_CreateWindow("bench", 0, 0, 640, 360, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        graphics = GX4::CreateGraphics();
        graphics->Create(reinterpret_cast<HWND>(window), 640, 360, false);
        IDirect3DDevice9* device = (*graphics->GetDevice())->GetDevice();
        backend = std::make_unique<Zan::CZanDX_GXCommon>(device, graphics);
        Zan::GraphicsInstance() = backend.get();
        previous = std::filesystem::current_path();
        folder = std::filesystem::temp_directory_path() / ("zan-texture-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder / "data");
        std::filesystem::current_path(folder);
        // One 16 x 16 picture under every name, as PNG and as BMP, packed into an archive.
        Zan::TextureHandle picture = backend->CreateTexture(16, 16, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 0, 1);
        backend->SaveTexture("picture.png", picture, D3DXIFF_PNG);
        backend->SaveTexture("picture.bmp", picture, D3DXIFF_BMP);
        std::vector<GX4::Tools::ArchiveMember> members;
        for (int i = 0; i < kDescriptors; ++i) {
            for (const char* kind : {"png", "bmp"}) {
                GX4::Tools::ArchiveMember member;
                member.path = std::string("data/") + (kind[0] == 'p' ? "p" : "b") + std::to_string(i) + "." + kind;
                std::ifstream in(std::string("picture.") + kind, std::ios::binary);
                member.content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
                member.scramblingKey = GX4::Tools::RandomScramblingKey();
                members.push_back(std::move(member));
            }
        }
        key = GX4::Tools::GenerateArchiveKey(512);
        const GX4::Tools::Bytes archive =
            GX4::Tools::WriteArchive(key, GX4::Tools::LayOutArchive(members, key.publicKey.blockSize));
        std::ofstream("pictures.pak", std::ios::binary)
            .write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
        if (!archives.Open("pictures.pak", &key.publicKey))
            std::abort();
        GX4::SetPackageFileSystem(&archives);
    }
    ~Scene()
    {
        GX4::SetPackageFileSystem(nullptr);
        archives.Close();
        Zan::GraphicsInstance() = nullptr;
        backend.reset();
        graphics->Release();
        graphics.reset();
        SDL_DestroyWindow(window);
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(folder);
    }
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void Descriptors(benchmark::State& state, const char* prefix, const char* stored)
{
    TheScene();
    std::vector<Zan::TextureResourceInfo> infos(kDescriptors);
    std::vector<std::string> names;
    for (int i = 0; i < kDescriptors; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "%s%d%s", prefix, i, stored);
        names.emplace_back(name);
    }
    for (auto _ : state) {
        for (int i = 0; i < kDescriptors; ++i) {
            infos[i].stFilePath = names[i];
            if (!infos[i].Load("data", true))
                state.SkipWithError("a descriptor did not load");
        }
    }
}

void Direct(benchmark::State& state, const char* prefix, const char* extension)
{
    Scene& scene = TheScene();
    std::vector<std::string> paths;
    for (int i = 0; i < kDescriptors; ++i)
        paths.push_back("data/" + std::string(prefix) + std::to_string(i) + extension);
    for (auto _ : state) {
        for (const std::string& path : paths)
            if (!scene.backend->LoadTexture(path.c_str()))
                state.SkipWithError("a texture did not load");
    }
}

void BM_DescriptorsPng(benchmark::State& state) { Descriptors(state, "p", ".png"); }
void BM_DirectPng(benchmark::State& state) { Direct(state, "p", ".png"); }
void BM_DescriptorsOnlyBmp(benchmark::State& state) { Descriptors(state, "b", ".png"); }
void BM_DirectBmp(benchmark::State& state) { Direct(state, "b", ".bmp"); }

BENCHMARK(BM_DirectPng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DescriptorsPng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectBmp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DescriptorsOnlyBmp)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
