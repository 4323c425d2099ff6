#pragma once

// Resource descriptors say where a resource's data comes from and hold what was loaded from it.
// Their stored record has no property flag: the property block and the values, then the class's
// own data. Paths are made absolute (against the base folder given, or the current folder) and
// then use "/" only. Game thread only.

#include "zan/core/io/DocumentPath.h"
#include "zan/core/serial/Binder.h"
#include "zan/core/serial/ISerializable.h"

#include <cstdint>
#include <string>

namespace Zan {

class ResourceInfo : public BaseSerializable {
public:
    ~ResourceInfo() override = default;

    // Loads the data named by stFilePath; base may be null.
    virtual bool Load(const char* baseDirectory, bool force) = 0;
    virtual bool Unload() = 0;
    // Joins stFilePath with the base (or makes it absolute against the current folder) and turns
    // every backslash into "/". An absolute path (IsAbsolutePath) is only given "/" separators.
    virtual void ResolvePath(const char* baseDirectory);

    using BaseSerializable::Load;

    std::uint32_t resourceID = 0;
    std::string stFilePath;
    std::string stFileExt;

protected:
    // The base folder as candidate paths begin with it ("/" separators, ending in "/" unless
    // empty); path loses that prefix when it begins with it.
    static std::string StripBaseFolder(const char* baseDirectory, std::string& path);

    // The descriptor record of class T without its class data: block (no flag) and values.
    template <class T>
    static void WriteDescriptorProperties(IFileIO* stream, T* object)
    {
        Binder<T>& binder = T::ClassBinder();
        binder.WriteProperties(stream, false);
        binder.Properties().WriteAll(object, stream);
    }
    // False when the block's count claims more than the bytes after it hold.
    template <class T>
    static bool ReadDescriptorProperties(IFileIO* stream, T* object)
    {
        Binder<T>& binder = T::ClassBinder();
        if (!binder.Properties().ReadBlock(stream, false))
            return false;
        binder.Properties().ReadAll(object, stream);
        return true;
    }
    // The three properties every descriptor class declares.
    template <class T>
    static void DeclareDescriptorProperties(TMemBinder<T>& properties)
    {
        properties.template AddProperty<ULong>("resourceID", &T::resourceID);
        properties.template AddProperty<std::string>("stFilePath", &T::stFilePath);
        properties.template AddProperty<std::string>("stFileExt", &T::stFileExt);
    }
};

}  // namespace Zan
