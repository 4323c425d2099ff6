#pragma once

namespace Host {

// The address of the next definition of a symbol after the calling program's own (the shared
// library's that the program's definition stands in front of); null when there is none.
void* FindNextDefinition(const char* symbol);

}  // namespace Host
