#include "zan/core/serial/Record.h"

#include <algorithm>
#include <utility>

namespace Zan {

std::uint32_t ClassIdOf(BaseSerializable& object)
{
    IPropertyBinder* binder = object.GetClassId();
    return binder ? HashClassKey(binder->GetName()) : 0;
}

namespace {

std::string& CountFault()
{
    static thread_local std::string fault;
    return fault;
}

}  // namespace

bool CountFits(IFileIO* stream, std::uint32_t count, std::uint32_t leastBytes, const char* what)
{
    const std::int64_t size = stream->GetSize();
    const std::int64_t left = size < 0 ? -1 : std::max<std::int64_t>(size - stream->Tell(), 0);
    const std::string claimed = std::string(what) + " count " + std::to_string(count);
    if (left < 0 && count > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
        CountFault() = claimed + " claims more than a document holds";
        return false;
    }
    if (count > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()) ||
        (left >= 0 && static_cast<std::int64_t>(count) * leastBytes > left)) {
        CountFault() = claimed + " claims more than the " + std::to_string(left) + " bytes after it hold";
        return false;
    }
    return true;
}

std::string TakeCountFault()
{
    return std::exchange(CountFault(), std::string());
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
