#pragma once

#include "zan/core/io/IFileIO.h"
#include "zan/core/io/MemoryFileIO.h"
#include "zan/core/serial/IBinderIO.h"
#include "zan/core/serial/PropertyBlock.h"
#include "zan/core/serial/ValueAccessor.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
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
        matchCache_.clear();
        planBlock_.clear();
        firstPattern_ = properties_.size();
        for (std::size_t i = 0; i < properties_.size(); ++i)
            if (properties_[i]->IsPattern()) {
                firstPattern_ = i;
                break;
            }
    }

    void Clear()
    {
        properties_.clear();
        plan_.clear();
        readsEveryProperty_ = true;
        matchCache_.clear();
        planBlock_.clear();
        firstPattern_ = 0;
    }

    void Write(IFileIO* stream, bool schema) override;
    // Reads a block and makes the read plan for the values that follow it (ReadBlock, its
    // refusal left to the next tested read).
    void Read(IFileIO* stream, bool schema) override;
    // Reads a block and makes the read plan; false when the block's count claims more entries
    // than the bytes after it hold (noted by ReadPropertyBlock), the plan then reading every
    // property as after a block of no entries.
    bool ReadBlock(IFileIO* stream, bool schema);
    // Every property's value in table order; the AND of the results.
    bool WriteAll(T* object, IFileIO* stream);
    // Runs the read plan (every property in table order when no block or a block of no entries
    // made it); the AND of the results, every step run.
    bool ReadAll(T* object, IFileIO* stream);
    // A whole record (flag, block when flagged, values) straight from a memory stream's bytes,
    // the stream moved past it. False when the bytes run short before its end: the caller puts
    // the stream back and reads the record through the stream, which repeats the same writes
    // and then meets the short data by the stream's rules.
    bool ReadRecordInMemory(MemoryFileIO& memory, T* object);

    const std::vector<std::shared_ptr<Property>>& Properties() const { return properties_; }
    // Value reads and skips run so far by ReadAll and ReadRecordInMemory: the work records of
    // this class have cost, which tests hold against the bytes they read.
    std::uint64_t StepsWalked() const { return stepsWalked_; }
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
        std::uint32_t legacyCode = 0;
        std::uint32_t size = 0;
    };

    Property* Match(const std::string& storedName, std::size_t position) const;
    void MakePlan();

    std::vector<std::shared_ptr<Property>> properties_;
    // Only the steps that take bytes: a skip of a value of no bytes is left out, so a record
    // that keeps the plan (property flag 0) walks no more steps than it has bytes.
    std::vector<Step> plan_;
    // No block read yet, or the last one had no entries: every property is read in table order.
    bool readsEveryProperty_ = true;
    std::uint64_t stepsWalked_ = 0;
    // Reused by every Read, so reading a block allocates nothing once the class has been read.
    StoredBlock block_;
    // The stored bytes (count to last entry) of the block that made plan_, when it was read
    // whole without schema; empty otherwise. A record whose block has the same bytes keeps
    // the plan: the plan depends only on those bytes and the property table.
    std::vector<std::uint8_t> planBlock_;
    // The index of the first property whose name is a pattern (the size when none is).
    std::size_t firstPattern_ = 0;
    // Stored names already resolved; bounded, since names come from files.
    static constexpr std::size_t kMatchCacheEntries = 256;
    mutable std::unordered_map<std::string, Property*> matchCache_;
};

