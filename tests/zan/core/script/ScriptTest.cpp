/*
 * Drives Script through its data buffer, its saved record and a live script machine reached
 * through Sqrat. Data set with SetData is saved, loaded back through a memory stream and compared
 * with the bytes ZanFileWriter builds. RegisterEnvironment runs a script's body inside a
 * root-table slot, and the Call entries then look their functions up in that table. The tests also
 * cover loads with bad stored sizes or versions, bytecode detected by its leading tag, scripts
 * sharing one environment, and the ways registration and calls can fail.
 */
#include "tests/zan/support/Bytecode.h"
#include "support/script/ScriptMachine.h"
#include "tools/zanfile/ZanFileWriter.h"
#include "zan/core/io/MemoryFileIO.h"
#include "zan/core/script/Script.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Zan::Script;
using Zan::Testing::Bytecode;
using ::Testing::ScriptMachine;

// A table in the root table under name, as an object.
Sqrat::Object NewTable(ScriptMachine& machine, const char* name)
{
    // Runs a statement that creates an empty table slot, then reads the slot back so the caller
    // gets it as an object.
    machine.Run(std::string(name) + " <- {};");
    return Sqrat::RootTable(machine.Vm()).GetSlot(name);
}

// Saves, rewinds so reading starts at the first byte, and loads with version 1. A failing step is
// reported, but a copy is still returned.
Script Reloaded(Script& script)
{
    Zan::MemoryFileIO stream;
    EXPECT_TRUE(script.Save(&stream));
    stream.Rewind();
    Script copy;
    EXPECT_TRUE(copy.Load(&stream, 1));
    return copy;
}

class TempFolder {
public:
    // Named by process id, like the fixture folder of the device tests, and removed with
    // everything in it on destruction.
    TempFolder() : path_(std::filesystem::temp_directory_path() / ("zan-script-" + std::to_string(getpid())))
    {
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        const std::filesystem::path file = path_ / name;
        // The temporary stream is flushed and closed at the end of this statement, before the path
        // is handed out.
        std::ofstream(file, std::ios::binary) << bytes;
        return file.string();
    }

private:
    std::filesystem::path path_;
};

TEST(ScriptTest, FreshAndSetData)
{
    Script script;
    // A fresh script counts one byte, and SetData of 5 bytes gives 6. The size covers one byte
    // past the data, which the STREQ below shows holds a NUL after copying.
    EXPECT_EQ(script.GetDataSize(), 1);
    std::string text = "x";
    EXPECT_EQ(script.GetText(text), S_OK);
    EXPECT_EQ(text, "");
    script.filePath = "a.nut";
    // SetData clears filePath and marks the script as changed.
    ASSERT_EQ(script.SetData("abcde", 5), S_OK);
    EXPECT_EQ(script.GetDataSize(), 6);
    EXPECT_EQ(script.filePath, "");
    EXPECT_TRUE(script.Changed());
    char small[5];
    char exact[6];
    // CopyData fails on a buffer shorter than the size or on null, and succeeds on one of exactly
    // that size.
    EXPECT_EQ(script.CopyData(small, 5), E_FAIL);
    EXPECT_EQ(script.CopyData(nullptr, 6), E_FAIL);
    EXPECT_EQ(script.CopyData(exact, 6), S_OK);
    EXPECT_STREQ(exact, "abcde");
    // Once the script is compiled, GetText refuses and returns a fixed 63-character placeholder
    // instead of the data.
    script.compiled = true;
    EXPECT_EQ(script.GetText(text), E_FAIL);
    EXPECT_EQ(text, Script::kCompiledPlaceholder);
    EXPECT_EQ(text.size(), 63u);
}

