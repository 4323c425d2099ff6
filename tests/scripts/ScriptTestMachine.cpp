/*
 * Builds and tears down the script machine behind the script tests, and runs one script file in
 * it. The constructor moves into a scratch folder and builds a small archive with the test key. It
 * then takes the engine harness's VM (graphics or layouts) or makes a bare VM with the "orrery"
 * table, binds the helpers and starts libzan. RunFile hangs a RunState on the VM's foreign pointer
 * so the compiler and runtime error handlers can record the first failure, then compiles and runs
 * the prelude before the test file. The destructor undoes each global change the constructor made.
 */
#include "tests/scripts/ScriptTestMachine.h"

#include "core/script/ScriptHost.h"
#include "core/script/bind/Error.h"
#include "core/script/bind/Table.h"
#include "app/script/functions/root/RootFunctions.h"
#include "platform/graphics/ID3D9Device.h"
#include "platform/graphics/IGraphics.h"
#include "tests/scripts/LayoutSuiteFiles.h"
#include "tools/bytewriter/ByteWriter.h"
#include "tools/gxpk/lib/ArchiveBuilder.h"
#include "tools/gxpk/lib/ArchiveKeyFile.h"
#include "zan/core/ZanCore.h"
#include "zan/view/ZanView.h"
#include "zan/core/document/Player.h"

#include <cstdlib>
#include <fstream>
#include <utility>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

