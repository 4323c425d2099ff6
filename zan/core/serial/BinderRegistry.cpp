#include "zan/core/serial/BinderRegistry.h"

#include "zan/core/io/IFileIO.h"
#include "zan/core/serial/IPropertyBinder.h"
#include "zan/core/serial/ISerializable.h"

namespace Zan {

BinderRegistry& GetBinderRegistry()
{
    static BinderRegistry registry;
    return registry;
}

std::uint32_t HashClassKey(const std::string& key)
{
    std::uint32_t seed = 0;
    for (const char c : key) {
        const auto value = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(c)));
        seed ^= value + 0x9E3779B9u + (seed << 6) + (seed >> 2);
    }
    return seed;
}

IPropertyBinder* const& FindBinderByClassId(std::uint32_t id)
{
    static IPropertyBinder* const kNone = nullptr;
    for (const auto& [key, binder] : GetBinderRegistry())
        if (HashClassKey(key) == id)
            return binder;
    return kNone;
}

ISerializable* ReadSerializable(IFileIO* stream, int version)
{
    std::uint32_t id = 0;
    if (stream == nullptr || !stream->ReadNumber(id))
        return nullptr;
    IPropertyBinder* binder = FindBinderByClassId(id);
    ISerializable* object = nullptr;
    if (binder == nullptr || !binder->CreateSerializable(&object) || object == nullptr)
        return nullptr;
    if (!object->Load(stream, version)) {
        DisposeSerializable(object);
        return nullptr;
    }
    return object;
}

}  // namespace Zan
