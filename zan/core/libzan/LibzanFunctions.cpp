/*
 * Implements and registers the functions of the libzan script table: hosts and documents, fonts,
 * console logging, file search and file access, local time, keys, user name and the application
 * window. Most functions reach their host through ValidHostByEnvironment, which looks first at the
 * calling environment's marker and then at the machine's service list, and requires the host to
 * belong to the caller's root machine. Find handles are numbers that the host maps to open search
 * handles, so FindFirstFile must come before FindNextFile, GetFindFileName and FindClose on the
 * same host. RegisterLibzanFunctions binds every entry, and the bound name is what scripts call.
 */
#include "zan/core/libzan/DocumentFunctions.h"
#include "zan/core/libzan/PluginFunctions.h"
#include "zan/core/document/LibzanSettings.h"
#include "zan/core/libzan/ScriptAPI.h"
#include "zan/core/libzan/ScriptArguments.h"
#include "zan/core/libzan/ShiftJisText.h"
#include "zan/core/libzan/StringArray2D.h"

#include "host/gdi/Gdi.h"
#include "host/progress/ScriptTime.h"
#include "host/os/Timer.h"
#include "host/os/UserName.h"
#include "host/win32/Console.h"
#include "host/win32/FileHandles.h"
#include "host/win32/FindFile.h"
#include "host/win32/Trash.h"
#include "host/window/MessageBox.h"
#include "zan/core/io/FileIO.h"

#include <chrono>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace Zan {

// A non-string argument yields an empty string rather than an error. The length comes from
// sq_getsize, so embedded zero bytes are kept.
std::string TextArgument(HSQUIRRELVM v, SQInteger idx)
{
    const SQChar* text = nullptr;
    if (sq_gettype(v, idx) != OT_STRING || SQ_FAILED(sq_getstring(v, idx, &text)))
        return std::string();
    return std::string(text, static_cast<std::size_t>(sq_getsize(v, idx)));
}

// Only numbers are read, and any other type gives fallback. An integer keeps its low 32 bits, so
// 0x100000005 becomes 5. A float is truncated toward zero, so 2.9 becomes 2 and -2.9 becomes -2.
int IntegerArgument(HSQUIRRELVM v, SQInteger idx, int fallback)
{
    switch (sq_gettype(v, idx)) {
    case OT_INTEGER: {
        SQInteger value = 0;
        sq_getinteger(v, idx, &value);
        return static_cast<int>(static_cast<std::uint32_t>(value));
    }
    case OT_FLOAT: {
        SQFloat value = 0;
        sq_getfloat(v, idx, &value);
        return static_cast<int>(value);
    }
    default:
        return fallback;
    }
}

// Null when there is no host, or when the host found is bound to another root machine, so callers
// only need to test for null.
ScriptAPI* ValidHostByEnvironment(HSQUIRRELVM v)
{
    ScriptAPI* host = ScriptAPI::FindByEnvironment(v);
    return ScriptAPI::IsValidFor(host, v) ? host : nullptr;
}

Sqrat::Exception InvalidVM(const char* function)
{
    return Sqrat::Exception(std::string("Faild to libzan::") + function + ". Invalid VM.");
}

