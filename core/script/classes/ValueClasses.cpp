/*
 * Registers every value class into table, each call replacing any earlier class of that name.
 */
#include "core/script/classes/ValueClasses.h"

namespace Orrery {

void RegisterValueClasses(Sqrat::Table& table)
{
    RegisterVector3Classes(table);
    RegisterMatrixClasses(table);
    RegisterRectClass(table);
    RegisterFileReaderClass(table);
}

}  // namespace Orrery
