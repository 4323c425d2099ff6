#include "zan/core/libzan/DocumentFunctions.h"
#include "zan/core/libzan/PluginFunctions.h"
#include "zan/core/document/LibzanSettings.h"
#include "zan/core/libzan/ScriptAPI.h"
#include "zan/core/libzan/ScriptArguments.h"
#include "zan/core/libzan/ShiftJisText.h"
#include "zan/core/libzan/StringArray2D.h"

#include "host/gdi/Gdi.h"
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
#include <thread>
#include <vector>

namespace Zan {

std::string TextArgument(HSQUIRRELVM v, SQInteger idx)
{
    const SQChar* text = nullptr;
    if (sq_gettype(v, idx) != OT_STRING || SQ_FAILED(sq_getstring(v, idx, &text)))
        return std::string();
    return std::string(text, static_cast<std::size_t>(sq_getsize(v, idx)));
}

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

ScriptAPI* ValidHostByEnvironment(HSQUIRRELVM v)
{
    ScriptAPI* host = ScriptAPI::FindByEnvironment(v);
    return ScriptAPI::IsValidFor(host, v) ? host : nullptr;
}

SQInteger ThrowInvalidVM(HSQUIRRELVM v, const char* function)
{
    const std::string text = std::string("Faild to libzan::") + function + ". Invalid VM.";
    return sq_throwerror(v, text.c_str());
}

namespace {

constexpr char kInvalidArguments[] = "Invalid arguments.";

// --- hosts and documents ---

SQInteger CreateEnv(HSQUIRRELVM v)
{
    ScriptAPI* host = ScriptAPI::FindByService(v);
    if (!ScriptAPI::IsValidFor(host, v))
        return sq_throwerror(v, "Faild to libzan::CreateEnv. Invalid VM.");
    return host->CreateEnvironment(v);
}

SQInteger UpdateFunction(HSQUIRRELVM v)
{
    ScriptAPI* host = ValidHostByEnvironment(v);
    if (host == nullptr)
        return sq_throwerror(v, "Faild to libzan::Update. Invalid VM.");
    if (host->IsUpdating())
        return sq_throwerror(v, "Faild to libzan::Update. Already updating.");
    host->Update();
    return 0;
}

// --- fonts ---

SQInteger SetDefaultFontName(HSQUIRRELVM v)
{
    if (ArgumentCount(v) != 1)
        return sq_throwerror(v, kInvalidArguments);
    DefaultFontName() = TextArgument(v, 2);
    return 0;
}

SQInteger LoadFont(HSQUIRRELVM v)
{
    if (ArgumentCount(v) != 1)
        return sq_throwerror(v, kInvalidArguments);
    const std::string path = TextArgument(v, 2);
    std::unique_ptr<IFileIO> file(OpenFileReader(path.c_str()));
    if (!file) {
        const std::string text = "Can't open file [" + path + "]";
        return sq_throwerror(v, text.c_str());
    }
    const std::int64_t size = file->GetSize();
    if (size <= 0 || size > 0x7FFFFFFF)
        return 0;
    std::vector<char> bytes(static_cast<std::size_t>(size));
    file->Seek(0, 0);
    if (!file->Read(bytes.data(), static_cast<int>(bytes.size())))
        return 0;
    DWORD installed = 0;
    if (::AddFontMemResourceEx(bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &installed) == nullptr) {
        const std::string text = "Can't load font file [" + path + "]";
        return sq_throwerror(v, text.c_str());
    }
    return 0;
}

// --- strings ---

SQInteger StrSplitFunction(HSQUIRRELVM v)
{
    if (ArgumentCount(v) != 3)
        return sq_throwerror(v, kInvalidArguments);
    const std::string part = StrSplit(TextArgument(v, 2), IntegerArgument(v, 3, 0), IntegerArgument(v, 4, 0));
    sq_pushstring(v, part.data(), static_cast<SQInteger>(part.size()));
    return 1;
}

SQInteger StrLenFunction(HSQUIRRELVM v)
{
    if (ArgumentCount(v) != 1)
        return sq_throwerror(v, kInvalidArguments);
    PushInt32(v, StrLen(TextArgument(v, 2)));
    return 1;
}

SQInteger StrBytes(HSQUIRRELVM v)
{
    if (ArgumentCount(v) != 1)
        return sq_throwerror(v, kInvalidArguments);
    PushInt32(v, static_cast<int>(TextArgument(v, 2).size()));
    return 1;
}

SQInteger IsValidFileNameFunction(HSQUIRRELVM v)
{
    if (ArgumentCount(v) != 1)
        return sq_throwerror(v, kInvalidArguments);
    sq_pushbool(v, IsValidFileName(TextArgument(v, 2)) ? SQTrue : SQFalse);
    return 1;
}

SQInteger StrTrimFunction(HSQUIRRELVM v)
{
    if (ArgumentCount(v) != 1)
        return sq_throwerror(v, kInvalidArguments);
    const std::string trimmed = StrTrim(TextArgument(v, 2));
    sq_pushstring(v, trimmed.data(), static_cast<SQInteger>(trimmed.size()));
    return 1;
}

// --- console and log ---

void Print(const std::string& text, int attribute)
{
    const WORD saved = Host::GetConsoleTextAttribute();
    if (attribute >= 0)
        Host::SetConsoleTextAttribute(static_cast<WORD>(attribute));
    Host::WriteStandardOutput(text);
    if (attribute >= 0)
        Host::SetConsoleTextAttribute(saved);
}

SQInteger Echo(HSQUIRRELVM v)
{
    const SQInteger count = ArgumentCount(v);
    if (count != 1 && count != 2)
        return sq_throwerror(v, kInvalidArguments);
    static constexpr int kAttributes[] = {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 15};
    int attribute = -1;
    if (count == 2) {
        const int index = IntegerArgument(v, 3, -1);
        if (index >= 0 && index <= 13)
            attribute = kAttributes[index];
    }
    Print(TextArgument(v, 2), attribute);
    return 0;
}

SQInteger SetLogLevel(HSQUIRRELVM v)
{
    ScriptAPI* host = ValidHostByEnvironment(v);
    if (host == nullptr)
        return sq_throwerror(v, "API instance not found.");
    if (ArgumentCount(v) != 1)
        return sq_throwerror(v, kInvalidArguments);
    host->SetLogLevel(IntegerArgument(v, 2, 0));
    return 0;
}

template <int Level, int Attribute>
SQInteger Log(HSQUIRRELVM v)
{
    ScriptAPI* host = ValidHostByEnvironment(v);
    if (host == nullptr)
        return sq_throwerror(v, "API instance not found.");
    if (Level > host->LogLevel())
        return 0;
    if (ArgumentCount(v) != 1)
        return sq_throwerror(v, kInvalidArguments);
    Print(TextArgument(v, 2), Attribute);
    return 0;
}

// --- files ---

SQInteger FindFirstFile(HSQUIRRELVM v)
{
    ScriptAPI* host = ValidHostByEnvironment(v);
    if (host == nullptr || ArgumentCount(v) != 1)
        return sq_throwerror(v, kInvalidArguments);
    ScriptAPI::FindEntry entry;
    entry.handle = Host::FindFirstFileA(TextArgument(v, 2).c_str(), &entry.data);
    if (entry.handle == Host::INVALID_HANDLE_VALUE)
        return 0;
    PushInt32(v, host->AddFind(entry));
    return 1;
}

SQInteger FindNextFile(HSQUIRRELVM v)
{
    ScriptAPI* host = ValidHostByEnvironment(v);
    if (host == nullptr || ArgumentCount(v) != 1)
        return sq_throwerror(v, kInvalidArguments);
    ScriptAPI::FindEntry* entry = host->GetFind(IntegerArgument(v, 2, -1));
    sq_pushbool(v, entry && Host::FindNextFileA(entry->handle, &entry->data) ? SQTrue : SQFalse);
    return 1;
}

SQInteger FindClose(HSQUIRRELVM v)
{
    ScriptAPI* host = ValidHostByEnvironment(v);
    if (host == nullptr || ArgumentCount(v) != 1)
        return sq_throwerror(v, kInvalidArguments);
    sq_pushbool(v, host->CloseFind(IntegerArgument(v, 2, -1)) ? SQTrue : SQFalse);
    return 1;
}

SQInteger GetFindFileName(HSQUIRRELVM v)
{
    ScriptAPI* host = ValidHostByEnvironment(v);
    if (host == nullptr || ArgumentCount(v) != 1)
        return sq_throwerror(v, kInvalidArguments);
    ScriptAPI::FindEntry* entry = host->GetFind(IntegerArgument(v, 2, -1));
    if (entry == nullptr)
        return 0;
    sq_pushstring(v, entry->data.cFileName, -1);
    return 1;
}

SQInteger GetFileAttributes(HSQUIRRELVM v)
{
    if (ArgumentCount(v) != 1)
        return sq_throwerror(v, kInvalidArguments);
    PushInt32(v, static_cast<int>(Host::GetFileAttributesA(TextArgument(v, 2).c_str())));
    return 1;
}

SQInteger CreateDirectory(HSQUIRRELVM v)
{
    if (ArgumentCount(v) != 1)
        return sq_throwerror(v, kInvalidArguments);
    PushInt32(v, Host::CreateDirectoryA(TextArgument(v, 2).c_str(), nullptr) ? 1 : 0);
    return 1;
}

SQInteger DeleteFile(HSQUIRRELVM v)
{
    const SQInteger count = ArgumentCount(v);
    if (count != 1 && count != 2)
        return sq_throwerror(v, kInvalidArguments);
    SQBool recycle = SQTrue;
    if (count == 2 && sq_gettype(v, 3) == OT_BOOL)
        sq_getbool(v, 3, &recycle);
    const std::string path = TextArgument(v, 2);
    const bool done = recycle ? Host::MoveToTrash(path.c_str()) : Host::DeleteFileA(path.c_str()) != 0;
    PushInt32(v, done ? 1 : 0);
    return 1;
}

SQInteger GetFileSize(HSQUIRRELVM v)
{
    if (ArgumentCount(v) != 1)
        return sq_throwerror(v, kInvalidArguments);
    std::unique_ptr<IFileIO> file(OpenFileReader(TextArgument(v, 2).c_str()));
    if (!file)
        return 0;
    sq_pushinteger(v, static_cast<SQInteger>(file->GetSize()));
    return 1;
}

// --- time, keys, user, process ---

template <int std::tm::*Field, int Offset>
SQInteger LocalTimeField(HSQUIRRELVM v)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    PushInt32(v, local.*Field + Offset);
    return 1;
}

SQInteger TimeGetTime(HSQUIRRELVM v)
{
    // A 32-bit millisecond count: it wraps as one.
    PushInt32(v, static_cast<int>(::timeGetTime()));
    return 1;
}

SQInteger Sleep(HSQUIRRELVM v)
{
    if (ArgumentCount(v) != 1)
        return sq_throwerror(v, kInvalidArguments);
    const int milliseconds = IntegerArgument(v, 2, -1);
    // A negative wait would never end.
    if (milliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    return 0;
}

SQInteger GetAsyncKeyState(HSQUIRRELVM v)
{
    if (ArgumentCount(v) != 1)
        return sq_throwerror(v, kInvalidArguments);
    PushInt32(v, static_cast<std::int16_t>(AsyncKeyState(IntegerArgument(v, 2, -1))));
    return 1;
}

SQInteger GetUserName(HSQUIRRELVM v)
{
    char name[257] = {};
    DWORD size = sizeof name;
    if (!::GetUserNameA(name, &size))
        return sq_throwerror(v, "Failed GetUserName API.");
    sq_pushstring(v, name, -1);
    return 1;
}

SQInteger ExitApp(HSQUIRRELVM v)
{
    RequestExitApp(ArgumentCount(v) >= 1 ? IntegerArgument(v, 2, 0) : 0);
    return 0;
}

SQInteger CloseAppWindow(HSQUIRRELVM v)
{
    if (ArgumentCount(v) != 1)
        return sq_throwerror(v, kInvalidArguments);
    MinimizeAppWindow();
    return 0;
}

SQInteger MessageBox(HSQUIRRELVM v)
{
    if (ArgumentCount(v) != 1)
        return sq_throwerror(v, kInvalidArguments);
    ::MessageBoxA(AppWindow(), TextArgument(v, 2).c_str(), "", 0);
    return 0;
}

struct Entry {
    const char* name;
    SQFUNCTION function;
};

// The table's functions, in the order scripts list them.
const Entry kFunctions[] = {
    {"CreateEnv", &CreateEnv},
    {"Update", &UpdateFunction},
    {"LoadZan", &LoadZan},
    {"ClearZan", &ClearZan},
    {"CaptureZan", &CaptureZan},
    {"SetFocus", &SetFocus},
    {"OnNextItem", &OnNextItem},
    {"OnPrevItem", &OnPrevItem},
    {"OnOK", &OnOK},
    {"OnCancel", &OnCancel},
    {"OnNextPage", &OnNextPage},
    {"OnPrevPage", &OnPrevPage},
    {"LoadPlugin", &LoadPlugin},
    {"ClearPlugin", &ClearPlugin},
    {"SetDefaultFontName", &SetDefaultFontName},
    {"LoadFont", &LoadFont},
    {"EnableSuspend", &EnableSuspend},
    {"StrSplit", &StrSplitFunction},
    {"StrLen", &StrLenFunction},
    {"StrBytes", &StrBytes},
    {"IsValidFileName", &IsValidFileNameFunction},
    {"StrTrim", &StrTrimFunction},
    {"Echo", &Echo},
    {"SetLogLevel", &SetLogLevel},
    {"Crit", &Log<1, 0x4C>},
    {"Error", &Log<2, 0x0C>},
    {"Warn", &Log<3, 0x0E>},
    {"Info", &Log<4, -1>},
    {"Notice", &Log<5, 0x0A>},
    {"Trace", &Log<6, 0x08>},
    {"FindFirstFile", &FindFirstFile},
    {"FindNextFile", &FindNextFile},
    {"FindClose", &FindClose},
    {"GetFindFileName", &GetFindFileName},
    {"GetFileAttributes", &GetFileAttributes},
    {"CreateDirectory", &CreateDirectory},
    {"DeleteFile", &DeleteFile},
    {"GetFileSize", &GetFileSize},
    {"GetYear", &LocalTimeField<&std::tm::tm_year, 1900>},
    {"GetMonth", &LocalTimeField<&std::tm::tm_mon, 1>},
    {"GetDay", &LocalTimeField<&std::tm::tm_mday, 0>},
    {"GetHour", &LocalTimeField<&std::tm::tm_hour, 0>},
    {"GetMinute", &LocalTimeField<&std::tm::tm_min, 0>},
    {"GetSecond", &LocalTimeField<&std::tm::tm_sec, 0>},
    {"timeGetTime", &TimeGetTime},
    {"Sleep", &Sleep},
    {"GetAsyncKeyState", &GetAsyncKeyState},
    {"GetUserName", &GetUserName},
    {"ExitApp", &ExitApp},
    {"CloseAppWindow", &CloseAppWindow},
    {"MessageBox", &MessageBox},
};

}  // namespace

void RegisterLibzanFunctions(Sqrat::Table& table)
{
    for (const Entry& entry : kFunctions)
        table.SquirrelFunc(entry.name, entry.function);
    RegisterStringArray2D(table);
}

}  // namespace Zan
