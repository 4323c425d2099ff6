#pragma once

#include "zan/core/serial/BinderRegistry.h"
#include "zan/core/serial/IPropertyBinder.h"
#include "zan/core/serial/ISerializable.h"
#include "zan/core/serial/TMemBinder.h"

#include <new>
#include <stdexcept>
#include <string>

namespace Zan {

// The one binder of class T. Each class keeps it as a function-local static behind a static
// ClassBinder() and declares its persistent members in a static DeclareProperties(TMemBinder<T>&).
// Binders are registered when first used; RegisterCoreClasses (zan/core/ClassList.h) uses every
// binder of the library at start-up, so loaders find all of them whatever the linker kept.
template <class T>
class Binder final : public IPropertyBinder {
public:
    Binder(const char* name, const char* legacyKey) : key_(name ? name : "")
    {
        BinderRegistry& registry = GetBinderRegistry();
        registry[key_] = this;
        if (legacyKey != nullptr)
            registry[legacyKey] = this;
        properties_.Clear();
        T::DeclareProperties(properties_);
    }

    ~Binder() override
    {
        BinderRegistry& registry = GetBinderRegistry();
        auto entry = registry.find(key_);
        if (entry != registry.end() && entry->second == this)
            registry.erase(entry);
    }

    Binder(const Binder&) = delete;
    Binder& operator=(const Binder&) = delete;

    const std::type_info& GetType() override { return typeid(T); }
    const char* GetName() override { return key_.c_str(); }
    void ReadProperties(IFileIO* stream, bool schema) override { properties_.Read(stream, schema); }
    void WriteProperties(IFileIO* stream, bool schema) override { properties_.Write(stream, schema); }

    bool CreateArray(void** out, int count) override
    {
        if (out == nullptr || count <= 0)
            return false;
        try {
            *out = new T[static_cast<std::size_t>(count)];
            return true;
        } catch (const std::exception&) {
            *out = nullptr;
            return false;
        }
    }

    bool Create(void** out) override
    {
        if (out == nullptr)
            return false;
        T* object = nullptr;
        const bool made = CreateTyped(&object);
        *out = object;
        return made;
    }

    bool CreateSerializable(ISerializable** out) override
    {
        if (out == nullptr)
            return false;
        T* object = nullptr;
        const bool made = CreateTyped(&object);
        *out = object;
        return made;
    }

    bool CreateTyped(T** out)
    {
        try {
            *out = new T();
            return true;
        } catch (const std::exception&) {
            *out = nullptr;
            return false;
        }
    }

    TMemBinder<T>& Properties() { return properties_; }
    std::uint32_t ClassId() const { return HashClassKey(key_); }

private:
    TMemBinder<T> properties_;
    std::string key_;
};

}  // namespace Zan