template <class T>
void TMemBinder<T>::Write(IFileIO* stream, bool schema)
{
    auto u32 = [stream](std::uint32_t value) { stream->WriteNumber(value); };
    u32(static_cast<std::uint32_t>(properties_.size()));
    for (const auto& property : properties_) {
        const auto length = static_cast<std::uint32_t>(property->Name().size());
        if (stream->WriteNumber(length) && length > 0)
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
typename TMemBinder<T>::Property* TMemBinder<T>::Match(const std::string& storedName, std::size_t position) const
{
    // Blocks written by this class hold its properties in table order: the entry at a position is
    // usually the property at the same position. A hit there is the first property that equals
    // or matches when no pattern property stands before it (names in the table are distinct).
    if (position <= firstPattern_ && position < properties_.size() && properties_[position]->Name() == storedName)
        return properties_[position].get();
    // The answer depends only on the name, so names seen before skip the patterns.
    if (auto cached = matchCache_.find(storedName); cached != matchCache_.end())
        return cached->second;
    Property* found = nullptr;
    for (const auto& property : properties_)
        if (property->Matches(storedName)) {
            found = property.get();
            break;
        }
    if (matchCache_.size() < kMatchCacheEntries)
        matchCache_.emplace(storedName, found);
    return found;
}

template <class T>
void TMemBinder<T>::Read(IFileIO* stream, bool schema)
{
    ReadBlock(stream, schema);
}

template <class T>
bool TMemBinder<T>::ReadBlock(IFileIO* stream, bool schema)
{
    planBlock_.clear();
    const bool whole = ReadPropertyBlock(stream, schema, block_);
    MakePlan();
    return whole;
}

template <class T>
void TMemBinder<T>::MakePlan()
{
    plan_.clear();
    readsEveryProperty_ = block_.used == 0;
    for (std::size_t i = 0; i < block_.used; ++i) {
        const StoredProperty& entry = block_.entries[i];
        Property* found = Match(entry.name, i);
        bool fits = found != nullptr;
        if (fits && block_.schemaVersion == 0)
            fits = entry.legacyCode == found->LegacyCode();
        else if (fits && block_.schemaVersion > 0)
            fits = entry.typeId == found->GetTypeId() && entry.size == found->Size();
        if (fits)
            plan_.push_back(Step{found, 0, 0});
        else if (entry.legacyCode == kStringLegacyCode || entry.size > 0)
            plan_.push_back(Step{nullptr, entry.legacyCode, entry.size});
    }
}

template <class T>
bool TMemBinder<T>::ReadRecordInMemory(MemoryFileIO& memory, T* object)
{
    const std::vector<std::uint8_t>& bytes = memory.Bytes();
    GX4::ByteCursor in(bytes.data(), bytes.size());
    if (!in.Seek(memory.Position()))
        return false;
    std::uint8_t flag = 0;
    if (!TakeNumber(in, flag))
        return false;
    if (flag != 0) {
        if (!planBlock_.empty() && in.Remaining() >= planBlock_.size() &&
            std::memcmp(in.Data() + in.Position(), planBlock_.data(), planBlock_.size()) == 0) {
            in.Skip(planBlock_.size());
        } else {
            // Another block: read it by the stream's rules. A memory stream stops short only at
            // the end of its bytes, so a block that ends before them was read whole.
            const std::size_t start = in.Position();
            memory.Seek(static_cast<std::int32_t>(start), 0);
            if (!ReadBlock(&memory, false))
                return false;
            const std::size_t end = memory.Position();
            if (end >= bytes.size())
                return false;
            planBlock_.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                              bytes.begin() + static_cast<std::ptrdiff_t>(end));
            in = GX4::ByteCursor(bytes.data(), bytes.size());
            in.Seek(end);
        }
    }
    if (readsEveryProperty_) {
        for (const auto& property : properties_) {
            ++stepsWalked_;
            if (!property->ReadFrom(object, in))
                return false;
        }
    } else {
        for (const Step& step : plan_) {
            ++stepsWalked_;
            const bool taken = step.property ? step.property->ReadFrom(object, in)
                               : step.legacyCode == kStringLegacyCode ? in.SkipString()
                                                                      : in.Skip(step.size);
            if (!taken)
                return false;
        }
    }
    memory.Seek(static_cast<std::int32_t>(in.Position()), 0);
    return true;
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
    if (readsEveryProperty_) {
        stepsWalked_ += properties_.size();
        for (const auto& property : properties_)
            all = property->Read(object, stream) && all;
        return all;
    }
    stepsWalked_ += plan_.size();
    for (const Step& step : plan_)
        all = (step.property ? step.property->Read(object, stream) : SkipStoredValue(stream, step.legacyCode, step.size)) && all;
    return all;
}

}  // namespace Zan