TEST(ScriptTest, RecordEqualsTheWritersBytesAndRoundTrips)
{
    Script script;
    const std::string body = "function Init() {}";
    script.SetData(body.data(), static_cast<int>(body.size()));
    script.filePath = "data/x.nut";
    Zan::MemoryFileIO stream;
    ASSERT_TRUE(script.Save(&stream));
    // Save writes the same bytes the writer builds for that body, a not-compiled flag and the
    // path.
    EXPECT_EQ(stream.Bytes(), ZanFixture::ScriptRecord(body, false, "data/x.nut").Bytes());
    Script copy = Reloaded(script);
    // A loaded script starts unchanged, with its text, path and size as saved.
    EXPECT_FALSE(copy.Changed());
    std::string text;
    copy.GetText(text);
    EXPECT_EQ(text, body);
    EXPECT_EQ(copy.filePath, "data/x.nut");
    EXPECT_EQ(copy.GetDataSize(), script.GetDataSize());

    ScriptMachine machine;
    const std::vector<std::uint8_t> bytecode = Bytecode(machine.Vm(), "x <- 1;");
    Script compiledScript;
    compiledScript.SetData(bytecode.data(), static_cast<int>(bytecode.size()));
    compiledScript.compiled = true;
    Script compiledCopy = Reloaded(compiledScript);
    EXPECT_TRUE(compiledCopy.compiled);
    // Compiled data keeps its flag through the record, and its size is again one more than the
    // bytecode.
    EXPECT_EQ(compiledCopy.GetDataSize(), static_cast<int>(bytecode.size() + 1));
    machine.Close();
}

TEST(ScriptTest, StoredSizesBeyondTheDataFail)
{
    const std::vector<std::uint8_t> content = {'a', 0};
    // With two bytes of content, size 0 fails by rule and each other listed size exceeds the data,
    // so every load in this loop fails; a size of 1 or 2 would load.
    for (std::uint32_t size : {0u, 3u, 0xFFFFFFFFu, 0x7FFFFFFFu}) {
        Zan::MemoryFileIO stream(ZanFixture::ScriptRecordBytes(content, size).Bytes());
        Script script;
        EXPECT_EQ(script.Load(&stream, 1), size == 0 ? false : size <= content.size()) << size;
    }
    Zan::MemoryFileIO stream(ZanFixture::ScriptRecord("a").Bytes());
    Script script;
    // Of the versions tried, only 1 loads; 0 and 2 are refused.
    EXPECT_FALSE(script.Load(&stream, 0));
    EXPECT_FALSE(script.Load(&stream, 2));
}

TEST(ScriptTest, TextAndBytecodeRunInTheEnvironment)
{
    ScriptMachine machine;
    Script text;
    const std::string body = "count <- 0; function Init() { count += 1; } function Update() { count += 10; }";
    text.SetData(body.data(), static_cast<int>(body.size()));
    const Sqrat::Object env = NewTable(machine, "env");
    ASSERT_EQ(text.RegisterEnvironment(env), S_OK);
    // Registration also puts blend constants into the environment; these two add up to 7.
    EXPECT_EQ(machine.Run("blend <- env.BLEND_INVERT + env.BLEND_ADD;"), "");
    EXPECT_EQ(machine.Root("blend"), "7");
    // Init adds 1 and Update adds 10, giving 11.
    EXPECT_EQ(text.CallInit(), S_OK);
    EXPECT_EQ(text.CallUpdate(), S_OK);
    EXPECT_EQ(text.CallOnCreate(), S_OK);  // none defined: nothing called
    EXPECT_EQ(machine.Run("n <- env.count;"), "");
    EXPECT_EQ(machine.Root("n"), "11");

    // Bytecode with compiled false but the stream tag first runs as bytecode.
    const std::vector<std::uint8_t> bytecode = Bytecode(machine.Vm(), "tagged <- 5;");
    // The compiled stream starts with two 0xFA bytes, and that tag alone makes the script run as
    // bytecode below.
    ASSERT_GE(bytecode.size(), 2u);
    ASSERT_EQ(bytecode[0], 0xFA);
    ASSERT_EQ(bytecode[1], 0xFA);
    Script tagged;
    tagged.SetData(bytecode.data(), static_cast<int>(bytecode.size()));
    const Sqrat::Object second = NewTable(machine, "second");
    ASSERT_EQ(tagged.RegisterEnvironment(second), S_OK);
    EXPECT_EQ(machine.Run("t <- second.tagged;"), "");
    EXPECT_EQ(machine.Root("t"), "5");
    machine.Close();
}

