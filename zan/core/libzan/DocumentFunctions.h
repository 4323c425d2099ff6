#pragma once

// The libzan functions that load documents, hand them between environments and route menu
// events to the focused one. Game thread only (script calls). Errors are thrown as
// Sqrat::Exception, which the binding raises into the calling script.

#include "core/script/bind/Sqrat.h"
#include "zan/core/libzan/ScriptArguments.h"

#include <squirrel.h>

namespace Zan {

Sqrat::Object LoadZan(HSQUIRRELVM v, const LoosePath& path, LooseFlag<false> deferred);
void ClearZan(HSQUIRRELVM v);
void CaptureZan(HSQUIRRELVM v, const Sqrat::Object& table);
void SetFocus(HSQUIRRELVM v, const Sqrat::Object& table);
void OnNextItem(HSQUIRRELVM v);
void OnPrevItem(HSQUIRRELVM v);
void OnOK(HSQUIRRELVM v);
void OnCancel(HSQUIRRELVM v);
void OnNextPage(HSQUIRRELVM v);
void OnPrevPage(HSQUIRRELVM v);
void EnableSuspend(const Sqrat::Object& enable);

}  // namespace Zan
