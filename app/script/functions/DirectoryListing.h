#pragma once

#include "core/files/FileNamePattern.h"

#include <squirrel.h>

#include <string>

namespace Orrery {

// Pushes the array EnumFile answers for directory: one table per entry, in name order, with
// `name`, `path` (the directory as given, a separator and the name), `is_directory` and
// `child` (the directory listed the same way, or null for a file). Files are listed only when
// there is no filter or the filter matches their whole path; directories always are. A
// directory that is missing, unreadable or not a directory gives an empty array. Each folder on
// disk is listed once per walk: reached again through a link, it has an empty child array.
// filter may be null. A match the filter gives up on throws its PatternError; nothing is pushed
// then.
void PushDirectoryListing(HSQUIRRELVM v, const std::string& directory, const GX4::FileNamePattern* filter);

}  // namespace Orrery
