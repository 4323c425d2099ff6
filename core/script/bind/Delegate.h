#pragma once

#include "core/script/bind/Object.h"

namespace Sqrat {

// Makes delegate (a table, or null to remove it) the delegate of table: names table lacks are
// then looked up in delegate. False when table is no table of a living machine or delegate is
// neither a table nor null; nothing changes then.
bool SetDelegate(const Object& table, const Object& delegate);

}  // namespace Sqrat
