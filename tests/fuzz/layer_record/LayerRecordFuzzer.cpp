#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "zan/core/io/MemoryFileIO.h"
#include "zan/core/serial/BinderRegistry.h"
#include "zan/view/ReservedLayout.h"

// Layout records through their binders: any bytes load or fail without a crash, and what loads
// saves again and reloads to the same name. (Layers and the other layouts join as they are built.)
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Zan::ReservedLayout::ClassBinder();
    Zan::MemoryFileIO in(data, size);
    Zan::ISerializable* object = nullptr;
    Zan::IPropertyBinder* binder = Zan::FindBinderByClassId(Zan::HashClassKey("ReservedLayout"));
    if (binder == nullptr || !binder->CreateSerializable(&object) || object == nullptr)
        std::abort();
    if (object->Load(&in, 1)) {
        auto* layout = static_cast<Zan::ReservedLayout*>(object);
        Zan::MemoryFileIO out;
        if (!layout->Save(&out))
            std::abort();
        out.Rewind();
        Zan::ReservedLayout again;
        if (!again.Load(&out, 1) || again.st_layout_name != layout->st_layout_name)
            std::abort();
    }
    object->Release();
    return 0;
}
