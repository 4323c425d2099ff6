#pragma once

#include "core/files/PackageFileSystem.h"
#include "app/system/System.h"
#include "tests/engine/EngineFixture.h"
#include "zan/core/io/FileIO.h"
#include "zan/core/libzan/ScriptAPI.h"
#include "zan/core/gx/zan_gx_common4.h"

#include <squirrel.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ScriptTests {

// The game's script machine with the system table "orrery", the root functions and a package
// file system over a small archive, run inside a scratch folder that is the current directory.
// Scripts get a few helpers: CheckEqual(actual, expected), Raises(function, text) (the error it
// throws is text), CheckClose(actual, expected, tolerance), WriteFile(path, text),
// ScratchFolder() and, in the archive, the members
// "data/test/archive_only.bin", "data/test/lines.txt", "data/test/monsters.csv" and
// "data/test/script.nut".
// With graphics (script files named "*.draw.nut"), the machine is the engine harness's (a window,
// the real graphics object and the System drawing frames), and scripts also get Tick(count),
// Frame(count), SetClearColor(argb) and PixelAt(x, y) (the last frame's pixel as 0xAARRGGBB).
// Without archives (script files named "*.loose.nut") files are read from the disk only.
// With layouts (script files in tests/scripts/zan/) the machine draws: a 1280 x 720 window, the
// layout library's backend on its device, the archive also holds the files of
// LayoutSuiteFiles.h, Tick and Frame also run the libzan host's update, preparation and drawing
// as the game loop does, and SetClock(milliseconds) sets the clock the layout players read.
class ScriptTestMachine {
public:
    struct Kind {
        bool graphics = false;
        bool archives = true;
        bool layouts = false;
        // More archive members: name, content.
        std::vector<std::pair<std::string, std::string>> members;
    };
    static constexpr int kLayoutWidth = 1280;
    static constexpr int kLayoutHeight = 720;

    ScriptTestMachine() : ScriptTestMachine(Kind{}) {}
    explicit ScriptTestMachine(Kind kind);
    ~ScriptTestMachine();
    ScriptTestMachine(const ScriptTestMachine&) = delete;
    ScriptTestMachine& operator=(const ScriptTestMachine&) = delete;

    // Runs a script file; empty on success, otherwise "file:line: message".
    std::string RunFile(const std::filesystem::path& file);

    HSQUIRRELVM vm() const { return vm_; }
    // The engine harness of a machine with graphics; null otherwise.
    EngineTests::EngineHarness* Engine() const { return engine_.get(); }

private:
    std::filesystem::path previousFolder_;
    std::filesystem::path scratch_;
    GX4::PackageFileSystem packages_;
    std::unique_ptr<EngineTests::EngineHarness> engine_;
    std::unique_ptr<Zan::CZanDX_GXCommon> backend_;
    std::uint32_t (*previousClock_)() = nullptr;
    HSQUIRRELVM vm_ = nullptr;
    std::shared_ptr<Orrery::System> system_;
    Zan::FileIOFactory previousReader_;
    Zan::FileIOFactory previousWriter_;
    std::unique_ptr<Zan::ScriptAPI> libzan_;
    std::optional<std::string> previousDataHome_;
};

}  // namespace ScriptTests
