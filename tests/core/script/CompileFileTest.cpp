/*
 * Tests Orrery::CompileFile reading scripts through the global package file system. The first
 * fixture builds a signed archive of source, compiled, empty, broken and corrupt scripts,
 * publishes it, and each test compiles members into its ScopedMachine and checks the outcome
 * through script. Bytecode comes from compiling kScript in a separate VM and serialising the
 * closure with sq_writeclosure. The second fixture builds a one-member archive per test and flips
 * bytes of that member in the file, expecting each flip to make the compile fail, and checks that
 * a member stored without a content hash still compiles.
 */
#include "core/script/ScriptHost.h"

#include "core/files/PackageFileSystem.h"
#include "core/script/bind/Sqrat.h"
#include "tests/core/script/ScriptRunner.h"
#include "tools/gxpk/lib/ArchiveBuilder.h"
#include "tools/gxpk/lib/ArchiveKeyFile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using GX4::Tools::Bytes;

// runs counts how many times the script ran in the same environment: 1 in a fresh table, 2 after
// compiling both members into the root table.
const char kScript[] =
    "function Twice(x) { return x * 2; }\n"
    "result <- Twice(21);\n"
    "runs <- (\"runs\" in this) ? runs + 1 : 1;\n";

Bytes ToBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// Callback for sq_writeclosure: appends each chunk and answers its full size, reporting every byte
// as written.
SQInteger WriteToBytes(SQUserPointer bytes, SQUserPointer data, SQInteger size)
{
    auto* out = static_cast<Bytes*>(bytes);
    const auto* first = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), first, first + size);
    return size;
}

// The closure of source as this build's compiler writes it.
Bytes CompileToBytecode(const std::string& source)
{
    // A separate VM keeps this compile out of the fixture's machine; if compiling fails, bytes
    // stays empty.
    HSQUIRRELVM vm = sq_open(1024);
    Bytes bytes;
    if (SQ_SUCCEEDED(sq_compilebuffer(vm, source.c_str(), static_cast<SQInteger>(source.size()), "compiled", SQTrue)))
        sq_writeclosure(vm, &WriteToBytes, &bytes);
    sq_close(vm);
    return bytes;
}

