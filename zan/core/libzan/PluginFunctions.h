#pragma once

// The libzan functions that load and drop script plugins. Game thread only (script calls).
// Errors are thrown as Sqrat::Exception, which the binding raises into the calling script.

#include "core/script/bind/Sqrat.h"
#include "zan/core/libzan/ScriptArguments.h"

#include <squirrel.h>

namespace Zan {

Sqrat::Table LoadPlugin(HSQUIRRELVM v, const LoosePath& path);
void ClearPlugin(HSQUIRRELVM v);

}  // namespace Zan
