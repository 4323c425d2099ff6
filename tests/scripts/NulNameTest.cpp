// Every script-visible call that takes the name of a file or folder, given a name with a NUL byte
// inside, answers its failure result and touches nothing: the file or folder named by the bytes
// before the NUL is not opened, written, made, listed, watched, moved or deleted, and no archive
// member of that name is read. Each row runs its call from a script on the real machine (the
// engine, the layout library and a package archive) while the system's change notification
// watches the scratch folder.

#include "tests/scripts/ScriptTestMachine.h"

#include "app/system/System.h"
#include "effect/manager/FX.h"
#include "platform/sound/ISound.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace ScriptTests {
namespace {

namespace fs = std::filesystem;

// In the scratch folder before each row: "victim" (a file), "vdir" (a folder holding
// inner.csv); "made" is not there. Names the rows cut short end in one of these; the archive's
// members are read through "test.pak" and the trash lies in "xdg-data".
constexpr char kVictimText[] = "keep\n";
// Touches reports events in the top folder only for these names. Every event seen through the vdir
// watch is reported, whatever its name.
const std::set<std::string> kGuardedNames = {"victim", "vdir", "made", "test.pak", "xdg-data"};

// Set up by a row that needs a document: ::doc, staged.
constexpr char kDocument[] = R"(
::doc <- libzan.LoadZan("data/test/player.zan");
::doc.pl.BeginStage(0);
Tick();
)";

// Loaded by the render machine's row: its render function tries a cut name and writes what
// CompileFile answered into render.answer.
constexpr char kRenderScript[] = R"(
function TryName() {
    local answer = CompileFile("data/test/script.nut\x00x", null);
    local out = file("render.answer", "w");
    foreach (c in answer.tostring())
        out.writen(c, 'c');
    out.close();
}
)";
// Compiles render.nut, which comes from the machine's own members, and makes TryName the render
// function. The row's call then runs Frame() so that TryName writes render.answer, and reads that
// file back with ReadText. Because render.answer is not a guarded name, writing it is not
// reported.
constexpr char kRender[] = R"(
orrery.renderer.CompileFile("data/test/render.nut");
orrery.renderer.SetRenderFunction("TryName");
)";

// The helpers are run with each row's setup, before the watch starts, so the call run afterwards
// can use them from the root table. Heard polls at most 500 times with a 10 ms sleep, about 5
// seconds. If no callback comes in that time it returns null, which fails a "false" row because
// the types differ.
constexpr char kHelpers[] = R"(
// What a background load's callback hears; the worker answers within a few ticks.
function Heard(start) {
    local heard = null;
    start(function(ok) { heard = ok; });
    for (local i = 0; i < 500 && heard == null; ++i) {
        Sleep(10);
        Tick();
    }
    return heard;
}
function ReadText(name) {
    local input = file(name, "r");
    local text = "";
    while (!input.eos())
        text += input.readn('c').tochar();
    input.close();
    return text;
}
function Property(texture, palette) {
    local p = orrery.Animation2DProperty();
    p.textureName = texture;
    p.paletteName = palette;
    p.width = 20;
    p.height = 20;
    p.frame = 1;
    return p;
}
)";

// Compared by pointer identity when the check is built.
constexpr const char* kRaises = nullptr;

// Rows name a file or folder whose bytes before the NUL are a guarded name or a path under
// data/test, so any access shows up as a watch event or a changed file.
struct NulNameCase {
    const char* label;
    const char* setup;   // script run before the folder is watched
    const char* call;    // body of a function that makes the call and returns its answer
    const char* answer;  // the failure answer (a script expression), or kRaises
};

void PrintTo(const NulNameCase& c, std::ostream* out) { *out << c.label; }

