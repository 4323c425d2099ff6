#pragma once

// A document's or a layer's script: Squirrel text (with its terminating zero) or this build's
// bytecode, or the name of a script file. RegisterEnvironment runs it in an environment table;
// the entry functions "Init", "Update" and "OnCreate" are then looked up in that table and
// cached until something runs new code into it (a registration or CompileFile), which a
// process-wide registry of environment versions tells cheaply.
//
// Every failure of the script (compile, top-level run, an entry function) goes to the process's
// script error log under the script's origin, and then on as before (E_FAIL or the exception).
//
// Threads: the game thread only (the registry has no lock). Limits: a stored size is bounded by
// the bytes present; no buffer is smaller than what is read into it.

#include "core/script/bind/Sqrat.h"
#include "host/win32/Win32Types.h"
#include "zan/core/serial/Binder.h"

#include <squirrel.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Zan {

class Script : public BaseSerializable {
public:
    static Binder<Script>& ClassBinder();
    static void DeclareProperties(TMemBinder<Script>& properties);

    // Shown instead of the text of compiled content (63 characters).
    static constexpr const char* kCompiledPlaceholder =
        "/* This script is compiled. Can't read this. Don't edit this.*/";

    Script();
    Script(const Script& other);
    // Copies the content, filePath, compiled, origin and changed; not the environment.
    Script& operator=(const Script& other);
    ~Script() override;

    bool Save(IFileIO* stream) override;
    bool Load(IFileIO* stream, int version) override;
    bool QueryType(const std::type_info& type, void** out) override;
    void Release() override { delete this; }
    IPropertyBinder* GetClassId() override { return &ClassBinder(); }

    int GetDataSize() const { return static_cast<int>(content_->size()); }
    // E_FAIL for a null buffer or one smaller than the size.
    HRESULT CopyData(void* buffer, int length) const;
    // The bytes and a zero; filePath emptied, marked changed.
    HRESULT SetData(const void* bytes, int length);
    // The same with bytes that already end in their zero, held with whoever else holds them (the
    // layers of one name share their external script); E_FAIL when they do not end in a zero.
    HRESULT SetSharedData(std::shared_ptr<const std::vector<std::uint8_t>> content);
    // The text up to its first zero; the placeholder and E_FAIL for compiled content.
    HRESULT GetText(std::string& out) const;
    void ClearChanged() { changed_ = false; }
    // Whether the content is bytecode (marked compiled, or starting with the bytecode tag).
    bool HoldsBytecode() const;
    bool Changed() const { return changed_; }
    // Whether both hold the very same bytes (not two copies of them).
    bool SharesContentWith(const Script& other) const { return content_ == other.content_; }

    // Drops the cached functions and the environment.
    HRESULT Reset();
    // Gives the table the blend constants and CompileFile, runs the script in it and keeps it as
    // the environment. E_FAIL for a null table, text that does not compile or a file that cannot
    // be run; an error of the body escapes as Sqrat::Exception.
    HRESULT RegisterEnvironment(const Sqrat::Object& table);
    // E_FAIL without an environment; errors inside the functions escape as Sqrat::Exception.
    HRESULT CallInit();
    HRESULT CallUpdate();
    HRESULT CallOnCreate();

    const Sqrat::Object& Environment() const { return environment_; }

    // Runs a script file in the environment (text or bytecode); false when it cannot be opened,
    // read whole, compiled or run, or when an archive member is not what the archive's index was
    // made for. Bumps the environment's version.
    static bool CompileFile(const char* path, const Sqrat::Object& environment);
    // The identity of a table as the version registry keys it.
    static std::uintptr_t EnvironmentKey(const Sqrat::Object& table);

    std::string filePath;
    bool compiled = false;
    // Names the script in error reports (the document, and the layer for a layer's script); not
    // stored in files.
    std::string origin;
    // The origin for reports, with what failed ("script", "Update", a menu event's name, ...).
    std::string ReportPlace(const char* what) const;

private:
    enum class Entry { Init, Update, OnCreate };
    HRESULT CallEntry(Entry entry);

    Sqrat::Function init_;
    Sqrat::Function update_;
    Sqrat::Function onCreate_;
    Sqrat::Object environment_;
    std::uintptr_t environmentKey_ = static_cast<std::uintptr_t>(-1);
    int cachedVersion_ = -1;
    // Never changed in place: scripts that copy one another share it.
    std::shared_ptr<const std::vector<std::uint8_t>> content_;
    bool changed_ = false;
};

}  // namespace Zan
