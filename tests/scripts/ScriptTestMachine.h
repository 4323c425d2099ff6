#pragma once

#include "app/files/PackageFileSystem.h"
#include "app/system/System.h"
#include "tests/engine/EngineFixture.h"
#include "zan/core/io/FileIO.h"
#include "zan/core/libzan/ScriptAPI.h"

#include <squirrel.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace ScriptTests {

// The game's script machine with the system table "orrery", the root functions and a package
// file system over a small archive, run inside a scratch folder that is the current directory.
// Scripts get a few helpers: CheckEqual(actual, expected), CheckClose(actual, expected,
// tolerance), WriteFile(path, text), ScratchFolder() and, in the archive, the members
// "data/test/archive_only.bin", "data/test/lines.txt", "data/test/monsters.csv" and
// "data/test/script.nut".
// With graphics (script files named "*.draw.nut"), the machine is the engine harness's (a window,
// the real graphics object and the System drawing frames), and scripts also get Tick(count),
// Frame(count), SetClearColor(argb) and PixelAt(x, y) (the last frame's pixel as 0xAARRGGBB).
// Without archives (script files named "*.loose.nut") files are read from the disk only.
class ScriptTestMachine {
public:
    explicit ScriptTestMachine(bool withGraphics = false, bool withArchives = true);
    ~ScriptTestMachine();
    ScriptTestMachine(const ScriptTestMachine&) = delete;
    ScriptTestMachine& operator=(const ScriptTestMachine&) = delete;

    // Runs a script file; empty on success, otherwise "file:line: message".
    std::string RunFile(const std::filesystem::path& file);

    HSQUIRRELVM vm() const { return vm_; }

private:
    std::filesystem::path previousFolder_;
    std::filesystem::path scratch_;
    GX4::PackageFileSystem packages_;
    std::unique_ptr<EngineTests::EngineHarness> engine_;
    HSQUIRRELVM vm_ = nullptr;
    std::shared_ptr<Orrery::System> system_;
    Zan::FileIOFactory previousReader_;
    Zan::FileIOFactory previousWriter_;
    std::unique_ptr<Zan::ScriptAPI> libzan_;
    std::optional<std::string> previousDataHome_;
};

}  // namespace ScriptTests
