/*
 * Pushes the list once and, for each mode of the requested width, builds a [width, height] array
 * and appends it to the list.
 */
#include "app/script/functions/root/ResolutionList.h"

void AppendModesOfWidth(HSQUIRRELVM v, const HSQOBJECT& list, std::int32_t width,
                        const std::vector<Host::DisplayMode>& modes)
{
    const SQInteger top = sq_gettop(v);
    sq_pushobject(v, list);
    for (const Host::DisplayMode& mode : modes) {
        if (static_cast<std::int64_t>(mode.width) != width)
            continue;
        sq_newarray(v, 0);
        sq_pushinteger(v, static_cast<SQInteger>(mode.width));
        sq_arrayappend(v, -2);
        sq_pushinteger(v, static_cast<SQInteger>(mode.height));
        sq_arrayappend(v, -2);
        // Both integers are in, so -2 is now the list: this pops the pair into it.
        sq_arrayappend(v, -2);
    }
    sq_settop(v, top);
}
