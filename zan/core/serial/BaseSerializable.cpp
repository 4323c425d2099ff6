/*
 * Default type query: matches no type and clears the out pointer.
 */
#include "zan/core/serial/ISerializable.h"

namespace Zan {

bool BaseSerializable::QueryType(const std::type_info&, void** out)
{
    if (out != nullptr)
        *out = nullptr;
    return false;
}

}  // namespace Zan
