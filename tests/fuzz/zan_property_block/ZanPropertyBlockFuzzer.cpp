#include "tests/zan/core/serial/TestClasses.h"
#include "zan/core/io/MemoryFileIO.h"
#include "zan/core/serial/BinderRegistry.h"

#include <cstdint>
#include <cstdlib>

// The first byte picks the path; the rest is a property block with its values (schema off or
// on) read into the all-types class, or a class id and record read through the registry.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    ZanTest::AllTypes::ClassBinder();
    ZanTest::Renamed::ClassBinder();
    ZanTest::Counted::ClassBinder();
    ZanTest::LayerKeyed::ClassBinder();
    Zan::MemoryFileIO stream(data + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
    case 1: {
        ZanTest::AllTypes object;
        auto& binder = ZanTest::AllTypes::ClassBinder();
        binder.ReadProperties(&stream, data[0] % 3 == 1);
        binder.Properties().ReadAll(&object, &stream);
        Zan::MemoryFileIO copy;
        if (!object.Save(&copy))
            std::abort();
        copy.Rewind();
        ZanTest::AllTypes again;
        // Whatever loaded saves and loads back the same, an empty text too (it is stored as one
        // NUL byte: a stored length of 0 would read nothing and keep the default).
        if (!again.Load(&copy, 1))
            std::abort();
        if (again.label != object.label || again.count != object.count)
            std::abort();
        break;
    }
    default:
        while (Zan::ISerializable* object = Zan::ReadSerializable(&stream, 1))
            object->Release();
        break;
    }
    return 0;
}