namespace {

// --- hosts and documents ---

Sqrat::Table CreateEnv(HSQUIRRELVM v)
{
    // The host comes from the machine's service list, not from the caller's marker, so the new
    // child is made by that host.
    ScriptAPI* host = ScriptAPI::FindByService(v);
    if (!ScriptAPI::IsValidFor(host, v))
        throw InvalidVM("CreateEnv");
    return host->CreateEnvironment(v);
}

void UpdateFunction(HSQUIRRELVM v)
{
    ScriptAPI* host = ValidHostByEnvironment(v);
    if (host == nullptr)
        throw InvalidVM("Update");
    // Update holds the non-recursive update lock, so a script that calls Update from inside a
    // running Update would block on it; the call is refused here instead.
    if (host->IsUpdating())
        throw Sqrat::Exception("Faild to libzan::Update. Already updating.");
    host->Update();
}

// --- fonts ---

void SetDefaultFontName(const LooseText& name)
{
    DefaultFontName() = name.text;
}

void LoadFont(const LoosePath& path)
{
    std::unique_ptr<IFileIO> file(path.name ? OpenFileReader(path.name->c_str()) : nullptr);
    if (!file)
        throw Sqrat::Exception("Can't open file [" + path.text + "]");
    const std::int64_t size = file->GetSize();
    // An empty file, or one too large for the int length that Read takes, returns without error
    // and installs nothing.
    if (size <= 0 || size > 0x7FFFFFFF)
        return;
    std::vector<char> bytes(static_cast<std::size_t>(size));
    file->Seek(0, 0);
    if (!file->Read(bytes.data(), static_cast<int>(bytes.size())))
        return;
    DWORD installed = 0;
    // The font is added from the memory buffer. The count of installed fonts is read but not used.
    if (::AddFontMemResourceEx(bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &installed) == nullptr)
        throw Sqrat::Exception("Can't load font file [" + path.text + "]");
}

// --- console and log ---

void Print(const std::string& text, int attribute)
{
    // The attribute is saved and restored only when one was given. A negative attribute prints in
    // whatever colour the console already has.
    const WORD saved = Host::GetConsoleTextAttribute();
    if (attribute >= 0)
        Host::SetConsoleTextAttribute(static_cast<WORD>(attribute));
    Host::WriteStandardOutput(text);
    if (attribute >= 0)
        Host::SetConsoleTextAttribute(saved);
}

void Echo(const LooseText& text, LooseInteger<-1> colour)
{
    static constexpr int kAttributes[] = {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 15};
    // Colours 0 to 13 index kAttributes, so colour 7 gives 8. Any other value, including the
    // default -1, gives -1, which leaves the console colour unchanged.
    const int attribute = colour.value >= 0 && colour.value <= 13 ? kAttributes[colour.value] : -1;
    Print(text.text, attribute);
}

// Raw: the instance is checked before the argument count.
SQInteger SetLogLevel(HSQUIRRELVM v)
{
    // A missing host wins over a wrong argument count, so the caller gets the instance error
    // first.
    ScriptAPI* host = ValidHostByEnvironment(v);
    if (host == nullptr)
        return Sqrat::RaiseError(v, "API instance not found.");
    if (sq_gettop(v) != 2)
        return Sqrat::RaiseError(v, kInvalidArguments);
    // A non-numeric level becomes 0. SetLogLevel clamps it to the range -1 to 6.
    host->SetLogLevel(IntegerArgument(v, 2, 0));
    return 0;
}

// Raw: above the log level any arguments pass unchecked.
template <int Level, int Attribute>
SQInteger Log(HSQUIRRELVM v)
{
    ScriptAPI* host = ValidHostByEnvironment(v);
    if (host == nullptr)
        return Sqrat::RaiseError(v, "API instance not found.");
    // With the default level 5, Trace (6) returns at once and Notice (5) prints. Any level below 1
    // silences all six, because the lowest Level is 1.
    if (Level > host->LogLevel())
        return 0;
    if (sq_gettop(v) != 2)
        return Sqrat::RaiseError(v, kInvalidArguments);
    Print(TextArgument(v, 2), Attribute);
    return 0;
}

// --- files ---

// The find functions act on the calling environment's host; without one their error is the
// argument error.
ScriptAPI& FindHost(HSQUIRRELVM v)
{
    // This runs before the arguments are looked at, so a missing host throws even when the path or
    // handle is bad.
    ScriptAPI* host = ValidHostByEnvironment(v);
    if (host == nullptr)
        throw Sqrat::Exception(kInvalidArguments);
    return *host;
}

std::optional<int> FindFirstFile(HSQUIRRELVM v, const LoosePath& pattern)
{
    ScriptAPI& host = FindHost(v);
    // A path that did not resolve gives no value rather than an error.
    if (!pattern.name)
        return std::nullopt;
    ScriptAPI::FindEntry entry;
    entry.handle = Host::FindFirstFileA(pattern.name->c_str(), &entry.data);
    if (entry.handle == Host::INVALID_HANDLE_VALUE)
        return std::nullopt;
    // The script gets the host's number for the search handle, starting at 1, and never the handle
    // itself.
    return host.AddFind(entry);
}

bool FindNextFile(HSQUIRRELVM v, LooseInteger<-1> handle)
{
    ScriptAPI::FindEntry* entry = FindHost(v).GetFind(handle.value);
    // An unknown number gives false. The entry's data is overwritten in place, so GetFindFileName
    // then returns the newest match.
    return entry && Host::FindNextFileA(entry->handle, &entry->data);
}

bool FindClose(HSQUIRRELVM v, LooseInteger<-1> handle)
{
    // False for an unknown number. The number is removed from the host even when the system close
    // fails.
    return FindHost(v).CloseFind(handle.value);
}

std::optional<std::string> GetFindFileName(HSQUIRRELVM v, LooseInteger<-1> handle)
{
    ScriptAPI::FindEntry* entry = FindHost(v).GetFind(handle.value);
    if (entry == nullptr)
        return std::nullopt;
    return std::string(entry->data.cFileName);
}

int GetFileAttributes(const LoosePath& path)
{
    if (!path.name)
        return static_cast<int>(Host::INVALID_FILE_ATTRIBUTES);
    return static_cast<int>(Host::GetFileAttributesA(path.name->c_str()));
}

int CreateDirectory(const LoosePath& path)
{
    // Returns 1 or 0 instead of a bool. An unresolved path gives 0 without calling the system.
    return path.name && Host::CreateDirectoryA(path.name->c_str(), nullptr) ? 1 : 0;
}

int DeleteFile(const LoosePath& path, LooseFlag<true> recycle)
{
    if (!path.name)
        return 0;
    // recycle defaults to true, and the one-argument DeleteFile overload also passes true, so a
    // plain DeleteFile moves the file to the trash.
    const bool done = recycle.value ? Host::MoveToTrash(path.name->c_str()) : Host::DeleteFileA(path.name->c_str()) != 0;
    return done ? 1 : 0;
}

std::optional<SQInteger> GetFileSize(const LoosePath& path)
{
    if (!path.name)
        return std::nullopt;
    // The size comes from opening the file for reading. A file that cannot be opened gives no
    // value.
    std::unique_ptr<IFileIO> file(OpenFileReader(path.name->c_str()));
    if (!file)
        return std::nullopt;
    return static_cast<SQInteger>(file->GetSize());
}

// --- time, keys, user, process ---

template <int std::tm::*Field, int Offset>
int LocalTimeField()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_mon counts from 0, so the GetMonth instance with Offset 1 turns 11 into 12. tm_year
    // counts from 1900, which is why GetYear adds 1900.
    return local.*Field + Offset;
}