TEST(ScriptTest, NewCodeInTheTableRefreshesEveryScriptBoundToIt)
{
    TempFolder folder;
    ScriptMachine machine;
    const Sqrat::Object env = NewTable(machine, "env");
    Script first;
    const std::string one = "hits <- 0; function Update() { hits += 1; }";
    first.SetData(one.data(), static_cast<int>(one.size()));
    ASSERT_EQ(first.RegisterEnvironment(env), S_OK);
    ASSERT_EQ(first.CallUpdate(), S_OK);
    Script second;
    const std::string two = "function Update() { hits += 100; }";
    second.SetData(two.data(), static_cast<int>(two.size()));
    // Running the second body in the same table replaces Update there.
    ASSERT_EQ(second.RegisterEnvironment(env), S_OK);
    ASSERT_EQ(first.CallUpdate(), S_OK);  // looks Update up again: the second's
    EXPECT_EQ(machine.Run("h <- env.hits;"), "");
    // 1 from the first call plus 100 from the second gives 101.
    EXPECT_EQ(machine.Root("h"), "101");

    const std::string path = folder.Write("more.nut", "function Update() { hits += 1000; }");
    // CompileFile runs the file in the given table, replacing Update once more, so the next call
    // adds 1000 for 1101 in all.
    EXPECT_EQ(machine.Run("ok <- env.CompileFile(\"" + path + "\", env);"), "");
    EXPECT_EQ(machine.Root("ok"), "true");
    ASSERT_EQ(second.CallUpdate(), S_OK);
    EXPECT_EQ(machine.Run("h <- env.hits;"), "");
    EXPECT_EQ(machine.Root("h"), "1101");
    // Called with one argument, CompileFile raises this error instead of returning.
    EXPECT_EQ(machine.Run("env.CompileFile(\"x\")"), "wrong number of parameters");
    // A file that fails to compile returns false, while an empty file compiles and returns true.
    EXPECT_EQ(machine.Run("ok <- env.CompileFile(\"" + folder.Write("bad.nut", "}{") + "\", env);"), "");
    EXPECT_EQ(machine.Root("ok"), "false");
    EXPECT_EQ(machine.Run("ok <- env.CompileFile(\"" + folder.Write("empty.nut", "") + "\", env);"), "");
    EXPECT_EQ(machine.Root("ok"), "true");
    machine.Close();
}

TEST(ScriptTest, FailuresOfRegistrationAndEntries)
{
    ScriptMachine machine;
    Script script;
    EXPECT_EQ(script.CallUpdate(), E_FAIL);  // no environment
    // A null environment, a body that does not compile and a path that cannot be read all make
    // registration fail.
    EXPECT_EQ(script.RegisterEnvironment(Sqrat::Object()), E_FAIL);
    const std::string bad = "function (";
    script.SetData(bad.data(), static_cast<int>(bad.size()));
    EXPECT_EQ(script.RegisterEnvironment(NewTable(machine, "a")), E_FAIL);

    Script withFile;
    withFile.filePath = "/nonexistent/zan/script.nut";
    EXPECT_EQ(withFile.RegisterEnvironment(NewTable(machine, "b")), E_FAIL);

    Script withParameter;
    const std::string body = "function Init(x) {}";
    withParameter.SetData(body.data(), static_cast<int>(body.size()));
    ASSERT_EQ(withParameter.RegisterEnvironment(NewTable(machine, "c")), S_OK);
    // CallInit does not catch a missing argument to Init: the Sqrat exception reaches the caller.
    try {
        withParameter.CallInit();
        ADD_FAILURE() << "no error";
    } catch (const Sqrat::Exception& error) {
        EXPECT_EQ(error.Message(), "wrong number of parameters");
    }
    // Reset drops the environment, so calls fail as they did before registration.
    withParameter.Reset();
    EXPECT_EQ(withParameter.CallUpdate(), E_FAIL);

    Script throwing;
    const std::string raises = "throw \"body failed\";";
    throwing.SetData(raises.data(), static_cast<int>(raises.size()));
    // An error thrown while the body runs comes out as an exception and leaves the script without
    // an environment.
    EXPECT_THROW(throwing.RegisterEnvironment(NewTable(machine, "d")), Sqrat::Exception);
    EXPECT_EQ(throwing.CallUpdate(), E_FAIL);
    machine.Close();
}

}  // namespace
