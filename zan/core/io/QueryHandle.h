#pragma once

#include <typeinfo>

namespace Zan {

// The QueryHandle of every IFileIO: the inner handle object's address when type is its dynamic
// type; otherwise false with *out untouched.
template <class Handle>
bool QueryInnerHandle(Handle& inner, const std::type_info& type, void** out)
{
    if (out == nullptr || type != typeid(inner))
        return false;
    *out = &inner;
    return true;
}

}  // namespace Zan
