#pragma once

// What the subroutines of a pixel shader write and may read, worked out before its statements are
// checked in order, so that the read-before-write rule holds in the main function and in each
// subroutine: a call counts as writing what its subroutine (and the ones that calls) writes, and a
// subroutine may read what is written before any call of it. A subroutine nothing calls may read
// what any instruction of the shader writes.
//
// Threads: pure functions, any thread.

#include <bitset>
#include <map>
#include <vector>

#include "host/d3d9/PixelShaderSyntax.h"
#include "host/d3d9/PixelShaderVersions.h"

namespace Host::PixelShaderSubroutines {

// Component c of rN is bit 4N + c.
using Components = std::bitset<128>;

struct Plan {
    std::map<int, Components> entry;   // per label: what may be read as the subroutine starts
    std::map<int, Components> writes;  // per label: what a call of it writes
};

// The plan of the statements after the version line. Statements the translator refuses are
// passed over: the plan only ever makes the rule looser than the statements warrant when the
// shader is refused anyway (a recursive call).
Plan MakePlan(const std::vector<PixelShaderSyntax::Statement>& statements,
              const PixelShaderVersions::Version& version);

}  // namespace Host::PixelShaderSubroutines