class CompileFileFromArchive : public ::testing::Test {
protected:
    CompileFileFromArchive()
    {
        // The process id and the fixture's address keep parallel processes and fixtures from
        // sharing a folder.
        folder_ = std::filesystem::temp_directory_path() /
                  ("vireo-compilefile-" + std::to_string(::getpid()) + "-" +
                   std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        std::filesystem::create_directories(folder_);
        std::string error;
        auto key = GX4::Tools::LoadArchiveKeyFile(VIREO_SOURCE_DIR "/tools/keys/test-archive.key", error);
        // Throws rather than going on to dereference an empty key.
        if (!key)
            throw std::runtime_error(error);
        bytecode_ = CompileToBytecode(kScript);
        // The first half of the bytecode, e.g. 100 of 200 bytes.
        Bytes truncated(bytecode_.begin(), bytecode_.begin() + static_cast<std::ptrdiff_t>(bytecode_.size() / 2));
        // Begins with the two bytes the first test asserts compiled output begins with, followed
        // by only three more.
        Bytes corrupt = {0xFA, 0xFA, 0x01, 0x02, 0x03};
        std::vector<GX4::Tools::ArchiveMember> members;
        auto add = [&members](const std::string& path, const Bytes& content) {
            GX4::Tools::ArchiveMember member;
            member.path = path;
            member.content = content;
            member.scramblingKey = GX4::Tools::RandomScramblingKey();
            members.push_back(member);
        };
        add("data/script/source.nut", ToBytes(kScript));
        add("data/script/compiled.cnut", bytecode_);
        add("data/script/empty.nut", Bytes());
        // ran is assigned before the syntax error; FailuresAnswerFalse expects it never to appear.
        add("data/script/syntax.nut", ToBytes("ran <- 1;\nfunction (\n"));
        // before is set, the throw stops the script, and after is never reached.
        add("data/script/runtime.nut", ToBytes("before <- 1;\nthrow \"stop\";\nafter <- 1;\n"));
        add("data/script/truncated.cnut", truncated);
        add("data/script/corrupt.cnut", corrupt);
        const std::string archive = (folder_ / "vireo.pak").string();
        // The layout block size is taken from the public key.
        const Bytes packed = GX4::Tools::WriteArchive(*key, GX4::Tools::LayOutArchive(members, key->publicKey.blockSize));
        std::ofstream(archive, std::ios::binary).write(reinterpret_cast<const char*>(packed.data()),
                                                        static_cast<std::streamsize>(packed.size()));
        // A file outside the archive, used to show it is not found.
        std::ofstream(folder_ / "loose.nut") << "loose <- 1;\n";
        opened_ = packages_.Open(archive, &key->publicKey);
        // Published whatever Open answered; the first test asserts opened_.
        GX4::SetPackageFileSystem(&packages_);
    }

    ~CompileFileFromArchive() override
    {
        // Cleared first because packages_ is closed here and destroyed after this body, so the
        // global pointer would otherwise dangle.
        GX4::SetPackageFileSystem(nullptr);
        packages_.Close();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // The default Sqrat::Object is a null environment, which NullEnvironmentRunsWithTheRootTable
    // shows runs in the root table.
    bool Compile(const char* path, const Sqrat::Object& environment = Sqrat::Object())
    {
        return Orrery::CompileFile(machine_.vm(), path, environment);
    }

    std::filesystem::path folder_;
    Bytes bytecode_;
    GX4::PackageFileSystem packages_;
    bool opened_ = false;
    // Members are built before the constructor body, so this machine exists before the archive is
    // published and is destroyed after it is unpublished.
    ScopedMachine machine_;
};

TEST_F(CompileFileFromArchive, SourceAndBytecodeGiveTheSameResult)
{
    ASSERT_TRUE(opened_);
    // The .cnut member must be real bytecode, not the empty result of a failed compile.
    ASSERT_GE(bytecode_.size(), 2u);
    ASSERT_EQ(bytecode_[0], 0xFA);
    ASSERT_EQ(bytecode_[1], 0xFA);
    for (const char* path : {"data/script/source.nut", "data/script/compiled.cnut"}) {
        SCOPED_TRACE(path);
        // A fresh table for each path, so runs is 1 both times.
        Sqrat::Table environment(machine_.vm());
        ASSERT_TRUE(Compile(path, environment));
        Sqrat::RootTable(machine_.vm()).Bind("env", environment);
        EXPECT_EQ(machine_.Run("return env.result + \":\" + env.Twice(5) + \":\" + env.runs").text, "42:10:1");
        // Twice must be defined in the environment table, not in the root table.
        EXPECT_EQ(machine_.Run("return (\"Twice\" in getroottable()) ? \"root\" : \"table\"").text, "table");
    }
}

TEST_F(CompileFileFromArchive, NullEnvironmentRunsWithTheRootTable)
{
    ASSERT_TRUE(Compile("data/script/source.nut"));
    ASSERT_TRUE(Compile("data/script/compiled.cnut"));
    // Both runs share the root table: runs goes 1 then 2, and Twice(4) gives 8.
    EXPECT_EQ(machine_.Run("return result + \":\" + Twice(4) + \":\" + runs").text, "42:8:2");
}

TEST_F(CompileFileFromArchive, FailuresAnswerFalse)
{
    // Recorded so each call is checked to leave the VM stack as it found it, whether it succeeds
    // or fails.
    const SQInteger top = sq_gettop(machine_.vm());
    const struct {
        const char* path;
        bool result;
    } cases[] = {
        {"data/script/empty.nut", true},
        {"data/script/missing.nut", false},
        {"data/script/syntax.nut", false},
        {"data/script/runtime.nut", false},
        {"data/script/truncated.cnut", false},
        {"data/script/corrupt.cnut", false},
        {"loose.nut", false},  // only the archives are read while they are open
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Compile(c.path), c.result);
        EXPECT_EQ(sq_gettop(machine_.vm()), top);
    }
    // Nothing of a file that does not compile runs; a runtime error keeps what ran before it.
    EXPECT_EQ(machine_.Run("return (\"ran\" in getroottable()) + \":\" + (\"before\" in getroottable()) + \":\" + "
                           "(\"after\" in getroottable())")
                  .text,
              "false:true:false");
}

TEST_F(CompileFileFromArchive, BoundForScripts)
{
    HSQUIRRELVM vm = machine_.vm();
    // Binds CompileFile for scripts with the environment as a required parameter.
    Sqrat::RootTable(vm).Func("CompileFile", [](HSQUIRRELVM v, const std::string& path, Sqrat::Object environment) {
        return Orrery::CompileFile(v, path.c_str(), environment);
    });
    EXPECT_EQ(machine_.Run("local t = {}; return CompileFile(\"data/script/source.nut\", t) + \":\" + t.result").text,
              "true:42");
    EXPECT_EQ(machine_.Run("return CompileFile(\"data/script/missing.nut\", null)").text, "false");
    // With the environment left out, the call raises this error, which Run reports as its text.
    EXPECT_EQ(machine_.Run("return CompileFile(\"data/script/empty.nut\")").text, "wrong number of parameters");
}

// A compiled script inside an archive with one byte changed: the loader of compiled scripts
// trusts its input, so the archive's signed index must stop the bytes before they reach it.
// Enough of the language that the closure holds every kind of record: functions, a class,
// strings, integers, floats, default parameters and nested closures.
const char kRichScript[] =
    "class Counter { count = 0; step = 1.5; function Add(n = 2) { count += n * step; return this; } }\n"
    "function Name(x) { return \"counter \" + x; }\n"
    "local made = [1, 2, 3].map(@(v) v * 10);\n"
    "result <- Name(Counter().Add().Add(4).count) + \" \" + made.len();\n";

class CorruptBytecodeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Named by process id only, so fixtures in one process share the name and rely on TearDown
        // removing the folder.
        folder_ = std::filesystem::temp_directory_path() / ("vireo-corrupt-bytecode-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        std::string error;
        key_ = GX4::Tools::LoadArchiveKeyFile(VIREO_SOURCE_DIR "/tools/keys/test-archive.key", error);
        ASSERT_TRUE(key_) << error;
        bytecode_ = CompileToBytecode(kRichScript);
        // Guarantees the flip loop covers a closure of more than a hundred bytes.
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
        // Subtracting the data area's size from the whole file gives where that area starts, e.g.
        // 3072 for a 4096-byte file with a 1024-byte area; the member's bytes start there.
        return archive_.size() - layout.dataArea.size();
    }