int TimeGetTime()
{
    // A 32-bit millisecond count: it wraps as one.
    return static_cast<int>(::timeGetTime());
}

void Sleep(LooseInteger<-1> milliseconds)
{
    // The script waits: its time, not the engine's.
    Host::ScriptRuns waiting;
    // A negative wait would never end.
    if (milliseconds.value > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds.value));
}

int GetAsyncKeyState(LooseInteger<-1> key)
{
    // The low 16 bits are kept and sign-extended, so a state with its top bit set reads as a
    // negative number, for example 0x8000 becomes -32768.
    return static_cast<std::int16_t>(AsyncKeyState(key.value));
}

std::string GetUserName()
{
    // The buffer holds 257 bytes. A name that does not fit makes the system call fail, and that
    // failure throws.
    char name[257] = {};
    DWORD size = sizeof name;
    if (!::GetUserNameA(name, &size))
        throw Sqrat::Exception("Failed GetUserName API.");
    return name;
}

// Raw: the exit code is optional and any further arguments are ignored.
SQInteger ExitApp(HSQUIRRELVM v)
{
    // A non-numeric exit code becomes 0, because IntegerArgument falls back to 0.
    RequestExitApp(sq_gettop(v) >= 2 ? IntegerArgument(v, 2, 0) : 0);
    return 0;
}

void CloseAppWindow(const Sqrat::Object&)
{
    // The argument is accepted and ignored, and the window is minimised.
    MinimizeAppWindow();
}

void MessageBox(const LooseText& text)
{
    ::MessageBoxA(AppWindow(), text.text.c_str(), "", 0);
}

}  // namespace

