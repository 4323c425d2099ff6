/*
 * Registers the FileReader class: path opens, typed reads and line reading become methods on the
 * SqFileReader instance, and the class is stored in table under FileReader.
 */
#include "core/script/PathArgument.h"
#include "core/script/bind/Class.h"
#include "core/script/classes/SqFileReader.h"
#include "core/script/classes/ValueClasses.h"

#include <string>

namespace Orrery {

void RegisterFileReaderClass(Sqrat::Table& table)
{
    // A reader owns an open handle, so it cannot be cloned.
    Sqrat::Class<SqFileReader> reader(table.GetVM(), "FileReader");
    reader.Func("Open", [](SqFileReader& self, const Sqrat::Object& path) {
        // When PathArgument yields no string, Open answers false without calling into the reader.
        const std::optional<std::string> file = PathArgument(path);
        return file && self.Open(file->c_str());
    });
    reader.Func("OpenFromPackage", [](SqFileReader& self, const Sqrat::Object& path) {
        const std::optional<std::string> file = PathArgument(path);
        return file && self.OpenFromPackagePath(file->c_str());
    });
    reader.Func("ReadInt", &SqFileReader::ReadInt);
    reader.Func("ReadFloat", &SqFileReader::ReadFloat);
    reader.Func("ReadBool", &SqFileReader::ReadBool);
    reader.Func("ReadString", &SqFileReader::ReadString);
    reader.Func("fgets", [](SqFileReader& self, const std::string& delimiters) { return self.fgets(delimiters.c_str()); });
    table.Bind("FileReader", reader);
}

}  // namespace Orrery
