/*
 * Keeps the process-wide map from class keys to binders and turns the u32 class ids in files back
 * into binders by hashing every key. It creates and loads objects record by record and counts how
 * deeply records nest on the current thread, so a file cannot nest them without limit.
 */
#include "zan/core/serial/BinderRegistry.h"

#include "zan/core/io/IFileIO.h"
#include "zan/core/serial/IPropertyBinder.h"
#include "zan/core/serial/ISerializable.h"
#include "zan/core/serial/ReadFault.h"

#include <string>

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
        // Each char is taken as signed and widened, so byte 0xE9 becomes 0xFFFFFFE9 before mixing.
        const auto value = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(c)));
        seed ^= value + 0x9E3779B9u + (seed << 6) + (seed >> 2);
    }
    return seed;
}

IPropertyBinder* const& FindBinderByClassId(std::uint32_t id)
{
    // A static null, so the returned reference stays valid after the call.
    static IPropertyBinder* const kNone = nullptr;
    // Linear scan in key order; legacy keys hash too, so an id made from a legacy key finds the
    // same binder.
    for (const auto& [key, binder] : GetBinderRegistry())
        if (HashClassKey(key) == id)
            return binder;
    return kNone;
}

namespace {

// The record depth of this thread's load: one more for each record being read inside another.
class RecordLevel {
public:
    RecordLevel() { ++Depth(); }
    ~RecordLevel() { --Depth(); }
    RecordLevel(const RecordLevel&) = delete;
    RecordLevel& operator=(const RecordLevel&) = delete;

    static int& Depth()
    {
        // Per thread, so concurrent loads on different threads keep separate depths.
        static thread_local int depth = 0;
        return depth;
    }
};

}  // namespace

ISerializable* LoadNewObject(IPropertyBinder* binder, IFileIO* stream, int version)
{
    if (binder == nullptr || stream == nullptr)
        return nullptr;
    // Counted before the check, so a top-level record is depth 1 and the 65th nested one is
    // refused; the destructor restores the depth on every return.
    const RecordLevel level;
    if (RecordLevel::Depth() > kMostRecordDepth) {
        NoteReadFault("records nested more than " + std::to_string(kMostRecordDepth) + " deep (a \"" +
                      binder->GetName() + "\" record at depth " + std::to_string(RecordLevel::Depth()) + ")");
        return nullptr;
    }
    ISerializable* object = nullptr;
    if (!binder->CreateSerializable(&object) || object == nullptr)
        return nullptr;
    if (!object->Load(stream, version)) {
        // A failed load disposes its object, so nothing is left behind.
        DisposeSerializable(object);
        return nullptr;
    }
    return object;
}

ISerializable* ReadSerializable(IFileIO* stream, int version)
{
    std::uint32_t id = 0;
    if (stream == nullptr || !stream->ReadNumber(id))
        return nullptr;
    // An unknown id gives a null binder, which LoadNewObject turns into a null result.
    return LoadNewObject(FindBinderByClassId(id), stream, version);
}

}  // namespace Zan
