#include "app/files/data/CsvSaver.h"
#include "app/files/data/CsvTableLoader.h"
#include "app/files/data/TableFile.h"
#include "app/script/functions/SystemFunctions.h"

#include <string>

namespace Orrery {

void RegisterDataFunctions(Sqrat::Table& table)
{
    table.Func("CreateCSV", [](HSQUIRRELVM v, const std::string& path, HSQOBJECT target) {
        return GX4::CreateCSV(v, path.c_str(), target);
    });
    table.Func("LoadCSVtoArray", [](HSQUIRRELVM v, const std::string& path, HSQOBJECT target) {
        return GX4::LoadCSVtoArray(v, path.c_str(), target);
    });
    table.Func("LoadCSVtoTable", [](HSQUIRRELVM v, const std::string& path, HSQOBJECT target) {
        return GX4::LoadCSVtoTable(v, path.c_str(), target);
    });
    table.Func("SaveCSV", [](HSQUIRRELVM v, const std::string& path, HSQOBJECT data, HSQOBJECT header) {
        return GX4::SaveCSV(v, path.c_str(), data, header);
    });
    table.Func("LoadTable", [](HSQUIRRELVM v, const std::string& path, HSQOBJECT target) {
        return GX4::LoadTable(v, path.c_str(), target);
    });
    table.Func("LoadTableEx", [](HSQUIRRELVM v, const std::string& path, HSQOBJECT target, bool fromPackage) {
        return GX4::LoadTableEx(v, path.c_str(), target, fromPackage);
    });
    table.Func("SaveTable", [](HSQUIRRELVM v, const std::string& path, HSQOBJECT source) {
        return GX4::SaveTable(v, path.c_str(), source);
    });
}

}  // namespace Orrery
