/*
 * Exact test with no tolerance: every diagonal entry must be plus or minus one and every other
 * entry zero.
 */
#include "engine/actor/SweepMisses.h"

#include <cmath>

namespace Orrery {

bool IsAxisAligned(const btMatrix3x3& basis)
{
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            const btScalar value = basis[row][column];
            if (row == column ? std::fabs(value) != btScalar(1) : value != btScalar(0))
                return false;
        }
    return true;
}

}  // namespace Orrery
