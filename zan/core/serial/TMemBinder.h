#pragma once

#include "zan/core/io/IFileIO.h"
#include "zan/core/serial/IBinderIO.h"
#include "zan/core/serial/PropertyBlock.h"
#include "zan/core/serial/ValueAccessor.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace Zan {

// The property table of class T: its persistent members sorted by name (strcmp order, the order
// of block entries and of values on disk), and the read plan the last block read left.
template <class T>
class TMemBinder : public IBinderIO {
public:
    using Property = ValueAccessor<T>;

    template <class V>
    void AddProperty(const char* name, typename PropertyType<V>::Stored T::*member)
    {
        properties_.push_back(std::make_shared<TMemValue<T, V>>(name, member));
        std::stable_sort(properties_.begin(), properties_.end(),
                         [](const auto& a, const auto& b) { return std::strcmp(a->Name().c_str(), b->Name().c_str()) < 0; });
    }

    void Clear()
    {
        properties_.clear();
        plan_.clear();
    }

    void Write(IFileIO* stream, bool schema) override;
    // Reads a block and makes the read plan for the values that follow it.
    void Read(IFileIO* stream, bool schema) override;
    // Every property's value in table order; the AND of the results.
    bool WriteAll(T* object, IFileIO* stream);
    // Runs the read plan (every property in table order when it is empty); the AND of the
    // results, every step run.
    bool ReadAll(T* object, IFileIO* stream);

    const std::vector<std::shared_ptr<Property>>& Properties() const { return properties_; }
    Property* Find(const char* name) const
    {
        for (const auto& property : properties_)
            if (property->Name() == name)
                return property.get();
        return nullptr;
    }

private:
    // A read of a property's value, or (property null) a skip of a stored value.
    struct Step {
        Property* property = nullptr;
        StoredProperty skipped;
    };

    std::vector<std::shared_ptr<Property>> properties_;
    std::vector<Step> plan_;
};

template <class T>
void TMemBinder<T>::Write(IFileIO* stream, bool schema)
{
    auto u32 = [stream](std::uint32_t value) { stream->Write(&value, sizeof value); };
    u32(static_cast<std::uint32_t>(properties_.size()));
    for (const auto& property : properties_) {
        const auto length = static_cast<std::uint32_t>(property->Name().size());
        if (stream->Write(&length, sizeof length) && length > 0)
            stream->Write(property->Name().data(), static_cast<int>(length));
        u32(property->LegacyCode());
    }
    if (!schema)
        return;
    u32(1);
    for (const auto& property : properties_) {
        u32(property->GetTypeId());
        u32(property->Size());
        u32(property->MemberOffset());
    }
}

template <class T>
void TMemBinder<T>::Read(IFileIO* stream, bool schema)
{
    plan_.clear();
    StoredBlock block = ReadPropertyBlock(stream, schema);
    for (StoredProperty& entry : block.entries) {
        Property* found = nullptr;
        for (const auto& property : properties_) {
            if (property->Matches(entry.name)) {
                found = property.get();
                break;
            }
        }
        bool fits = found != nullptr;
        if (fits && block.schemaVersion == 0)
            fits = entry.legacyCode == found->LegacyCode();
        else if (fits && block.schemaVersion > 0)
            fits = entry.typeId == found->GetTypeId() && entry.size == found->Size();
        Step step;
        if (fits)
            step.property = found;
        else
            step.skipped = std::move(entry);
        plan_.push_back(std::move(step));
    }
}

template <class T>
bool TMemBinder<T>::WriteAll(T* object, IFileIO* stream)
{
    bool all = true;
    for (const auto& property : properties_)
        all = property->Write(object, stream) && all;
    return all;
}

template <class T>
bool TMemBinder<T>::ReadAll(T* object, IFileIO* stream)
{
    bool all = true;
    if (plan_.empty()) {
        for (const auto& property : properties_)
            all = property->Read(object, stream) && all;
        return all;
    }
    for (const Step& step : plan_)
        all = (step.property ? step.property->Read(object, stream) : SkipStoredValue(stream, step.skipped)) && all;
    return all;
}

}  // namespace Zan