// The table's functions, in the order scripts list them.
void RegisterLibzanFunctions(Sqrat::Table& table)
{
    // Each Overloads entry pairs a shorter lambda with the full function. The one-argument
    // LoadZan, for example, passes deferred as false, and the one-argument Echo passes colour -1.
    table.FuncIgnoringArguments("CreateEnv", &CreateEnv)
        .FuncIgnoringArguments("Update", &UpdateFunction)
        .Overloads("LoadZan", "Faild to load zan. Invalid arguments.",
                   [](HSQUIRRELVM v, const LoosePath& path) { return LoadZan(v, path, {false}); }, &LoadZan)
        .FuncIgnoringArguments("ClearZan", &ClearZan)
        .Func("CaptureZan", &CaptureZan, "Faild to capture zan. Invalid arguments.")
        .Func("SetFocus", &SetFocus, kInvalidArguments)
        .FuncIgnoringArguments("OnNextItem", &OnNextItem)
        .FuncIgnoringArguments("OnPrevItem", &OnPrevItem)
        .FuncIgnoringArguments("OnOK", &OnOK)
        .FuncIgnoringArguments("OnCancel", &OnCancel)
        .FuncIgnoringArguments("OnNextPage", &OnNextPage)
        .FuncIgnoringArguments("OnPrevPage", &OnPrevPage)
        .Func("LoadPlugin", &LoadPlugin, "Faild to load plugin. Invalid arguments.")
        .FuncIgnoringArguments("ClearPlugin", &ClearPlugin)
        .Func("SetDefaultFontName", &SetDefaultFontName, kInvalidArguments)
        .Func("LoadFont", &LoadFont, kInvalidArguments)
        .Func("EnableSuspend", &EnableSuspend, kInvalidArguments)
        .Func("StrSplit", [](const LooseText& text, LooseInteger<0> start, LooseInteger<0> count) {
            return StrSplit(text.text, start.value, count.value);
        }, kInvalidArguments)
        .Func("StrLen", [](const LooseText& text) { return StrLen(text.text); }, kInvalidArguments)
        .Func("StrBytes", [](const LooseText& text) { return static_cast<int>(text.text.size()); }, kInvalidArguments)
        .Func("IsValidFileName", [](const LooseText& name) { return IsValidFileName(name.text); }, kInvalidArguments)
        .Func("StrTrim", [](const LooseText& text) { return StrTrim(text.text); }, kInvalidArguments)
        .Overloads("Echo", kInvalidArguments, [](const LooseText& text) { Echo(text, {-1}); }, &Echo)
        .SquirrelFunc("SetLogLevel", &SetLogLevel)
        .SquirrelFunc("Crit", &Log<1, 0x4C>)
        .SquirrelFunc("Error", &Log<2, 0x0C>)
        .SquirrelFunc("Warn", &Log<3, 0x0E>)
        .SquirrelFunc("Info", &Log<4, -1>)
        .SquirrelFunc("Notice", &Log<5, 0x0A>)
        .SquirrelFunc("Trace", &Log<6, 0x08>)
        .Func("FindFirstFile", &FindFirstFile, kInvalidArguments)
        .Func("FindNextFile", &FindNextFile, kInvalidArguments)
        .Func("FindClose", &FindClose, kInvalidArguments)
        .Func("GetFindFileName", &GetFindFileName, kInvalidArguments)
        .Func("GetFileAttributes", &GetFileAttributes, kInvalidArguments)
        .Func("CreateDirectory", &CreateDirectory, kInvalidArguments)
        .Overloads("DeleteFile", kInvalidArguments,
                   [](const LoosePath& path) { return DeleteFile(path, {true}); }, &DeleteFile)
        .Func("GetFileSize", &GetFileSize, kInvalidArguments)
        .FuncIgnoringArguments("GetYear", &LocalTimeField<&std::tm::tm_year, 1900>)
        .FuncIgnoringArguments("GetMonth", &LocalTimeField<&std::tm::tm_mon, 1>)
        .FuncIgnoringArguments("GetDay", &LocalTimeField<&std::tm::tm_mday, 0>)
        .FuncIgnoringArguments("GetHour", &LocalTimeField<&std::tm::tm_hour, 0>)
        .FuncIgnoringArguments("GetMinute", &LocalTimeField<&std::tm::tm_min, 0>)
        .FuncIgnoringArguments("GetSecond", &LocalTimeField<&std::tm::tm_sec, 0>)
        .FuncIgnoringArguments("timeGetTime", &TimeGetTime)
        .Func("Sleep", &Sleep, kInvalidArguments)
        .Func("GetAsyncKeyState", &GetAsyncKeyState, kInvalidArguments)
        .FuncIgnoringArguments("GetUserName", &GetUserName)
        .SquirrelFunc("ExitApp", &ExitApp)
        .Func("CloseAppWindow", &CloseAppWindow, kInvalidArguments)
        .Func("MessageBox", &MessageBox, kInvalidArguments);
    // The CSV class is registered on the same table after all the functions.
    RegisterStringArray2D(table);
}

}  // namespace Zan
