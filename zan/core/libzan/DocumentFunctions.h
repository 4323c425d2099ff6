#pragma once

// The libzan functions that load documents, hand them between environments and route menu
// events to the focused one. Game thread only (script calls).

#include <squirrel.h>

namespace Zan {

SQInteger LoadZan(HSQUIRRELVM v);
SQInteger ClearZan(HSQUIRRELVM v);
SQInteger CaptureZan(HSQUIRRELVM v);
SQInteger SetFocus(HSQUIRRELVM v);
SQInteger OnNextItem(HSQUIRRELVM v);
SQInteger OnPrevItem(HSQUIRRELVM v);
SQInteger OnOK(HSQUIRRELVM v);
SQInteger OnCancel(HSQUIRRELVM v);
SQInteger OnNextPage(HSQUIRRELVM v);
SQInteger OnPrevPage(HSQUIRRELVM v);
SQInteger EnableSuspend(HSQUIRRELVM v);

}  // namespace Zan