// Failure answers differ by call: false, null, 0, -1, the default argument (7 or "d"), or an empty
// count. Rows marked kRaises must throw instead.
const NulNameCase kCases[] = {
    // The system table.
    {"CompileFile", "", R"(return orrery.CompileFile("data/test/script.nut\x00x", null);)", "false"},
    {"CreateCSV", "", R"(return orrery.CreateCSV("data/test/monsters.csv\x00x", {});)", "false"},
    {"LoadCSVtoTable", "", R"(return orrery.LoadCSVtoTable("data/test/monsters.csv\x00x", {});)", "false"},
    {"LoadCSVtoArray", "", R"(return orrery.LoadCSVtoArray("data/test/monsters.csv\x00x", []);)", "false"},
    {"SaveCSV", "", R"(return orrery.SaveCSV("made\x00up.csv", {a = ["b"]}, null);)", "false"},
    {"LoadTable", "", R"(return orrery.LoadTable("victim\x00.dat", {});)", "false"},
    {"LoadTableEx_disk", "", R"(return orrery.LoadTableEx("victim\x00.dat", {}, false);)", "false"},
    {"LoadTableEx_archive", "", R"(return orrery.LoadTableEx("data/test/archive_only.bin\x00x", {}, true);)", "false"},
    {"SaveTable", "", R"(return orrery.SaveTable("made\x00up.dat", {a = 1});)", "false"},
    {"GetPrivateProfileInt", "", R"(return orrery.GetPrivateProfileInt("s", "k", 7, "victim\x00.ini");)", "7"},
    {"GetPrivateProfileString", "", R"(return orrery.GetPrivateProfileString("s", "k", "d", "victim\x00.ini");)",
     "\"d\""},
    {"CreateDirectory", "", R"(return orrery.CreateDirectory("made\x00up");)", "false"},
    {"EnumFile", "", R"(return orrery.EnumFile("vdir\x00x", null).len();)", "0"},
    // A picture in a resource folder is read from the disk.
    {"RegisterResourceDirectory", "",
     R"(orrery.RegisterResourceDirectory("vdir\x00x");
        return orrery.AnimationSet2D().Create(Property("vdir/inner.csv", ""));)",
     "false"},
    {"FileReader_Open", "", R"(return orrery.FileReader().Open("victim\x00x");)", "false"},
    {"FileReader_OpenFromPackage", "", R"(return orrery.FileReader().OpenFromPackage("data/test/lines.txt\x00x");)",
     "false"},
    {"DirectoryWatchDog_Init", "", R"(return orrery.DirectoryWatchDog().Init("vdir\x00x");)", "null"},
    {"renderer_CompileFile", "", R"(return orrery.renderer.CompileFile("data/test/script.nut\x00x");)", "false"},
    {"render_machine_CompileFile", kRender, R"(Frame(); return ReadText("render.answer");)", "\"false\""},
    // The engine's classes.
    {"SoundPlayer_Open", "", R"(return orrery.SoundPlayer().Open("data/test/red.png\x00.wav");)", "false"},
    {"SoundPlayer_RawOpen", "", R"(return orrery.SoundPlayer().RawOpen("victim\x00.wav");)", "false"},
    {"StreamingSoundPlayer_Open", "",
     R"(return orrery.StreamingSoundPlayer().Open("data/test/red.png\x00.ogg", false);)", "false"},
    {"StreamingSoundPlayer_RawOpen", "",
     R"(return orrery.StreamingSoundPlayer().RawOpen("data/test/red.png\x00.ogg", false);)", "false"},
    {"AnimationSet2D_Load", "", R"(return orrery.AnimationSet2D().Load("data/test/red.png\x00x", null);)", "false"},
    {"AnimationSet2D_Load_palette", "",
     R"(return orrery.AnimationSet2D().Load("data/test/red.png", "data/test/blue.png\x00x");)", "false"},
    {"AnimationSet2D_LoadBackground", "",
     R"(local set = orrery.AnimationSet2D();
        return Heard(function(done) { set.LoadBackground("data/test/red.png\x00x", null, done); });)",
     "false"},
    {"AnimationSet2D_LoadBackground_palette", "",
     R"(local set = orrery.AnimationSet2D();
        return Heard(function(done) { set.LoadBackground("data/test/red.png", "data/test/blue.png\x00x", done); });)",
     "false"},
    {"AnimationSet2D_Create", "",
     R"(return orrery.AnimationSet2D().Create(Property("data/test/red.png\x00x", ""));)", "false"},
    {"AnimationSet2D_Create_palette", "",
     R"(return orrery.AnimationSet2D().Create(Property("data/test/red.png", "data/test/blue.png\x00x"));)", "false"},
    {"AnimationSet3D_Load", "", R"(return orrery.AnimationSet3D().Load(0, "data/test/red.png\x00.msh", null);)",
     "false"},
    {"AnimationSet3D_Load_take", "",
     R"(return orrery.AnimationSet3D().Load(0, "data/test/red.png", "data/test/blue.png\x00.tak");)", "false"},
    {"AnimationSet3D_LoadBackground", "",
     R"(local set = orrery.AnimationSet3D();
        return Heard(function(done) { set.LoadBackground(0, "data/test/red.png\x00.msh", null, done); });)",
     "false"},
    {"AnimationSet3D_LoadBackground_take", "",
     R"(local set = orrery.AnimationSet3D();
        return Heard(function(done) {
            set.LoadBackground(0, "data/test/red.png", "data/test/blue.png\x00.tak", done);
        });)",
     "false"},
    {"AnimationSetFX_Load", "", R"(return orrery.AnimationSetFX().Load(0, "data/test/red.png\x00.fxb");)", "false"},
    {"AnimationSetFX_LoadBackground", "",
     R"(local set = orrery.AnimationSetFX();
        return Heard(function(done) { set.LoadBackground(0, "data/test/red.png\x00.fxb", done); });)",
     "false"},
    {"Actor2DManager_LoadAnimationData", "",
     R"(return orrery.Actor2DManager().LoadAnimationData("data/test/red.png\x00x", null);)", "false"},
    {"Actor2DManager_LoadAnimationData_palette", "",
     R"(return orrery.Actor2DManager().LoadAnimationData("data/test/red.png", "data/test/blue.png\x00x");)", "false"},
    {"Actor2DManager_LoadMesh", "", R"(return orrery.Actor2DManager().LoadMesh(0, "data/test/red.png\x00.msh");)",
     "false"},
    {"Actor2DManager_LoadFXBinary", "",
     R"(return orrery.Actor2DManager().LoadFXBinary(0, "data/test/red.png\x00.fxb");)", "false"},
    {"Actor2DManager_CreateAnimationData", "",
     R"(return orrery.Actor2DManager().CreateAnimationData(Property("data/test/red.png\x00x", ""));)", "false"},
    {"InputRecorder_Save", "", R"(return orrery.InputRecorder().Save("made\x00up.rep", 1);)", "false"},
    {"InputRecorder_Load", "", R"(return orrery.InputRecorder().Load("victim\x00.rep", 1);)", "false"},
    {"InputRecorder_LoadHeader", "", R"(return orrery.InputRecorder().LoadHeader("victim\x00.rep", 1, {});)", "false"},
    {"InputRecorder_EnumFile", "",
     R"(local found = []; orrery.InputRecorder().EnumFile("vdir\x00x", null, 1, found); return found.len();)", "0"},
    // The layout library.
    {"libzan_LoadZan", "", R"(return libzan.LoadZan("data/test/player.zan\x00x");)", kRaises},
    {"libzan_LoadPlugin", "", R"(return libzan.LoadPlugin("victim\x00.so");)", kRaises},
    {"libzan_LoadFont", "", R"(return libzan.LoadFont("data/test/red.png\x00.ttf");)", kRaises},
    {"libzan_FindFirstFile", "", R"(return libzan.FindFirstFile("vdir\x00/*");)", "null"},
    {"libzan_GetFileAttributes", "", R"(return libzan.GetFileAttributes("victim\x00x");)", "-1"},
    {"libzan_CreateDirectory", "", R"(return libzan.CreateDirectory("made\x00up");)", "0"},
    {"libzan_DeleteFile", "", R"(return libzan.DeleteFile("victim\x00.bak", false);)", "0"},
    {"libzan_DeleteFile_to_the_trash", "", R"(return libzan.DeleteFile("victim\x00.bak");)", "0"},
    {"libzan_GetFileSize", "", R"(return libzan.GetFileSize("data/test/lines.txt\x00x");)", "null"},
    {"libzan_CSV_Save", "", R"(local csv = libzan.CSV(); csv.Set(0, 0, "a"); return csv.Save("made\x00up.csv");)",
     "false"},
    {"libzan_CSV_Load", "", R"(return libzan.CSV().Load("data/test/monsters.csv\x00x");)", "false"},
    {"Player_CreateResource2D", kDocument, R"(return ::doc.pl.CreateResource2D("data/test/red.png\x00x");)", "null"},
    {"ImageResource_SaveTexture", kDocument, R"(return ::doc.resource.image.SaveTexture("made\x00up.png", 3);)",
     "false"},
    {"ImageResource_LoadTexture_name", kDocument,
     R"(local image = ::doc.resource.image;
        image.stTextureName = "data/test/blue.png\x00x";
        return image.LoadTexture("");)",
     "false"},
    {"ImageResource_LoadTexture_folder", kDocument,
     R"(local image = ::doc.resource.image;
        image.stTextureName = "red.png";
        return image.LoadTexture("data/test\x00x");)",
     "false"},
    {"ZanFileResource_LoadTexture", kDocument,
     R"(return ::doc.pl.CreateResource("ZanFileResource").LoadTexture("vdir\x00x");)", "false"},
    {"RenderTarget_LoadTexture", kDocument,
     R"(return ::doc.pl.CreateResource("RenderTarget").LoadTexture("vdir\x00x");)", "false"},
    {"document_CompileFile", kDocument,
     R"(return ::doc.global.CompileFile("data/test/script.nut\x00x", ::doc.global);)", "false"},
    // The script library's own file calls.
    {"file_write", "", R"(return file("made\x00up.txt", "w");)", kRaises},
    {"file_read", "", R"(return file("victim\x00x", "r");)", kRaises},
    {"dofile", "", R"(return dofile("victim\x00.nut");)", kRaises},
    {"loadfile", "", R"(return loadfile("victim\x00.nut");)", kRaises},
    {"writeclosuretofile", "", R"(return writeclosuretofile("made\x00up.cnut", function() {});)", kRaises},
    {"remove", "", R"(return remove("victim\x00.bak");)", kRaises},
    {"rename_from", "", R"(return rename("victim\x00x", "made");)", kRaises},
    {"rename_to", "", R"(return rename("victim", "made\x00x");)", kRaises},
};

// What the system reports changing or opening in a folder (and in vdir) while it watches.
class FolderEvents {
public:
    // The folder and vdir get separate watches, because a watch on a folder does not report what
    // happens inside its subfolders. IN_NONBLOCK lets Touches stop when the queue is empty instead
    // of blocking.
    explicit FolderEvents(const fs::path& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (fd_ < 0)
            throw std::runtime_error("inotify_init1 failed");
        top_ = inotify_add_watch(fd_, folder.c_str(), IN_ALL_EVENTS);
        inner_ = inotify_add_watch(fd_, (folder / "vdir").c_str(), IN_ALL_EVENTS);
        if (top_ < 0 || inner_ < 0)
            throw std::runtime_error("inotify_add_watch failed");
    }
    ~FolderEvents() { ::close(fd_); }
    FolderEvents(const FolderEvents&) = delete;
    FolderEvents& operator=(const FolderEvents&) = delete;

    // Events that touched a guarded name or anything inside vdir, one a line.
    std::string Touches()
    {
        std::ostringstream out;
        // The buffer is aligned for inotify_event so the casts below land on aligned records.
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t length = ::read(fd_, buffer, sizeof buffer);
            // read answers -1 once nothing is queued, because the descriptor is non-blocking, and
            // that ends the draining.
            if (length <= 0)
                break;
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // len is 0 for events on a watched folder itself. The name is padded with NULs up
                // to len, so std::string stops at the first one.
                const std::string name = event->len > 0 ? std::string(event->name) : std::string();
                // This catches an open or listing of vdir, seen by name from the top watch, as
                // well as any access to inner.csv, seen through the inner watch.
                if (event->wd == inner_ || kGuardedNames.count(name) != 0)
                    out << (event->wd == inner_ ? "vdir/" : "") << name << " (mask 0x" << std::hex << event->mask
                        << std::dec << ")\n";
                // Each record is the fixed header followed by len name bytes; with len 16 the next
                // record starts sizeof(inotify_event) + 16 bytes on.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return out.str();
    }

private:
    int fd_;
    int top_ = -1;
    int inner_ = -1;
};

std::string ReadWhole(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class NameWithANulTest : public ::testing::TestWithParam<NulNameCase> {
protected:
    // Runs source as a script file kept outside the watched folder.
    std::string Run(ScriptTestMachine& machine, const std::string& source)
    {
        // The process id in the name keeps parallel runs apart. The same path serves both the
        // setup run and the call run, and is removed after each.
        const fs::path file = fs::temp_directory_path() / ("vireo-nul-name-" + std::to_string(::getpid()) + ".nut");
        std::ofstream(file, std::ios::binary) << source;
        // RunFile answers "" on success and the failure text otherwise, which is what the callers
        // compare against.
        const std::string failure = machine.RunFile(file);
        fs::remove(file);
        return failure;
    }
};

TEST_P(NameWithANulTest, IsRefusedAndTouchesNothing)
{
    const NulNameCase& row = GetParam();
    ScriptTestMachine::Kind kind;
    kind.graphics = true;
    kind.layouts = true;
    kind.members = {{"data/test/render.nut", kRenderScript}};
    ScriptTestMachine machine(kind);
    // The game's sound device (on the dummy driver) and effect manager, as the program has them.
    EngineTests::EngineHarness& engine = *machine.Engine();
    // Set before CreateSound and Initialize, so the dummy driver is chosen when the device opens.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::shared_ptr<GX4::ISound> sound = GX4::CreateSound();
    ASSERT_TRUE(sound->Initialize(nullptr));
    engine.System()->SetSound(sound);
    const std::shared_ptr<Orrery::IFX> effects = Orrery::FX::Create();
    ASSERT_TRUE(effects->Initialize(engine.Graphics(), true));
    engine.System()->SetFX(effects);
    // Declared after sound and effects, so it is destroyed first. The system drops both, and the
    // effects are finalized while the objects are still alive; this also runs when an ASSERT below
    // returns early.
    struct Detach {
        Orrery::System& system;
        Orrery::IFX& effects;
        ~Detach()
        {
            system.SetFX(nullptr);
            system.SetSound(nullptr);
            effects.Finalize();
        }
    } detach{*engine.System(), *effects};
    // The current folder is the scratch folder. victim, vdir and inner.csv are written for each
    // row, while made and xdg-data must not exist afterwards.
    const fs::path scratch = fs::current_path();
    std::ofstream(scratch / "victim", std::ios::binary) << kVictimText;
    fs::create_directory(scratch / "vdir");
    std::ofstream(scratch / "vdir" / "inner.csv", std::ios::binary) << "key,name\r\n1,cell\r\n";
    // The setup runs before any watch exists, so its own reads, such as loading player.zan, are
    // not counted.
    ASSERT_EQ(Run(machine, std::string(kHelpers) + row.setup), "");

    std::string check;
    // For a kRaises row the call must throw. Otherwise it must not throw, and the answer must
    // match the row's expression in both type and value. For the row "7", a float 7.0 or a string
    // "7" would fail on typeof.
    if (row.answer == kRaises) {
        check = "if (raised == null) throw \"no error; answered \" + answer;\n";
    } else {
        check = std::string("if (raised != null) throw \"raised \" + raised;\n") +
                "if (typeof answer != typeof (" + row.answer + ") || answer != (" + row.answer + "))\n"
                "    throw \"answered \" + answer + \", not \" + (" + row.answer + ");\n";
    }
    // row.call is wrapped in a function that is called at once, so its return value becomes
    // answer, and any error is kept in raised.
    const std::string call = std::string("local answer = null;\nlocal raised = null;\n"
                                         "try {\n    answer = (function() {\n") +
                             row.call + "\n    })();\n} catch (error) {\n    raised = error;\n}\n" + check;
    // Watching starts only now, so only events from the call's own run are queued.
    FolderEvents events(scratch);
    EXPECT_EQ(Run(machine, call), "") << row.call;
    // Touches drains everything queued during the run; any line it returns names a guarded file or
    // something inside vdir.
    EXPECT_EQ(events.Touches(), "") << row.call;
    EXPECT_EQ(ReadWhole(scratch / "victim"), kVictimText);
    EXPECT_TRUE(fs::exists(scratch / "vdir" / "inner.csv"));
    // symlink_status is used so that a dangling link named made also counts as made.
    EXPECT_FALSE(fs::exists(fs::symlink_status(scratch / "made")));
    // The trash would be created under this name, so the row that deletes to the trash must not
    // make it.
    EXPECT_FALSE(fs::exists(scratch / "xdg-data"));
}

// Each test is named by its row's label, and all the labels use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(NulNames, NameWithANulTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<NulNameCase>& info) { return info.param.label; });

}  // namespace
}  // namespace ScriptTests
