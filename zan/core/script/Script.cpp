/*
 * Holds a script as shared, never-mutated bytes ending in a zero, or as a file path, and saves it
 * as a property record followed by a u32 size and the bytes. RegisterEnvironment compiles or loads
 * that content, or runs the file, into a table and keeps the table as the environment. CompileFile
 * runs further files into any table. Both raise the table's version in a process-wide map keyed by
 * table address. CallEntry compares that version with the one it cached and looks up Init, Update
 * and OnCreate again when the map's version is newer.
 */
#include "zan/core/script/Script.h"

#include "core/script/PathArgument.h"
#include "core/script/ScriptErrorLog.h"
#include "zan/core/script/ArchiveMemberCheck.h"
#include "zan/core/io/DocumentPath.h"
#include "zan/core/io/FileIO.h"
#include "zan/core/io/IFileIO.h"
#include "zan/core/script/LocalScript.h"
#include "zan/core/serial/Record.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

namespace Zan {

namespace {

// Squirrel's bytecode stream tag.
constexpr std::uint8_t kBytecodeTag = 0xFA;
// Stored sizes are not trusted: content grows by this much per read.
constexpr std::uint32_t kContentChunkBytes = 64 * 1024;
// Script files larger than this are not read.
constexpr std::int64_t kLargestScriptFile = 64 * 1024 * 1024;

// One name and value that RegisterEnvironment sets into each environment table.
struct BlendConstant {
    const char* name;
    SQInteger value;
};
constexpr BlendConstant kBlendConstants[] = {
    {"BLEND_NORMAL", 0}, {"BLEND_ALPHA", 1}, {"BLEND_ADD", 2}, {"BLEND_SUB", 3}, {"BLEND_MULTI", 4}, {"BLEND_INVERT", 5},
};

// Environment key -> version; entries live for the whole run.
std::map<std::uintptr_t, int>& EnvironmentVersions()
{
    // Nothing in this file erases an entry, so a key keeps its count across later registrations.
    static std::map<std::uintptr_t, int> versions;
    return versions;
}

// The first bump of a key stores 0 and each later bump adds one: a registration gives 0, then a
// CompileFile into the same table gives 1.
void BumpVersion(std::uintptr_t key)
{
    auto [entry, inserted] = EnvironmentVersions().emplace(key, 0);
    if (!inserted)
        ++entry->second;
}

// Both tag bytes are needed, so content of a single byte never counts as bytecode.
bool StartsWithBytecodeTag(const std::uint8_t* bytes, std::size_t size)
{
    return size >= 2 && bytes[0] == kBytecodeTag && bytes[1] == kBytecodeTag;
}

// A script with no text: its zero alone.
std::shared_ptr<const std::vector<std::uint8_t>> EmptyContent()
{
    // One zero byte: GetDataSize is 1, GetText gives "", and RegisterEnvironment's front() != 0
    // test skips the content branch.
    return std::make_shared<const std::vector<std::uint8_t>>(1, std::uint8_t{0});
}

// Exactly length bytes, taken as they arrive (a stored length sizes nothing beyond the data);
// false when fewer are there.

bool ReadContent(IFileIO* stream, std::uint32_t length, std::vector<std::uint8_t>& out)
{
    // Bytes are built in a local vector, so out changes only when every chunk arrived.
    std::vector<std::uint8_t> bytes;
    std::uint32_t taken = 0;
    do {
        // For length 150000 the chunks are 65536, 65536 and 18928, so memory grows only as data
        // comes; a length of 0 asks for a zero-byte read.
        const std::uint32_t chunk = std::min(length - taken, kContentChunkBytes);
        bytes.resize(taken + chunk);
        // Reads answer true for fewer bytes than asked: the position tells how many came.
        const std::int64_t before = stream->Tell();
        if (!stream->Read(bytes.data() + taken, static_cast<int>(chunk)))
            return false;
        const std::int64_t after = stream->Tell();
        // A negative Tell means the position is unknown, and then the count cannot be trusted.
        if (before < 0 || after - before != static_cast<std::int64_t>(chunk))
            return false;
        taken += chunk;
    } while (taken < length);
    out = std::move(bytes);
    return true;
}

}  // namespace

Binder<Script>& Script::ClassBinder()
{
    // Registered under "Script" and the second key on the first call.
    static Binder<Script> binder("Script", ".?AVCZanScript@@");
    return binder;
}

void Script::DeclareProperties(TMemBinder<Script>& properties)
{
    // Only filePath and compiled go into the property record; origin and the content are not
    // properties.
    properties.AddProperty<std::string>("filePath", &Script::filePath);
    properties.AddProperty<bool>("compiled", &Script::compiled);
}

// Each constructor here gives content_ a vector, and Load and the setters replace it only with a
// non-null one, so members dereference it unchecked.
Script::Script() : content_(EmptyContent()) {}

// Starts from empty content and then assigns, so the environment, cached functions and version
// stay at their defaults.
Script::Script(const Script& other) : BaseSerializable(other), content_(EmptyContent())
{
    *this = other;
}

Script& Script::operator=(const Script& other)
{
    if (this != &other) {
        filePath = other.filePath;
        compiled = other.compiled;
        origin = other.origin;
        changed_ = other.changed_;
        // The pointer is shared, not the bytes copied; SharesContentWith is then true for both.
        content_ = other.content_;
    }
    return *this;
}

Script::~Script() = default;

std::uintptr_t Script::EnvironmentKey(const Sqrat::Object& table)
{
    // Two Objects that refer to the same table give the same key.
    return reinterpret_cast<std::uintptr_t>(table.GetObject()._unVal.pTable);
}

bool Script::Save(IFileIO* stream)
{
    if (stream == nullptr)
        return false;
    // Layout: the property record, a u32 size, then the content including its trailing zero.
    if (!WritePropertyRecord(stream, this))
        return false;
    const std::uint32_t size = static_cast<std::uint32_t>(content_->size());
    return WriteU32(stream, size) && stream->Write(content_->data(), static_cast<int>(size));
}

bool Script::Load(IFileIO* stream, int version)
{
    // Only version 1 is read.
    if (stream == nullptr || version != 1)
        return false;
    if (!ReadPropertyRecord(stream, this))
        return false;
    std::uint32_t size = 0;
    if (!ReadU32(stream, size))
        return false;
    // A size of 0 fails: reading zero bytes reports failure.
    std::vector<std::uint8_t> content;
    // Load does not require the bytes to end in a zero; GetText stops at the end when none is
    // there.
    if (size == 0 || !ReadContent(stream, size, content))
        return false;
    content_ = std::make_shared<const std::vector<std::uint8_t>>(std::move(content));
    // Freshly loaded content matches the file, so it is not marked changed.
    changed_ = false;
    return true;
}

bool Script::QueryType(const std::type_info& type, void** out)
{
    return QueryTypeOf<Script, void>(this, type, out);
}

HRESULT Script::CopyData(void* buffer, int length) const
{
    // Needs at least the full size: content "hello" with its zero needs length 6.
    if (buffer == nullptr || length < GetDataSize())
        return E_FAIL;
    std::memcpy(buffer, content_->data(), content_->size());
    return S_OK;
}

HRESULT Script::SetData(const void* bytes, int length)
{
    const auto* first = static_cast<const std::uint8_t*>(bytes);
    // A null pointer or a length of zero or less keeps only the terminating zero.
    const std::size_t count = bytes != nullptr && length > 0 ? static_cast<std::size_t>(length) : 0;
    std::vector<std::uint8_t> content(first, first + count);
    content.push_back(0);
    content_ = std::make_shared<const std::vector<std::uint8_t>>(std::move(content));
    // Emptying filePath makes RegisterEnvironment use these bytes instead of a file.
    filePath.clear();
    changed_ = true;
    return S_OK;
}

HRESULT Script::SetSharedData(std::shared_ptr<const std::vector<std::uint8_t>> content)
{
    // The terminating zero is required because GetText and compilation rely on it.
    if (!content || content->empty() || content->back() != 0)
        return E_FAIL;
    content_ = std::move(content);
    filePath.clear();
    changed_ = true;
    return S_OK;
}

bool Script::HoldsBytecode() const
{
    return compiled || StartsWithBytecodeTag(content_->data(), content_->size());
}

HRESULT Script::GetText(std::string& out) const
{
    if (compiled) {
        out = kCompiledPlaceholder;
        return E_FAIL;
    }
    // An embedded zero cuts the text there.
    const auto end = std::find(content_->begin(), content_->end(), std::uint8_t{0});
    out.assign(content_->begin(), end);
    return S_OK;
}

HRESULT Script::Reset()
{
    // environmentKey_ and cachedVersion_ stay as they are; CallEntry fails anyway once
    // environment_ is null.
    init_ = Sqrat::Function();
    update_ = Sqrat::Function();
    onCreate_ = Sqrat::Function();
    environment_ = Sqrat::Object();
    return S_OK;
}

HRESULT Script::RegisterEnvironment(const Sqrat::Object& table)
{
    if (table.IsNull() || table.GetType() != OT_TABLE || table.GetVM() == nullptr)
        return E_FAIL;
    HSQUIRRELVM v = table.GetVM();
    Sqrat::Table environment(table);
    for (const BlendConstant& constant : kBlendConstants)
        environment.SetValue(constant.name, constant.value);
    // Scripts can run further files into a target table of their choice; a path argument that
    // gives no string answers false.
    environment.Func("CompileFile", [](const Sqrat::Object& path, const Sqrat::Object& target) {
        const std::optional<std::string> file = Orrery::PathArgument(path);
        return file && CompileFile(file->c_str(), target);
    });

    SqratEx::LocalScript script(v);
    // Content wins when compiled, or when there is no file path and the first byte is not the
    // zero. With neither content nor path, as in a default Script, the empty LocalScript below
    // runs nothing and the table is still registered.
    if (compiled || (filePath.empty() && !content_->empty() && content_->front() != 0)) {
        if (HoldsBytecode()) {
            // Bytecode this build cannot read runs nothing; registration still succeeds.
            if (script.LoadBytecode(content_->data(), content_->size()) != 0 && content_->size() > 1)
                Orrery::ReportScriptError(ReportPlace("script"), "the compiled script could not be read");
        } else {
            std::string text;
            // Here compiled is false and the tag is absent, so GetText returns the real text.
            GetText(text);
            try {
                script.CompileString(text.c_str(), origin.c_str());
            } catch (const Sqrat::Exception& error) {
                Orrery::ReportScriptError(ReportPlace("script"), error);
                return E_FAIL;
            }
        }
    } else if (!filePath.empty()) {
        if (!IsDocumentPathAllowed(filePath)) {
            Orrery::ReportScriptError(ReportPlace("script"), "the script file \"" + filePath + "\" is not allowed");
            return E_FAIL;
        }
        // CompileFile runs the file into the table and reports its own errors, which leaves script
        // empty for the Run below.
        if (!CompileFile(filePath.c_str(), table))
            return E_FAIL;
    }
    try {
        // On an error the report is made and the exception rethrown before environment_ is set.
        script.Run(table);
    } catch (const Sqrat::Exception& error) {
        Orrery::ReportScriptError(ReportPlace("script"), error);
        throw;
    }

    environment_ = table;
    environmentKey_ = EnvironmentKey(table);
    BumpVersion(environmentKey_);
    // One below the stored version, so the first CallEntry fetches the functions. First
    // registration: stored 0, cached -1; re-registration at 3: stored 4, cached 3.
    cachedVersion_ = EnvironmentVersions()[environmentKey_] - 1;
    return S_OK;
}

bool Script::CompileFile(const char* path, const Sqrat::Object& environment)
{
    if (path == nullptr || environment.IsNull() || environment.GetVM() == nullptr)
        return false;
    const std::string where = std::string("CompileFile(\"") + path + "\")";
    std::unique_ptr<IFileIO> file(OpenFileReader(path));
    if (!file) {
        Orrery::ReportScriptError(where, "no such file");
        return false;
    }
    // A size that cannot be told, or an absurd one, is not read.
    const std::int64_t size = file->GetSize();
    if (size < 0 || size > kLargestScriptFile) {
        Orrery::ReportScriptError(where, "the file could not be read whole");
        return false;
    }
    // One extra zero byte ends the text for CompileString.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size) + 1, 0);
    if (size > 0)
        file->Read(bytes.data(), static_cast<int>(size));
    // Checked against the bytes just read and before the file is closed.
    const bool matches = MatchesArchiveIndex(*file, bytes.data(), static_cast<std::size_t>(size));
    file->Close();
    // The file is closed before any script code runs.
    file.reset();
    if (!matches) {
        Orrery::ReportScriptError(where, "the content does not match the archive index");
        return false;
    }

    HSQUIRRELVM v = environment.GetVM();
    SqratEx::LocalScript script(v);
    // Only the tag decides here; there is no compiled flag for a file.
    if (StartsWithBytecodeTag(bytes.data(), static_cast<std::size_t>(size))) {
        if (script.LoadBytecode(bytes.data(), static_cast<std::size_t>(size)) == 0) {
            try {
                script.Run(environment);
            } catch (const Sqrat::Exception& error) {
                // A run error of bytecode is reported, but the call still answers true and bumps
                // the version.
                Orrery::ReportScriptError(where, error);
            }
        } else {
            Orrery::ReportScriptError(where, "the compiled script could not be read");
        }
    } else {
        try {
            script.CompileString(reinterpret_cast<const char*>(bytes.data()), path);
            script.Run(environment);
        } catch (const Sqrat::Exception& error) {
            Orrery::ReportScriptError(where, error);
            // A text error returns before the bump, so cached functions stay as they were.
            return false;
        }
    }
    BumpVersion(EnvironmentKey(environment));
    return true;
}

HRESULT Script::CallEntry(Entry entry)
{
    if (environment_.IsNull())
        return E_FAIL;
    // A table that was never registered or compiled into has no entry.
    const auto version = EnvironmentVersions().find(environmentKey_);
    if (version == EnvironmentVersions().end())
        return E_FAIL;
    // A CompileFile or a re-registration since the last fetch may have replaced the functions.
    if (cachedVersion_ < version->second) {
        init_ = Sqrat::Function(environment_, "Init");
        update_ = Sqrat::Function(environment_, "Update");
        onCreate_ = Sqrat::Function(environment_, "OnCreate");
        cachedVersion_ = version->second;
    }
    const Sqrat::Function& function = entry == Entry::Init ? init_ : entry == Entry::Update ? update_ : onCreate_;
    // A script without this function succeeds and does nothing.
    if (function.IsNull())
        return S_OK;
    try {
        function.Execute();
    } catch (const Sqrat::Exception& error) {
        Orrery::ReportScriptError(ReportPlace(entry == Entry::Init ? "Init" : entry == Entry::Update ? "Update" : "OnCreate"),
                                  error);
        // The error is reported and then passed on to the caller.
        throw;
    }
    return S_OK;
}

std::string Script::ReportPlace(const char* what) const
{
    // Without an origin the place reads "document script".
    return (origin.empty() ? std::string("document") : origin) + " " + what;
}

HRESULT Script::CallInit()
{
    return CallEntry(Entry::Init);
}

HRESULT Script::CallUpdate()
{
    return CallEntry(Entry::Update);
}

HRESULT Script::CallOnCreate()
{
    return CallEntry(Entry::OnCreate);
}

}  // namespace Zan
