/*
 * Checks that scripts stored as bytecode in a package archive run only while their bytes still
 * match the archive index. PackAndTamper packs five unscrambled members: three documents, whose
 * scripts are inline bytecode, a compiled file named by path, and an external global script, plus
 * the two compiled files. It can flip one bit in the single occurrence of a marker text, then
 * opens the archive and routes file reads through it. Each case loads one document and compares
 * three things: whether the load succeeds, the value its script leaves in env.ran, and the report
 * written to standard error.
 */
#include "core/files/PackageFileSystem.h"
#include "tests/core/files/ArchiveFixture.h"
#include "tests/zan/support/Bytecode.h"
#include "support/script/ScriptMachine.h"
#include "tools/zanfile/ZanFileWriter.h"
#include "zan/core/ZanCore.h"
#include "zan/core/document/ZanData.h"
#include "zan/core/io/FileIO.h"
#include "zan/view/ZanView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace ZanFixture;
using Zan::Testing::Bytecode;
using ::Testing::ScriptMachine;

// Documents whose scripts are bytecode (inline, named by filePath, or an external script file)
// packed unscrambled, so that a byte of a script can be found and changed in the archive.
class DocumentArchiveCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Zan::RegisterCoreClasses();
        Zan::RegisterViewClasses();
    }
    // Detaching the file IO factories and the package file system before Close means nothing still
    // points into the archive once it is closed; the test also calls this at the start of every
    // case, so each case packs and opens a fresh archive.
    void TearDown() override
    {
        Zan::SetFileIOFactories(nullptr, nullptr);
        GX4::SetPackageFileSystem(nullptr);
        packages_.Close();
    }

    // Packs the documents, changes the first byte of marker (when given) and opens the archive.
    void PackAndTamper(const char* marker)
    {
        auto member = [](const std::string& path, const std::vector<std::uint8_t>& content) {
            return Fixture::Member(path, content, false);
        };
        // This document carries no code of its own; its script names data/named.cnut, so the code
        // is compiled from that member when the script runs.
        const Record named = DocumentRecord({}, {}, ScriptRecord("", false, "data/named.cnut"));
        // The embedded text sets ran to "ext-kept" and the flag makes the load read ext.global.nut
        // instead; if that read fails, the embedded text stays, which is how the tampered case
        // still yields "ext-kept".
        const Record external = DocumentRecord({}, {}, ScriptRecord("ran <- \"ext-kept\";")).Set(Bool("use_external_script", true));
        // Each marker the cases tamper with ("inline-code", "named-code", "ext-code") appears in
        // exactly one member's bytecode, and "ext-kept" differs from "ext-code", so a flip lands
        // only in the member a case means.
        const std::vector<Fixture::ArchiveMember> members = {
            member("inline.zan", DocumentFile(DocumentRecord({}, {}, ScriptRecordBytes(Bytecode(machine_.Vm(), "ran <- \"inline-code\";"), std::nullopt, true)))),
            member("named.zan", DocumentFile(named)),
            member("data/named.cnut", Bytecode(machine_.Vm(), "ran <- \"named-code\";")),
            member("ext.zan", DocumentFile(external)),
            member("ext.global.nut", Bytecode(machine_.Vm(), "ran <- \"ext-code\";")),
        };
        const std::string path = Fixture::WriteArchive(folder_.File("vireo.pak"), members);
        if (marker != nullptr) {
            Fixture::Bytes archive = Fixture::ReadFile(path);
            const std::string text(marker);
            const auto found = std::search(archive.begin(), archive.end(), text.begin(), text.end());
            ASSERT_NE(found, archive.end()) << marker;
            // A second match would leave it unclear which member the flip hits, so the marker must
            // occur exactly once in the whole archive.
            ASSERT_EQ(std::search(found + 1, archive.end(), text.begin(), text.end()), archive.end()) << marker;
            *found ^= 0x01;
            // The archive is written back after the change, so the index made at packing time no
            // longer matches that one member.
            Fixture::WriteFile(path, archive);
        }
        // Opening succeeds even with a flipped byte; the mismatch only shows when the changed
        // member is read, which is what the reports in the cases depend on.
        ASSERT_TRUE(packages_.Open(path, &Fixture::TestKey().publicKey));
        GX4::SetPackageFileSystem(&packages_);
        // From here on, names given to LoadFile, such as "inline.zan", are read from the archive.
        Zan::InstallApplicationFileIO();
    }

    Fixture::TempFolder folder_;
    GX4::PackageFileSystem packages_;
    // The same virtual machine compiles the bytecode packed above and later runs the scripts, so
    // the bytecode matches the machine that loads it.
    ScriptMachine machine_;
};

TEST_F(DocumentArchiveCheckTest, BytecodeRunsOnlyFromMembersTheIndexWasMadeFor)
{
    struct Case {
        const char* name;
        const char* tampered;  // the script text whose first byte changes in the archive
        const char* document;
        bool loads;
        const char* ran;  // the value the document's script leaves, "<missing>" for none
        const char* report;
    };
    // Worked case: once "named-code" is changed, the document's own bytes still match, so it
    // loads, but compiling data/named.cnut fails and ran is never set, giving "<missing>"; only a
    // change inside the document itself fails the load.
    const Case cases[] = {
        {"untouched inline bytecode", nullptr, "inline.zan", true, "inline-code", ""},
        {"untouched bytecode named by filePath", nullptr, "named.zan", true, "named-code", ""},
        {"untouched external bytecode", nullptr, "ext.zan", true, "ext-code", ""},
        {"a byte of the document's own bytecode", "inline-code", "inline.zan", false, "<missing>",
         "loading document \"inline.zan\" failed: the content does not match the archive index"},
        {"a byte of the compiled file the script names", "named-code", "named.zan", true, "<missing>",
         "CompileFile(\"data/named.cnut\") failed: the content does not match the archive index"},
        {"a byte of the external compiled script", "ext-code", "ext.zan", true, "ext-kept",
         "reading \"ext.global.nut\" failed: the content does not match the archive index"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        PackAndTamper(c.tampered);
        // A fresh empty table for every case, so a value of ran left by an earlier case cannot
        // pass a later one.
        machine_.Run("env <- {};");
        Sqrat::Object environment = Sqrat::RootTable(machine_.Vm()).GetSlot("env");
        // Capture covers both the load and the script registration, so reports from either step
        // are compared.
        testing::internal::CaptureStderr();
        Zan::ZanData document;
        const bool loaded = document.LoadFile(c.document, false);
        if (loaded)
            document.script.RegisterEnvironment(environment);
        const std::string reported = testing::internal::GetCapturedStderr();
        EXPECT_EQ(loaded, c.loads);
        machine_.Run("ranText <- (\"ran\" in env) ? env.ran : \"<missing>\";");
        EXPECT_EQ(machine_.Root("ranText"), c.ran);
        // An empty expected report means standard error must stay completely empty, not just lack
        // one line.
        if (*c.report != '\0')
            EXPECT_NE(reported.find(c.report), std::string::npos) << reported;
        else
            EXPECT_EQ(reported, "");
    }
}

}  // namespace
