// The host's passes over 100 loaded documents (each staged by the script that loaded it, with a
// document script that has an Update) against a plain loop making the same player calls on the same players in the
// same run: Update + PreDraw + Draw at most 1.5 times the plain loop.

#include "support/zan/HostMachine.h"
#include "support/zan/RecordingGraphics.h"
#include "tools/zanfile/ZanFileWriter.h"
#include "zan/core/ZanCore.h"
#include "zan/core/libzan/ZanHolder.h"
#include "zan/view/ZanView.h"
#include "zan/core/document/Player.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

constexpr int kDocuments = 100;

// One machine whose root host holds the documents, made once for both benchmarks.
struct LoadedDocuments {
    LoadedDocuments()
    {
        Zan::RegisterCoreClasses();
        Zan::RegisterViewClasses();
        Zan::GraphicsInstance() = &graphics;
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("zan-host-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        ZanFixture::Record document =
            ZanFixture::DocumentRecord({}, {}, ZanFixture::ScriptRecord("ticks <- 0; function Update() { ticks++; }"));
        const std::vector<std::uint8_t> bytes = ZanFixture::DocumentFile(document);
        const std::string path = (folder / "bench.zan").string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        machine = std::make_unique<Zan::Testing::HostMachine>();
        const std::string error = machine->Run("::docs <- []; for (local i = 0; i < " + std::to_string(kDocuments)
                                               + "; ++i) { docs.push(libzan.LoadZan(\"" + path + "\")); docs.top().pl.BeginStage(0); }");
        machine->Host().Update();  // pending to active
        machine->Run("::staged <- 0; foreach (d in docs) if (d.pl.IsActive()) ++staged;");
        if (machine->Get<int>("staged") != kDocuments)
            std::fprintf(stderr, "setup failed: %d documents staged\n", machine->Get<int>("staged"));
        std::filesystem::remove_all(folder);
        if (!error.empty() || machine->Host().ActiveDocuments().size() != kDocuments)
            std::fprintf(stderr, "setup failed: %s\n", error.c_str());
    }
    Zan::Testing::RecordingGraphics graphics;
    std::unique_ptr<Zan::Testing::HostMachine> machine;
};

LoadedDocuments& Documents()
{
    static LoadedDocuments documents;
    return documents;
}

void BM_HostPasses(benchmark::State& state)
{
    LoadedDocuments& documents = Documents();
    Zan::ScriptAPI& host = documents.machine->Host();
    for (auto _ : state) {
        host.Update();
        host.PreDraw();
        host.Draw(0, 0);
        documents.graphics.calls.clear();
        documents.graphics.draws.clear();
    }
}
BENCHMARK(BM_HostPasses)->Unit(benchmark::kMicrosecond);

void BM_PlainPlayerCalls(benchmark::State& state)
{
    LoadedDocuments& documents = Documents();
    auto& active = documents.machine->Host().ActiveDocuments();
    for (auto _ : state) {
        for (const auto& document : active)
            document->player->Update();
        for (const auto& document : active)
            document->player->PrepareRender();
        for (const auto& document : active)
            document->player->Render(0, 0);
        documents.graphics.calls.clear();
        documents.graphics.draws.clear();
    }
}
BENCHMARK(BM_PlainPlayerCalls)->Unit(benchmark::kMicrosecond);

}  // namespace
