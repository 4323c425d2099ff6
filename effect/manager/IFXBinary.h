#pragma once

namespace Orrery {

// One loaded effect file, shared by every effect made from it: an opaque handle here.
class IFXBinary {
public:
    virtual ~IFXBinary() = default;
};

}  // namespace Orrery