namespace ScriptTests {
namespace {

// Helpers compiled before each test file; their frames are skipped when a failure is located.
constexpr char kPrelude[] = R"(
function CheckEqual(actual, expected) {
    if (actual != expected)
        throw "expected " + expected + ", got " + actual;
}
function CheckClose(actual, expected, tolerance) {
    if (!(fabs(actual - expected) <= tolerance))
        throw "expected " + expected + " within " + tolerance + ", got " + actual;
}
function Raises(f, text) {
    try {
        f();
    } catch (e) {
        CheckEqual(e, text);
        return;
    }
    throw "no error, expected " + text;
}
)";
constexpr char kPreludeName[] = "prelude";

// testSource is the bare file name; it names the compiled chunk and is matched against stack
// frames. failure keeps only the first message.
struct RunState {
    std::string testSource;
    std::string failure;
};

// Valid only inside RunFile, which sets the foreign pointer before compiling and clears it before
// returning.
RunState& StateOf(HSQUIRRELVM v)
{
    return *static_cast<RunState*>(sq_getforeignptr(v));
}

// The error handler: the message and the innermost frame of the test file.
SQInteger LocateError(HSQUIRRELVM v)
{
    RunState& state = StateOf(v);
    std::string message = "error";
    const SQChar* text = nullptr;
    // Stack slot 2 holds the thrown value; sq_tostring also turns a non-string into text, and
    // "error" remains if that fails.
    if (sq_gettop(v) >= 2 && SQ_SUCCEEDED(sq_tostring(v, 2)) && SQ_SUCCEEDED(sq_getstring(v, -1, &text)))
        message = text;
    // ":?" stays when no frame on the stack comes from the test file.
    std::string where = state.testSource + ":?";
    SQStackInfos info;
    // Level 0 is the innermost frame, so the search walks outward. A throw in CheckEqual has level
    // 0 in "prelude" and level 1 in probe.nut, which gives probe.nut:3.
    for (SQInteger level = 0; SQ_SUCCEEDED(sq_stackinfos(v, level, &info)); ++level) {
        if (info.source != nullptr && state.testSource == info.source) {
            where = state.testSource + ":" + std::to_string(info.line);
            break;
        }
    }
    // A failure already recorded is kept, so a later report cannot replace the first one.
    if (state.failure.empty())
        state.failure = where + ": " + message;
    return 0;
}

// source is the name given to sq_compilebuffer, giving texts such as "probe.nut:1: expression
// expected". The column argument is not used.
void CompilerError(HSQUIRRELVM v, const SQChar* description, const SQChar* source, SQInteger line, SQInteger)
{
    RunState& state = StateOf(v);
    if (state.failure.empty())
        state.failure = std::string(source) + ":" + std::to_string(line) + ": " + description;
}

// Relative paths resolve against the scratch folder, which is the current directory. sq_getsize
// gives the string's full length, so text with zero bytes is written whole.
SQInteger WriteFile(HSQUIRRELVM v)
{
    const SQChar* path = nullptr;
    const SQChar* text = nullptr;
    if (SQ_FAILED(sq_getstring(v, 2, &path)) || SQ_FAILED(sq_getstring(v, 3, &text)))
        return Sqrat::RaiseError(v, "WriteFile(path, text)");
    const std::filesystem::path target(path);
    if (target.has_parent_path())
        std::filesystem::create_directories(target.parent_path());
    std::ofstream(target, std::ios::binary).write(text, static_cast<std::streamsize>(sq_getsize(v, 3)));
    return 0;
}

// While a machine lives, the current directory is its scratch folder.
SQInteger ScratchFolder(HSQUIRRELVM v)
{
    sq_pushstring(v, std::filesystem::current_path().string().c_str(), -1);
    return 1;
}

// The free variable bound by BindDrawingHelpers sits after the arguments, at the top of the stack.
EngineTests::EngineHarness& HarnessOf(HSQUIRRELVM v)
{
    SQUserPointer harness = nullptr;
    sq_getuserpointer(v, -1, &harness);
    return *static_cast<EngineTests::EngineHarness*>(harness);
}

// Slot 1 is 'this' and the free variable adds one slot at the top. So Tick() has top 2, and 2 > 2
// fails, giving the fallback 1. Tick(5) has top 3, giving 5.
SQInteger IntegerArgument(HSQUIRRELVM v, SQInteger index, SQInteger fallback)
{
    SQInteger value = fallback;
    if (sq_gettop(v) > index)
        sq_getinteger(v, index, &value);
    return value;
}

SQInteger TickFunction(HSQUIRRELVM v)
{
    HarnessOf(v).Tick(static_cast<int>(IntegerArgument(v, 2, 1)));
    return 0;
}

SQInteger FrameFunction(HSQUIRRELVM v)
{
    HarnessOf(v).Frame(static_cast<int>(IntegerArgument(v, 2, 1)));
    return 0;
}

SQInteger SetClearColorFunction(HSQUIRRELVM v)
{
    HarnessOf(v).SetClearColor(static_cast<std::uint32_t>(IntegerArgument(v, 2, 0)));
    return 0;
}

// Reads back the whole last frame on every call, then picks one pixel from it.
SQInteger PixelAtFunction(HSQUIRRELVM v)
{
    const Host::RgbaImage frame = HarnessOf(v).ReadBack();
    sq_pushinteger(v, static_cast<SQInteger>(frame.At(static_cast<UINT>(IntegerArgument(v, 2, 0)),
                                                      static_cast<UINT>(IntegerArgument(v, 3, 0)))));
    return 1;
}

// Each helper carries the harness as its free variable (the last stack slot of a call).
void BindDrawingHelpers(HSQUIRRELVM v, EngineTests::EngineHarness& harness)
{
    const std::pair<const char*, SQFUNCTION> helpers[] = {
        {"Tick", &TickFunction}, {"Frame", &FrameFunction}, {"SetClearColor", &SetClearColorFunction},
        {"PixelAt", &PixelAtFunction}};
    // The stack is reset to this height after each helper, so the loop leaves it as it found it.
    const SQInteger top = sq_gettop(v);
    for (const auto& [name, function] : helpers) {
        sq_pushroottable(v);
        sq_pushstring(v, name, -1);
        sq_pushuserpointer(v, &harness);
        // One free variable: the user pointer just pushed, which HarnessOf reads back.
        sq_newclosure(v, function, 1);
        // Index -3 is the root table, under the name and the closure.
        sq_newslot(v, -3, SQFalse);
        sq_settop(v, top);
    }
}

// The compiled closure is called with the root table as 'this'. The raise flags route errors to
// CompilerError and LocateError. settop drops the closure whether the run succeeded or not.
bool CompileAndRun(HSQUIRRELVM v, const std::string& source, const std::string& name)
{
    const SQInteger top = sq_gettop(v);
    bool ran = SQ_SUCCEEDED(sq_compilebuffer(v, source.c_str(), static_cast<SQInteger>(source.size()), name.c_str(),
                                             SQTrue));
    if (ran) {
        sq_pushroottable(v);
        ran = SQ_SUCCEEDED(sq_call(v, 1, SQFalse, SQTrue));
    }
    sq_settop(v, top);
    return ran;
}

// The layout players' clock while a layout machine lives; one machine runs at a time.
std::uint32_t clockNow = 1;

std::uint32_t InjectedClock() { return clockNow; }

SQInteger SetClockFunction(HSQUIRRELVM v)
{
    SQInteger now = 0;
    // Top 2 means 'this' plus exactly one integer argument.
    if (sq_gettop(v) != 2 || SQ_FAILED(sq_getinteger(v, 2, &now)))
        return Sqrat::RaiseError(v, "SetClock(milliseconds)");
    clockNow = static_cast<std::uint32_t>(now);
    return 0;
}

// Fixed bytes placed only in the archive, so a script finds them only when archives are on.
Fixture::ByteWriter ArchiveOnlyData()
{
    Fixture::ByteWriter data;
    data.I32(-7).F32(2.5f).U8(1).U8(0).String("member");
    return data;
}

}  // namespace

