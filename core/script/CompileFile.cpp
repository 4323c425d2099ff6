#include "core/script/ScriptHost.h"

#include "core/files/PackageFileReader.h"
#include "core/files/PackageFileSystem.h"
#include "core/files/PathHash.h"
#include "core/script/ScriptErrorLog.h"
#include "core/script/bind/OrLocalScript.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Orrery {

namespace {
// The first bytes of a serialised closure.
constexpr unsigned char kBytecodeTag = 0xFA;

void ReportCompileFileError(const char* path, const std::string& message, const std::string& detail = "")
{
    ReportScriptError(std::string("CompileFile(\"") + path + "\")", message, detail);
}
}  // namespace

bool CompileFile(HSQUIRRELVM v, const char* path, const Sqrat::Object& environment)
{
    if (!v || !path)
        return false;
    GX4::PackageFileReader reader;
    if (!reader.OpenFromPackage(path, GX4::GetPackageFileSystem())) {
        ReportCompileFileError(path, "no such file");
        return false;
    }
    const std::uint32_t size = reader.GetSize();
    // The file's bytes and one zero byte.
    std::vector<char> buffer(static_cast<std::size_t>(size) + 1, '\0');
    if (size > 0 && (!reader.Read(buffer.data(), size) || reader.LastCount() != size)) {
        ReportCompileFileError(path, "the file could not be read whole");
        return false;
    }
    // The loader of compiled scripts trusts its input: an archive member must be the bytes its
    // signed index was made for. (A loose file is hashed as it is, so it always matches.)
    if (GX4::HashBytes(buffer.data(), buffer.data() + size) != reader.GetContentHash()) {
        ReportCompileFileError(path, "the content does not match the archive index");
        return false;
    }

    Sqrat::OrLocalScript script(v);
    const bool isBytecode = size >= 2 && static_cast<unsigned char>(buffer[0]) == kBytecodeTag &&
                            static_cast<unsigned char>(buffer[1]) == kBytecodeTag;
    const bool loaded = isBytecode ? script.LoadBytecode(buffer.data(), size)
                                   : script.CompileString(buffer.data(), size, path);
    if (!loaded) {
        const std::string& place = script.LastErrorPlace();
        ReportCompileFileError(path, place.empty() ? script.LastError() : "compile error: " + place);
        return false;
    }
    if (!script.Run(environment)) {
        ReportCompileFileError(path, script.LastError(), script.LastErrorPlace());
        return false;
    }
    return true;
}

}  // namespace Orrery
