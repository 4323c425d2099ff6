/*
 * Registers a script class named FileReader on table's machine and stores it in table under that
 * name. It binds SqFileReader's open, read and fgets methods. The path and delimiter methods go
 * through lambdas, which hand the method the C pointer of the script string received for that
 * call.
 */
#include "app/script/bind/Class.h"
#include "app/script/classes/SqFileReader.h"
#include "app/script/classes/ValueClasses.h"

#include <string>

namespace Orrery {

void RegisterFileReaderClass(Sqrat::Table& table)
{
    // A reader owns an open handle, so it cannot be cloned.
    Sqrat::Class<SqFileReader> reader(table.GetVM(), "FileReader");
    // The script name Open and the method Open match, but OpenFromPackage maps to
    // OpenFromPackagePath.
    reader.Func("Open", [](SqFileReader& self, const std::string& path) { return self.Open(path.c_str()); });
    reader.Func("OpenFromPackage",
                [](SqFileReader& self, const std::string& path) { return self.OpenFromPackagePath(path.c_str()); });
    reader.Func("ReadInt", &SqFileReader::ReadInt);
    reader.Func("ReadFloat", &SqFileReader::ReadFloat);
    reader.Func("ReadBool", &SqFileReader::ReadBool);
    reader.Func("ReadString", &SqFileReader::ReadString);
    reader.Func("fgets", [](SqFileReader& self, const std::string& delimiters) { return self.fgets(delimiters.c_str()); });
    table.Bind("FileReader", reader);
}

}  // namespace Orrery
