#pragma once

#include <string>

namespace Zan {

// Why the last refused read on this thread was refused (a count, a nesting), for the load that
// started it to report once the refusal has unwound. Each thread has its own note.
void NoteReadFault(std::string fault);
// The note ("" when none); the note is cleared.
std::string TakeReadFault();

}  // namespace Zan
