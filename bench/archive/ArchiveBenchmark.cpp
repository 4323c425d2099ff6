// Member reads through the descrambling reader against plain reads of the same bytes, and the
// index decode rate of a large archive. Both kinds of read take the same file, offset, sizes and
// buffer; the file is read through once before any measurement, so neither kind pays for
// bringing it into the page cache. DescrambledAgainstPlain alternates the two within each
// iteration (order swapped every time) and reports plain time / descrambled time.

#include "core/files/FileReader.h"
#include "core/files/PackageFileReader.h"
#include "core/files/PackageFileSystem.h"
#include "tools/gxpk/lib/ArchiveBuilder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using GX4::Tools::ArchiveMember;
using GX4::Tools::Bytes;

constexpr std::uint32_t kBigMemberBytes = 64u << 20;
constexpr int kManyMembers = 10000;

struct Fixture {
    Fixture()
    {
        folder = std::filesystem::temp_directory_path() / ("vireo-bench-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(folder);
        key = GX4::Tools::GenerateArchiveKey(512);

        ArchiveMember big;
        big.path = "data/big.bin";
        big.content.resize(kBigMemberBytes);
        std::mt19937 engine(1);
        for (auto& byte : big.content)
            byte = static_cast<std::uint8_t>(engine());
        big.scramblingKey = GX4::Tools::RandomScramblingKey();
        bigArchive = Write("big.pak", {big});

        std::vector<ArchiveMember> many(kManyMembers);
        for (int i = 0; i < kManyMembers; ++i) {
            many[i].path = "data/dir" + std::to_string(i % 100) + "/file" + std::to_string(i) + ".bin";
            many[i].content.assign(16, static_cast<std::uint8_t>(i));
            many[i].scramblingKey = GX4::Tools::RandomScramblingKey();
        }
        manyArchive = Write("many.pak", many);
        manyIndexBlocks = (std::filesystem::file_size(manyArchive) - 5 - 16 * kManyMembers) / key.publicKey.blockSize;

        archives.Open(bigArchive, &key.publicKey);
        const GX4::PackageEntry* entry = archives.FindEntry("data/big.bin");
        bigMemberOffset = entry != nullptr ? entry->offset : 0;
        WarmUp(bigArchive);
    }

    // Every page of the file in the cache (and written out of the writer's buffers) before the
    // first measured read.
    static void WarmUp(const std::string& path)
    {
        GX4::FileReader reader;
        reader.Open(path.c_str());
        std::vector<std::uint8_t> piece(GX4::FileReader::kBufferBytes);
        for (int pass = 0; pass < 2; ++pass) {
            reader.Seek(0, 0);
            while (reader.Read(piece.data(), static_cast<std::uint32_t>(piece.size())))
                benchmark::DoNotOptimize(piece.data());
        }
    }

    ~Fixture()
    {
        archives.Close();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::string Write(const std::string& name, const std::vector<ArchiveMember>& members)
    {
        const std::string path = (folder / name).string();
        const Bytes archive = GX4::Tools::WriteArchive(key, GX4::Tools::LayOutArchive(members, key.publicKey.blockSize));
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(archive.data()),
                                                    static_cast<std::streamsize>(archive.size()));
        return path;
    }

    std::filesystem::path folder;
    GX4::Tools::ArchiveKeyFile key;
    std::string bigArchive, manyArchive;
    GX4::PackageFileSystem archives;
    std::uint32_t bigMemberOffset = 0;
    std::uintmax_t manyIndexBlocks = 0;
};

Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

// The whole big member through the descrambling reader; false when it is missing.
bool ReadMember(Fixture& fixture, std::vector<std::uint8_t>& buffer)
{
    const auto chunk = static_cast<std::uint32_t>(buffer.size());
    GX4::PackageFileReader reader;
    if (!reader.OpenFromPackage("data/big.bin", &fixture.archives))
        return false;
    while (reader.Read(buffer.data(), chunk))
        benchmark::DoNotOptimize(buffer.data());
    return true;
}

// The same bytes read as they lie in the archive file.
void ReadPlain(Fixture& fixture, std::vector<std::uint8_t>& buffer)
{
    const auto chunk = static_cast<std::uint32_t>(buffer.size());
    GX4::FileReader reader;
    reader.Open(fixture.bigArchive.c_str());
    reader.Seek(static_cast<std::int32_t>(fixture.bigMemberOffset), 0);
    for (std::uint32_t left = kBigMemberBytes; left > 0;) {
        const std::uint32_t n = std::min(left, chunk);
        if (!reader.Read(buffer.data(), n))
            break;
        benchmark::DoNotOptimize(buffer.data());
        left -= n;
    }
}

void MemberRead(benchmark::State& state)
{
    Fixture& fixture = Shared();
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        if (!ReadMember(fixture, buffer)) {
            state.SkipWithError("member missing");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBigMemberBytes);
}

void PlainRead(benchmark::State& state)
{
    Fixture& fixture = Shared();
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        ReadPlain(fixture, buffer);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBigMemberBytes);
}

// Both reads in every iteration, in turns, with one buffer. "speed" is plain time / descrambled
// time (the bound is on this), by wall clock and by process CPU time.
void DescrambledAgainstPlain(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    Fixture& fixture = Shared();
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(state.range(0)));
    double plainWall = 0.0, memberWall = 0.0;
    std::clock_t plainCpu = 0, memberCpu = 0;
    bool memberFirst = false;
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool member = (turn == 0) == memberFirst;
            const auto wallStart = Clock::now();
            const std::clock_t cpuStart = std::clock();
            if (member) {
                if (!ReadMember(fixture, buffer)) {
                    state.SkipWithError("member missing");
                    return;
                }
            } else {
                ReadPlain(fixture, buffer);
            }
            const double wall = std::chrono::duration<double>(Clock::now() - wallStart).count();
            const std::clock_t cpu = std::clock() - cpuStart;
            (member ? memberWall : plainWall) += wall;
            (member ? memberCpu : plainCpu) += cpu;
        }
        memberFirst = !memberFirst;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 2 * kBigMemberBytes);
    state.counters["speed_wall"] = memberWall > 0.0 ? plainWall / memberWall : 0.0;
    state.counters["speed_cpu"] = memberCpu > 0 ? static_cast<double>(plainCpu) / static_cast<double>(memberCpu) : 0.0;
}

void OpenManyMembers(benchmark::State& state)
{
    Fixture& fixture = Shared();
    for (auto _ : state) {
        GX4::PackageFileSystem archives;
        if (!archives.Open(fixture.manyArchive, &fixture.key.publicKey)) {
            state.SkipWithError("archive did not open");
            break;
        }
        benchmark::DoNotOptimize(archives.Entries().data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kManyMembers);
    state.counters["index_blocks_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(fixture.manyIndexBlocks), benchmark::Counter::kIsRate);
}

BENCHMARK(MemberRead)->Arg(65536)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainRead)->Arg(65536)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(DescrambledAgainstPlain)->Arg(65536)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenManyMembers)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