ScriptTestMachine::ScriptTestMachine(Kind kind)
{
    // Layouts need a device, so they imply graphics.
    const bool withGraphics = kind.graphics || kind.layouts;
    const bool withArchives = kind.archives;
    previousFolder_ = std::filesystem::current_path();
    scratch_ = std::filesystem::temp_directory_path() /
               ("vireo-scripts-" + std::to_string(std::random_device{}()));
    // Clears any leftover folder with the same random name before use.
    std::filesystem::remove_all(scratch_);
    std::filesystem::create_directories(scratch_);
    // Relative paths used by scripts land in the scratch folder from here on.
    std::filesystem::current_path(scratch_);
    // Files deleted to the trash go to a trash inside the scratch folder.
    if (const char* data = std::getenv("XDG_DATA_HOME"))
        previousDataHome_ = data;
    // Points the trash at the scratch folder; the previous value was saved just above so the
    // destructor can restore or unset it.
    setenv("XDG_DATA_HOME", (scratch_ / "xdg-data").c_str(), 1);

    std::string error;
    auto key = GX4::Tools::LoadArchiveKeyFile(VIREO_SOURCE_DIR "/tools/keys/test-archive.key", error);
    // A missing or unreadable key file aborts construction with the loader's message.
    if (!key)
        throw std::runtime_error(error);
    std::vector<GX4::Tools::ArchiveMember> members;
    auto add = [&members](const std::string& path, const GX4::Tools::Bytes& content) {
        GX4::Tools::ArchiveMember member;
        member.path = path;
        member.content = content;
        // Each member gets its own random scrambling key.
        member.scramblingKey = GX4::Tools::RandomScramblingKey();
        members.push_back(member);
    };
    add("data/test/archive_only.bin", ArchiveOnlyData().Bytes());
    const std::string lines = "first\r\nsecond;third\n";
    add("data/test/lines.txt", GX4::Tools::Bytes(lines.begin(), lines.end()));
    const std::string monsters = "key,name,hp\r\ntype,s,i\r\nslime,Slime,5\r\nbat,Bat,3\r\n";
    add("data/test/monsters.csv", GX4::Tools::Bytes(monsters.begin(), monsters.end()));
    const std::string script = "compiled <- 6 * 7;\n";
    add("data/test/script.nut", GX4::Tools::Bytes(script.begin(), script.end()));
    // The layout suite's files are generated against the scratch folder and packed beside the
    // fixed members.
    if (kind.layouts)
        for (const auto& [path, content] : LayoutSuiteFiles(scratch_))
            add(path, content);
    for (const auto& [path, content] : kind.members)
        add(path, GX4::Tools::Bytes(content.begin(), content.end()));
    // Members are laid out in blocks of the public key's block size, then written as one archive.
    const GX4::Tools::Bytes packed =
        GX4::Tools::WriteArchive(*key, GX4::Tools::LayOutArchive(members, key->publicKey.blockSize));
    const std::filesystem::path archive = scratch_ / "test.pak";
    std::ofstream(archive, std::ios::binary)
        .write(reinterpret_cast<const char*>(packed.data()), static_cast<std::streamsize>(packed.size()));
    // The archive is opened even without archives; it is only left uninstalled.
    if (!packages_.Open(archive.string(), &key->publicKey))
        throw std::runtime_error("the test archive does not open");
    // Without archives every file is a loose file on the disk.
    if (withArchives)
        GX4::SetPackageFileSystem(&packages_);

    if (kind.layouts) {
        engine_ = std::make_unique<EngineTests::EngineHarness>(kLayoutWidth, kLayoutHeight);
        backend_ = std::make_unique<Zan::CZanDX_GXCommon>((*engine_->Graphics()->GetDevice())->GetDevice(),
                                                          engine_->Graphics());
        // The global backend pointer is set before the core and view classes are registered.
        Zan::GraphicsInstance() = backend_.get();
        Zan::RegisterCoreClasses();
        Zan::RegisterViewClasses();
        // Saved only for layouts; the destructor restores it when it is not null.
        previousClock_ = Zan::Player::clock;
        clockNow = 1;
        Zan::Player::clock = &InjectedClock;
        // The game loop's order: the system's update, then the layout host's; the documents are
        // prepared before the scene and drawn after the system's draw.
        EngineTests::EngineHarness::LoopHooks hooks;
        // libzan_ is created at the end of the constructor; the hooks read it through this when
        // called.
        hooks.afterUpdate = [this] { libzan_->Update(); };
        hooks.beforeScene = [this] { libzan_->PreDraw(); };
        hooks.afterDraw = [this] { libzan_->Draw(0.0f, 0.0f); };
        // Clears the global pointer before destroying the backend, so nothing reaches the
        // destroyed backend through it.
        hooks.afterClose = [this] {
            Zan::GraphicsInstance() = nullptr;
            backend_.reset();
        };
        engine_->SetLoopHooks(std::move(hooks));
    } else if (withGraphics) {
        engine_ = std::make_unique<EngineTests::EngineHarness>();
    }
    if (engine_) {
        vm_ = engine_->Vm();
        system_ = engine_->System();
        BindDrawingHelpers(vm_, *engine_);
    } else {
        // Without an engine, the machine makes its own VM, binds an "orrery" table to a new System
        // and registers the root functions.
        vm_ = Orrery::CreateScriptVM();
        Sqrat::Table orrery(vm_);
        Sqrat::RootTable(vm_).Bind("orrery", orrery);
        system_ = Orrery::System::Create();
        system_->AttachScriptTable(orrery);
        RegisterRootFunctions(vm_);
    }
    Sqrat::RootTable(vm_).SquirrelFunc("WriteFile", &WriteFile).SquirrelFunc("ScratchFolder", &ScratchFolder);
    if (kind.layouts)
        Sqrat::RootTable(vm_).SquirrelFunc("SetClock", &SetClockFunction);
    // Saved before the application's file IO is installed, and given back in the destructor.
    previousReader_ = Zan::FileReaderFactory();
    previousWriter_ = Zan::FileWriterFactory();
    Zan::InstallApplicationFileIO();
    libzan_ = std::make_unique<Zan::ScriptAPI>();
    // Initialised last, after every binding is in the root table.
    libzan_->InitializeByName(vm_, "libzan");
}

