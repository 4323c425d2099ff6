#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace GX4::Tools {

// The archive tool's commands; words are the command line after the program name:
//   build --key KEY --out OUT.pak DIR   every file under DIR under its path there, or nothing
//                                       and a line for each file that cannot be stored so
//   list --key KEY PAK                  path hash (8 hex digits), size, and the file name when
//                                       the directory lists hold it
//   cat --key KEY PAK PATH              the member's descrambled bytes
//   keygen --out KEY [--bits N]         a fresh key pair
// "--help" or "-h" anywhere prints the usage on out. An option the command does not take is
// wrong usage. Returns the exit status: 0 done, 1 failed (said on err), 2 wrong usage.
int RunGxpk(const std::vector<std::string>& words, std::ostream& out, std::ostream& err);

}  // namespace GX4::Tools
