#include "zan/core/ZanCore.h"

namespace Zan {

// The library's classes in the order of their registration; each entry makes the class's binder.
void RegisterCoreClasses()
{
}

}  // namespace Zan
