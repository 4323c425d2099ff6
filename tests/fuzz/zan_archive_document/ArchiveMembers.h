#pragma once

#include "tools/gxpk/lib/ArchiveBuilder.h"

#include <vector>

namespace ZanArchiveFuzz {

// The members of the archive the zan_archive_document target tampers with, in data-area order:
// documents whose scripts are bytecode (inline in the document and its layer, named by filePath,
// an external script file) or text, with render targets and nested documents. Unscrambled, so a
// changed byte of the data area is a changed byte of a member.
std::vector<GX4::Tools::ArchiveMember> ArchiveMembers();

}  // namespace ZanArchiveFuzz
