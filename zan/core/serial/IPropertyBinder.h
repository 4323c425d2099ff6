#pragma once

#include <typeinfo>

namespace Zan {

class IFileIO;
class ISerializable;

// A class's binder: its factory and property table, found by class key or class id.
class IPropertyBinder {
public:
    virtual ~IPropertyBinder() = default;
    virtual const std::type_info& GetType() = 0;
    virtual const char* GetName() = 0;
    virtual void ReadProperties(IFileIO* stream, bool schema) = 0;
    virtual void WriteProperties(IFileIO* stream, bool schema) = 0;
    // *out = new T[count] (array delete); false for a null out or count <= 0.
    virtual bool CreateArray(void** out, int count) = 0;
    virtual bool Create(void** out) = 0;
    // What loaders use: a new object of the class, owned by the caller.
    virtual bool CreateSerializable(ISerializable** out) = 0;
};

}  // namespace Zan
