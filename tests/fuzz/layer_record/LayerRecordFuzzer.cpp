#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "zan/core/ZanCore.h"
#include "zan/core/io/MemoryFileIO.h"
#include "zan/core/serial/BinderRegistry.h"
#include "zan/core/serial/IPropertyBinder.h"
#include "zan/core/serial/ISerializable.h"
#include "zan/view/ZanView.h"

namespace {

// The records a layer file may hold: the layer itself (keys with their layouts, timelines, its
// script) and each layout alone.
constexpr const char* kClasses[] = {"Layer", "KeyFrame", "SpriteLayout", "ZanLayout", "ReservedLayout", "IFSMeshLayout"};

Zan::ISerializable* Make(const char* key)
{
    Zan::ISerializable* object = nullptr;
    Zan::IPropertyBinder* binder = Zan::FindBinderByClassId(Zan::HashClassKey(key));
    if (binder == nullptr || !binder->CreateSerializable(&object) || object == nullptr)
        std::abort();
    return object;
}

// Ends an object the way its owners do (layers give up their self handle).
void End(Zan::ISerializable* object) { object->Dispose(); }

}  // namespace

// The first byte picks the class, the rest is its record. Any bytes load or fail without a crash;
// what loads saves, loads again from those bytes and saves the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool registered = [] {
        Zan::RegisterCoreClasses();
        Zan::RegisterViewClasses();
        return true;
    }();
    (void)registered;
    if (size < 1)
        return 0;
    const char* key = kClasses[data[0] % (sizeof kClasses / sizeof kClasses[0])];
    Zan::MemoryFileIO in(data + 1, size - 1);
    Zan::ISerializable* object = Make(key);
    if (object->Load(&in, 1)) {
        Zan::MemoryFileIO saved;
        if (object->Save(&saved)) {
            saved.Rewind();
            Zan::ISerializable* again = Make(key);
            Zan::MemoryFileIO savedAgain;
            if (!again->Load(&saved, 1) || !again->Save(&savedAgain) || savedAgain.Bytes() != saved.Bytes())
                std::abort();
            End(again);
        }
    }
    End(object);
    return 0;
}