ScriptTestMachine::~ScriptTestMachine()
{
    // As at shutdown: the host lets go of its table before the machine closes.
    libzan_->Clear();
    // With an engine, the harness owns the VM. Otherwise the system is released and the VM closed
    // here before the system pointer is dropped.
    if (engine_) {
        system_.reset();
        engine_.reset();
    } else {
        system_->Release();
        sq_close(vm_);
        system_.reset();
    }
    // Finalize comes only after the VM is gone.
    libzan_->Finalize();
    libzan_.reset();
    if (previousClock_ != nullptr)
        Zan::Player::clock = previousClock_;
    Zan::SetFileIOFactories(previousReader_, previousWriter_);
    // The package file system is uninstalled before the archive it reads is closed.
    GX4::SetPackageFileSystem(nullptr);
    packages_.Close();
    // The scratch folder is left before it is deleted.
    std::filesystem::current_path(previousFolder_);
    if (previousDataHome_)
        setenv("XDG_DATA_HOME", previousDataHome_->c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    std::error_code ignored;
    // Errors are ignored so the destructor never throws.
    std::filesystem::remove_all(scratch_, ignored);
}

std::string ScriptTestMachine::RunFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return file.string() + ":0: cannot be read";
    const std::string source{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    RunState state{file.filename().string(), std::string()};
    // state lives on this stack frame; the handlers and pointer are cleared below before it goes
    // away.
    sq_setforeignptr(vm_, &state);
    sq_setcompilererrorhandler(vm_, &CompilerError);
    sq_newclosure(vm_, &LocateError, 0);
    sq_seterrorhandler(vm_);
    // Debug info gives stack frames their line numbers, and must be on before compiling.
    sq_enabledebuginfo(vm_, SQTrue);
    // If the prelude fails, the test file is not run.
    const bool ran = CompileAndRun(vm_, kPrelude, kPreludeName) && CompileAndRun(vm_, source, state.testSource);
    // Pushing null and setting it removes LocateError as the error handler.
    sq_pushnull(vm_);
    sq_seterrorhandler(vm_);
    sq_setcompilererrorhandler(vm_, nullptr);
    sq_setforeignptr(vm_, nullptr);
    // A run that failed without any handler recording a message still reports a failure.
    if (!ran && state.failure.empty())
        return state.testSource + ":?: failed";
    return ran ? std::string() : state.failure;
}

}  // namespace ScriptTests
