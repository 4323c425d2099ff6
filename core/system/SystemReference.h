#pragma once

#include <memory>

namespace Orrery {

class ISystem;

// The global system reference (one system a run). It lives below the layers that draw through
// the system (layouts, engine objects) so that they need not know the concrete System, which
// sits on top of them. Any thread may call; the reference is swapped under a lock and the old
// one released outside it.
class SystemReference {
public:
    // Replaces the reference; an empty pointer clears it.
    static void Set(std::shared_ptr<ISystem> system);
    static std::shared_ptr<ISystem> Get();
};

}  // namespace Orrery
