#include "zan/core/serial/Record.h"

namespace Zan {

std::uint32_t ClassIdOf(BaseSerializable& object)
{
    IPropertyBinder* binder = object.GetClassId();
    return binder ? HashClassKey(binder->GetName()) : 0;
}

bool WriteU32(IFileIO* stream, std::uint32_t value)
{
    return stream->WriteNumber(value);
}

bool ReadU32(IFileIO* stream, std::uint32_t& value)
{
    return stream->ReadNumber(value);
}

bool WriteClassIdAndRecord(IFileIO* stream, BaseSerializable& object)
{
    return WriteU32(stream, ClassIdOf(object)) && object.Save(stream);
}

bool WriteOptionalMember(IFileIO* stream, BaseSerializable* member)
{
    const std::uint8_t present = member != nullptr ? 1 : 0;
    if (!stream->Write(&present, 1))
        return false;
    return member == nullptr || WriteClassIdAndRecord(stream, *member);
}

}  // namespace Zan
