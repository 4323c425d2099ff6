#pragma once

#include "zan/core/io/IFileIO.h"
#include "zan/core/serial/StoredValues.h"
#include "zan/core/serial/PropertyTypes.h"

#include <boost/lexical_cast.hpp>

#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <regex>
#include <string>

namespace Zan {

// One persistent member of class T.
template <class T>
class ValueAccessor {
public:
    explicit ValueAccessor(const char* name);
    virtual ~ValueAccessor() = default;

    virtual std::uint32_t GetTypeId() = 0;
    virtual bool GetValue(T* object, const char* name, void* out) = 0;
    virtual bool SetValue(T* object, const char* name, void* in) = 0;
    virtual bool Read(T* object, IFileIO* stream) = 0;
    virtual bool Write(T* object, IFileIO* stream) = 0;
    // The value straight from bytes in memory; false (nothing taken) when not all of it is there.
    virtual bool ReadFrom(T* object, GX4::ByteCursor& in) = 0;
    virtual bool ToString(T* object, const char* name, std::string& out) = 0;
    virtual bool FromString(T* object, const char* name, const std::string& text) = 0;

    virtual std::uint32_t Size() const = 0;
    virtual std::uint32_t LegacyCode() const = 0;
    virtual std::uint32_t MemberOffset() const = 0;

    const std::string& Name() const { return name_; }
    // Whether a stored name belongs to this property: the same bytes, or, for a name with
    // pattern characters ("roll.x"), a whole match of the name as an ECMAScript pattern.
    bool Matches(const std::string& storedName) const;
    bool IsPattern() const { return pattern_.has_value(); }

private:
    std::string name_;
    // Built once, only for names that are patterns.
    std::optional<std::regex> pattern_;
};

template <class T>
ValueAccessor<T>::ValueAccessor(const char* name) : name_(name)
{
    if (name_.find_first_of(".^$|()[]{}*+?\\") == std::string::npos)
        return;
    std::string anchored = name_;
    if (anchored.empty() || anchored.front() != '^')
        anchored.insert(anchored.begin(), '^');
    if (anchored.back() != '$')
        anchored.push_back('$');
    try {
        pattern_.emplace(anchored, std::regex::ECMAScript);
    } catch (const std::regex_error&) {
        pattern_.reset();
    }
}

template <class T>
bool ValueAccessor<T>::Matches(const std::string& storedName) const
{
    if (storedName == name_)
        return true;
    return pattern_ && std::regex_search(storedName, *pattern_);
}

// The property of member `member` of T, of property type V.
template <class T, class V>
class TMemValue final : public ValueAccessor<T> {
public:
    using Stored = typename PropertyType<V>::Stored;

    TMemValue(const char* name, Stored T::*member) : ValueAccessor<T>(name), member_(member) {}

    std::uint32_t GetTypeId() override
    {
        static const std::uint32_t id = HashTypeName(PropertyType<V>::kName);
        return id;
    }

    bool GetValue(T* object, const char*, void* out) override
    {
        if (out == nullptr)
            return false;
        *static_cast<Stored*>(out) = object->*member_;
        return true;
    }

    bool SetValue(T* object, const char*, void* in) override
    {
        if (in == nullptr)
            return false;
        object->*member_ = *static_cast<const Stored*>(in);
        return true;
    }

    bool Read(T* object, IFileIO* stream) override
    {
        if constexpr (std::is_same_v<Stored, std::string>) {
            return stream->ReadString(object->*member_);
        } else if constexpr (std::is_same_v<Stored, bool>) {
            // One stored byte; any non-zero value is true.
            std::uint8_t byte = 0;
            if (!stream->Read(&byte, 1))
                return false;
            object->*member_ = byte != 0;
            return true;
        } else {
            return stream->ReadNumber(object->*member_);
        }
    }

    bool ReadFrom(T* object, GX4::ByteCursor& in) override
    {
        if constexpr (std::is_same_v<Stored, std::string>)
            return TakeString(in, object->*member_);
        else if constexpr (std::is_same_v<Stored, bool>)
            return TakeBool(in, object->*member_);
        else
            return TakeNumber(in, object->*member_);
    }

    bool Write(T* object, IFileIO* stream) override
    {
        if constexpr (std::is_same_v<Stored, std::string>) {
            const std::string& text = object->*member_;
            // A zero length reads back as the member's default (a stream's read of no bytes
            // fails), so an empty text is stored as one NUL byte, which reads back as empty.
            if (text.empty()) {
                const std::uint32_t length = 1;
                const char nul = '\0';
                return stream->WriteNumber(length) && stream->Write(&nul, 1);
            }
            const auto length = static_cast<std::uint32_t>(text.size());
            return stream->WriteNumber(length) && stream->Write(text.data(), static_cast<int>(length));
        } else if constexpr (std::is_same_v<Stored, bool>) {
            const std::uint8_t byte = object->*member_ ? 1 : 0;
            return stream->Write(&byte, 1);
        } else {
            return stream->WriteNumber(object->*member_);
        }
    }

    bool ToString(T* object, const char*, std::string& out) override
    {
        try {
            out = boost::lexical_cast<std::string>(object->*member_);
            return true;
        } catch (const boost::bad_lexical_cast&) {
            return false;
        }
    }

    bool FromString(T* object, const char*, const std::string& text) override
    {
        try {
            object->*member_ = boost::lexical_cast<Stored>(text);
            return true;
        } catch (const boost::bad_lexical_cast&) {
            return false;
        }
    }

    std::uint32_t Size() const override { return PropertyType<V>::kSize; }
    std::uint32_t LegacyCode() const override { return PropertyType<V>::kLegacyCode; }

    // The member's byte offset (informative in schema blocks). A data member pointer is its offset
    // in the Itanium C++ ABI this program is built for.
    std::uint32_t MemberOffset() const override
    {
        static_assert(sizeof(member_) == sizeof(std::ptrdiff_t));
        std::ptrdiff_t offset = 0;
        std::memcpy(&offset, &member_, sizeof offset);
        return static_cast<std::uint32_t>(offset);
    }

private:
    Stored T::*member_;
};

}  // namespace Zan
