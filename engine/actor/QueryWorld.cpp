#include "engine/actor/QueryWorld.h"

namespace Orrery {

bool QueryWorld::Simulates() const
{
    // The library lists every rigid body that can move; static ones take part in neither step.
    return m_nonStaticRigidBodies.size() > 0 || m_constraints.size() > 0;
}

void QueryWorld::calculateSimulationIslands()
{
    if (Simulates())
        btDiscreteDynamicsWorld::calculateSimulationIslands();
}

void QueryWorld::solveConstraints(btContactSolverInfo& solverInfo)
{
    if (Simulates())
        btDiscreteDynamicsWorld::solveConstraints(solverInfo);
}

}  // namespace Orrery
