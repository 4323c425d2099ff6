/*
 * Writes the value on top of a script stack into a table slot by name.
 */
#include "zan/core/resource/ResourceBinding.h"

namespace Zan {

void StoreTopInTable(HSQUIRRELVM v, const Sqrat::Object& table, const char* name)
{
    sq_pushobject(v, table.GetObject());
    sq_pushstring(v, name, -1);
    // The original value now sits under the table and key; copy it to the top.
    sq_push(v, -3);
    if (SQ_FAILED(sq_newslot(v, -3, SQFalse)))
        sq_reseterror(v);
    sq_pop(v, 2);
}

}  // namespace Zan
