#pragma once

#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>

namespace Orrery {

// The dynamics world under a World2D. Actors add plain collision objects to it, never rigid
// bodies, constraints or kinematic objects, so a step only has to refresh the objects' bounds,
// pairs and contacts. The library's step would still build simulation islands and run the
// constraint solver over every contact to find that no pair needs a response: this world leaves
// both out while it holds nothing they could act on, and runs them as the library does once it
// holds a rigid body or a constraint. Game thread.
class QueryWorld final : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

    void solveConstraints(btContactSolverInfo& solverInfo) override;

    // Whether a step runs the islands and the solver.
    bool Simulates() const;

protected:
    void calculateSimulationIslands() override;
};

}  // namespace Orrery
