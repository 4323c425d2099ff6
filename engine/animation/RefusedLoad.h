#pragma once

#include "core/script/bind/Object.h"
#include "core/system/Object.h"

namespace Orrery {

// A background load of a name no file has (PathArgument.h): nothing is read or changed, and
// the callback hears false from the worker, as for a file that does not load. Game thread.
void RefuseBackgroundLoad(const Object& set, const Sqrat::Object& callback);

}  // namespace Orrery
