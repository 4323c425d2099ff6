/*
 * Binds the script's CSV and table-file functions into a table. Each one converts its path
 * argument through PathArgument and calls the matching GX4 loader or saver with the target or
 * source object. Each answers false when the path is not accepted or the call fails. Loaders and
 * SaveTable also fill a refusal string, which turns a failure into a reported script error that
 * names the function and the file.
 */
#include "core/files/data/CsvSaver.h"
#include "core/files/data/CsvTableLoader.h"
#include "core/files/data/TableFile.h"
#include "core/script/PathArgument.h"
#include "core/script/ScriptErrorLog.h"
#include "app/script/functions/SystemFunctions.h"

#include <string>

namespace Orrery {

namespace {

// A file the reader refuses whole (not one that is missing) loads nothing: the script's developer
// learns why. Answers loaded.
bool ReportLoadRefusal(const char* where, const std::string& file, bool loaded, const std::string& refusal)
{
    // Both tests are needed: a load that succeeded never reports, and an empty refusal marks a
    // failure with nothing to tell. For example, loaded = false and refusal "bad row" for a.csv
    // report "\"a.csv\" not loaded: bad row".
    if (!loaded && !refusal.empty())
        ReportScriptError(where, "\"" + file + "\" not loaded: " + refusal);
    return loaded;
}

}  // namespace

void RegisterDataFunctions(Sqrat::Table& table)
{
    table.Func("CreateCSV", [](HSQUIRRELVM v, const Sqrat::Object& path, HSQOBJECT target) {
        const std::optional<std::string> file = PathArgument(path);
        std::string refusal;
        // The && short-circuits, so with no accepted path the loader is never called and file is
        // dereferenced only when it holds a value.
        const bool loaded = file && GX4::CreateCSV(v, file->c_str(), target, &refusal);
        // file is tested again so that ReportLoadRefusal only ever sees a real file name; without
        // one the answer is false and nothing is reported.
        return file && ReportLoadRefusal("CreateCSV", *file, loaded, refusal);
    });
    table.Func("LoadCSVtoArray", [](HSQUIRRELVM v, const Sqrat::Object& path, HSQOBJECT target) {
        const std::optional<std::string> file = PathArgument(path);
        std::string refusal;
        const bool loaded = file && GX4::LoadCSVtoArray(v, file->c_str(), target, &refusal);
        return file && ReportLoadRefusal("LoadCSVtoArray", *file, loaded, refusal);
    });
    table.Func("LoadCSVtoTable", [](HSQUIRRELVM v, const Sqrat::Object& path, HSQOBJECT target) {
        const std::optional<std::string> file = PathArgument(path);
        std::string refusal;
        const bool loaded = file && GX4::LoadCSVtoTable(v, file->c_str(), target, &refusal);
        return file && ReportLoadRefusal("LoadCSVtoTable", *file, loaded, refusal);
    });
    table.Func("SaveCSV", [](HSQUIRRELVM v, const Sqrat::Object& path, HSQOBJECT data, HSQOBJECT header) {
        const std::optional<std::string> file = PathArgument(path);
        // SaveCSV fills no refusal string, so its failures are only answered as false, never
        // reported.
        return file && GX4::SaveCSV(v, file->c_str(), data, header);
    });
    table.Func("LoadTable", [](HSQUIRRELVM v, const Sqrat::Object& path, HSQOBJECT target) {
        const std::optional<std::string> file = PathArgument(path);
        std::string refusal;
        // The same pattern as the CSV loaders, with the load call written inline as the loaded
        // argument.
        return file && ReportLoadRefusal("LoadTable", *file, GX4::LoadTable(v, file->c_str(), target, &refusal), refusal);
    });
    table.Func("LoadTableEx", [](HSQUIRRELVM v, const Sqrat::Object& path, HSQOBJECT target, bool fromPackage) {
        const std::optional<std::string> file = PathArgument(path);
        std::string refusal;
        return file && ReportLoadRefusal("LoadTableEx", *file,
                                         GX4::LoadTableEx(v, file->c_str(), target, fromPackage, &refusal), refusal);
    });
    table.Func("SaveTable", [](HSQUIRRELVM v, const Sqrat::Object& path, HSQOBJECT source) {
        const std::optional<std::string> file = PathArgument(path);
        std::string refusal;
        if (file && !GX4::SaveTable(v, file->c_str(), source, &refusal)) {
            // A value that would not come back as it is: the old file stays, and the script's
            // developer learns which entry it was.
            if (!refusal.empty())
                ReportScriptError("SaveTable", "\"" + *file + "\" not saved: " + refusal);
            return false;
        }
        // Reached after a successful save or with no accepted path; true only in the first case.
        return file.has_value();
    });
}

}  // namespace Orrery
