#pragma once

#include "support/script/ScriptMachine.h"
#include "zan/core/libzan/ScriptAPI.h"

namespace Zan::Testing {

// A machine with a root host bound to its "libzan" table; the host is cleared before the
// machine closes, as shutdown does.
class HostMachine : public ::Testing::BindingMachine {
public:
    HostMachine() { host_.InitializeByName(Vm(), "libzan"); }
    ~HostMachine()
    {
        host_.Clear();
        Close();
        host_.Finalize();
    }
    Zan::ScriptAPI& Host() { return host_; }

private:
    Zan::ScriptAPI host_;
};

}  // namespace Zan::Testing
