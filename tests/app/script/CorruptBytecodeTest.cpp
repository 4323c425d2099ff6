// A compiled script inside an archive with one byte changed: the loader of compiled scripts
// trusts its input, so the archive's signed index must stop the bytes before they reach it.
#include "app/script/ScriptHost.h"

#include "app/files/PackageFileSystem.h"
#include "tests/app/script/ScriptRunner.h"
#include "tools/gxpk/lib/ArchiveBuilder.h"
#include "tools/gxpk/lib/ArchiveKeyFile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using GX4::Tools::Bytes;

// Enough of the language that the closure holds every kind of record: functions, a class,
// strings, integers, floats, default parameters and nested closures.
const char kScript[] =
    "class Counter { count = 0; step = 1.5; function Add(n = 2) { count += n * step; return this; } }\n"
    "function Name(x) { return \"counter \" + x; }\n"
    "local made = [1, 2, 3].map(@(v) v * 10);\n"
    "result <- Name(Counter().Add().Add(4).count) + \" \" + made.len();\n";

SQInteger WriteToBytes(SQUserPointer bytes, SQUserPointer data, SQInteger size)
{
    auto* out = static_cast<Bytes*>(bytes);
    const auto* first = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), first, first + size);
    return size;
}

Bytes CompileToBytecode(const std::string& source)
{
    HSQUIRRELVM vm = sq_open(1024);
    Bytes bytes;
    if (SQ_SUCCEEDED(sq_compilebuffer(vm, source.c_str(), static_cast<SQInteger>(source.size()), "compiled", SQTrue)))
        sq_writeclosure(vm, &WriteToBytes, &bytes);
    sq_close(vm);
    return bytes;
}

class CorruptBytecodeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = std::filesystem::temp_directory_path() / ("vireo-corrupt-bytecode-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        std::string error;
        key_ = GX4::Tools::LoadArchiveKeyFile(VIREO_SOURCE_DIR "/tools/keys/test-archive.key", error);
        ASSERT_TRUE(key_) << error;
        bytecode_ = CompileToBytecode(kScript);
        ASSERT_GT(bytecode_.size(), 100u);
    }

    void TearDown() override
    {
        GX4::SetPackageFileSystem(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // Writes the archive holding the compiled script as its only member; answers where the
    // member's bytes start in the file.
    std::size_t WriteArchive(bool storeContentHash)
    {
        GX4::Tools::ArchiveMember member;
        member.path = "data/script/boot.nut";
        member.content = bytecode_;
        member.scramblingKey = GX4::Tools::RandomScramblingKey();
        member.storeContentHash = storeContentHash;
        const GX4::Tools::ArchiveLayout layout = GX4::Tools::LayOutArchive({member}, key_->publicKey.blockSize, false);
        archive_ = GX4::Tools::WriteArchive(*key_, layout);
        std::ofstream(Archive(), std::ios::binary)
            .write(reinterpret_cast<const char*>(archive_.data()), static_cast<std::streamsize>(archive_.size()));
        return archive_.size() - layout.dataArea.size();
    }

    void PutByte(std::size_t at, std::uint8_t value)
    {
        std::fstream file(Archive(), std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(static_cast<std::streamoff>(at));
        file.put(static_cast<char>(value));
    }

    // Opens the archive afresh and compiles its script in a new machine.
    bool CompileBoot()
    {
        GX4::PackageFileSystem packages;
        if (!packages.Open(Archive(), &key_->publicKey))
            return false;
        GX4::SetPackageFileSystem(&packages);
        ScopedMachine machine;
        const bool compiled = Orrery::CompileFile(machine.vm(), "data/script/boot.nut", Sqrat::Object());
        GX4::SetPackageFileSystem(nullptr);
        return compiled;
    }

    std::string Archive() const { return (folder_ / "vireo.pak").string(); }

    std::filesystem::path folder_;
    std::optional<GX4::Tools::ArchiveKeyFile> key_;
    Bytes bytecode_;
    Bytes archive_;
};

TEST_F(CorruptBytecodeTest, EveryFlippedByteIsAFailedCompile)
{
    const std::size_t start = WriteArchive(true);
    ASSERT_TRUE(CompileBoot());
    // Two different flips of every byte: the low bit, and a byte-dependent pattern.
    for (std::size_t i = 0; i < bytecode_.size(); ++i) {
        const std::uint8_t original = archive_[start + i];
        for (const std::uint8_t flip : {std::uint8_t{0x01}, static_cast<std::uint8_t>(0x80 | (i * 37 % 127))}) {
            PutByte(start + i, static_cast<std::uint8_t>(original ^ flip));
            EXPECT_FALSE(CompileBoot()) << "byte " << i << " flipped by " << int{flip};
        }
        PutByte(start + i, original);
    }
    EXPECT_TRUE(CompileBoot());
}

TEST_F(CorruptBytecodeTest, AMemberStoredWithoutAContentHashIsAccepted)
{
    WriteArchive(false);
    EXPECT_TRUE(CompileBoot());
}

}  // namespace