    void PutByte(std::size_t at, std::uint8_t value)
    {
        // Opened for reading and writing without truncation, so only the one byte changes.
        std::fstream file(Archive(), std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(static_cast<std::streamoff>(at));
        file.put(static_cast<char>(value));
    }

    // Opens the archive afresh and compiles its script in a new machine.
    bool CompileBoot()
    {
        // A new file system for each call, so nothing read by an earlier open is reused; an
        // archive that Open refuses also answers false.
        GX4::PackageFileSystem packages;
        if (!packages.Open(Archive(), &key_->publicKey))
            return false;
        GX4::SetPackageFileSystem(&packages);
        ScopedMachine machine;
        const bool compiled = Orrery::CompileFile(machine.vm(), "data/script/boot.nut", Sqrat::Object());
        // Cleared before packages goes out of scope at return.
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
    // The untouched archive must compile, so later failures come from the flips alone.
    ASSERT_TRUE(CompileBoot());
    // Two different flips of every byte: the low bit, and a byte-dependent pattern.
    for (std::size_t i = 0; i < bytecode_.size(); ++i) {
        const std::uint8_t original = archive_[start + i];
        // The second flip always has the high bit set, so it is never 0x01 or zero; for i = 3, 111
        // % 127 = 111 = 0x6F, giving 0xEF.
        for (const std::uint8_t flip : {std::uint8_t{0x01}, static_cast<std::uint8_t>(0x80 | (i * 37 % 127))}) {
            PutByte(start + i, static_cast<std::uint8_t>(original ^ flip));
            EXPECT_FALSE(CompileBoot()) << "byte " << i << " flipped by " << int{flip};
        }
        // Restoring the byte keeps every attempt to exactly one changed byte.
        PutByte(start + i, original);
    }
    // After all the restorations the archive must still compile.
    EXPECT_TRUE(CompileBoot());
}

TEST_F(CorruptBytecodeTest, AMemberStoredWithoutAContentHashIsAccepted)
{
    WriteArchive(false);
    EXPECT_TRUE(CompileBoot());
}

}  // namespace
