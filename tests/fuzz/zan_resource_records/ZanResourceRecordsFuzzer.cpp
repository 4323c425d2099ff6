#include "zan/core/io/MemoryFileIO.h"
#include "zan/core/resource/BitmapFontResource.h"
#include "zan/core/resource/IFSMeshResource.h"
#include "zan/core/resource/IFSResourceInfo.h"
#include "zan/core/resource/ImageResource.h"
#include "zan/core/resource/RenderTarget.h"
#include "zan/core/resource/TextureResourceInfo.h"
#include "zan/core/serial/BinderRegistry.h"
#include "zan/core/serial/Record.h"

#include <cstdint>
#include <cstdlib>

// A class id and record of a resource or descriptor, read through the registry; what loads is
// saved, loaded again and must save the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    // Making each binder registers its class.
    static const std::uint32_t kClassIds[] = {
        Zan::ImageResource::ClassBinder().ClassId(),       Zan::RenderTarget::ClassBinder().ClassId(),
        Zan::BitmapFontResource::ClassBinder().ClassId(),  Zan::IFSMeshResource::ClassBinder().ClassId(),
        Zan::TextureResourceInfo::ClassBinder().ClassId(), Zan::IFSResourceInfo::ClassBinder().ClassId(),
    };
    // The first byte picks the class; the record follows.
    Zan::MemoryFileIO input;
    const std::uint32_t id = kClassIds[data[0] % 6];
    input.Write(&id, sizeof id);
    if (size > 1)
        input.Write(data + 1, static_cast<int>(size - 1));
    input.Rewind();
    Zan::ISerializable* object = Zan::ReadSerializable(&input, 1);
    if (object == nullptr)
        return 0;
    auto* serializable = dynamic_cast<Zan::BaseSerializable*>(object);
    Zan::MemoryFileIO saved;
    if (!serializable || !Zan::WriteClassIdAndRecord(&saved, *serializable))
        std::abort();
    Zan::DisposeSerializable(object);
    saved.Rewind();
    Zan::ISerializable* again = Zan::ReadSerializable(&saved, 1);
    if (again == nullptr)
        std::abort();
    Zan::MemoryFileIO savedAgain;
    if (!Zan::WriteClassIdAndRecord(&savedAgain, *dynamic_cast<Zan::BaseSerializable*>(again)))
        std::abort();
    Zan::DisposeSerializable(again);
    if (savedAgain.Bytes() != saved.Bytes())
        std::abort();
    return 0;
}
