#pragma once

// Every persistent object of the layout library is an ISerializable whose class has one static
// Binder<T> (Binder.h): the factory and the property table, registered by class key (and legacy
// key) in the process-wide registry. Files name classes by HashClassKey of the key.
//
// A serialized record is: u8 property flag (1), the property block (PropertyBlock), the values in
// block order, then the class's own data. Polymorphic members are either optional (u8 present,
// u32 class id, record) or lists (u32 count, then class id + record each); Record.h reads and
// writes both.
//
// Threads: the registry is filled before any load and only read afterwards; a class's read plan
// is shared by all its objects, so loads of one class never overlap (document loads are
// serialised by the loader). Objects are used by one thread at a time.
//
// Limits: nothing read from a stream sizes an allocation before the bytes are there; counts and
// lengths grow as data arrives and stop at the first failed read.

#include <type_traits>
#include <typeinfo>

namespace Zan {

class IFileIO;
class IPropertyBinder;

class ISerializable {
public:
    virtual ~ISerializable() = default;
    // False on a null stream or when a tested write fails.
    virtual bool Save(IFileIO* stream) = 0;
    // Only version 1 is accepted.
    virtual bool Load(IFileIO* stream, int version) = 0;
    // When type is exactly this object's class, *out = this and true; otherwise *out = null and
    // the answer of the concrete base class, if any.
    virtual bool QueryType(const std::type_info& type, void** out) = 0;
    // Destroys the object outright.
    virtual void Release() = 0;
    // Ends an object that a loader created and does not keep. Objects that own themselves
    // (resources, layers) give up their own handle instead of being deleted under it.
    virtual void Dispose() { Release(); }
};

// Ends an object a loader discards (null is fine).
inline void DisposeSerializable(ISerializable* object)
{
    if (object != nullptr)
        object->Dispose();
}

// The base of every serializable class: answers no type and names its class binder.
class BaseSerializable : public ISerializable {
public:
    bool QueryType(const std::type_info& type, void** out) override;
    // The class's static binder; files carry HashClassKey of its GetName.
    virtual IPropertyBinder* GetClassId() = 0;
};

// The QueryType of a concrete class C whose nearest concrete serializable base is Base (void
// when it has none).
template <class C, class Base>
bool QueryTypeOf(C* self, const std::type_info& type, void** out)
{
    if (out == nullptr)
        return false;
    if (type == typeid(C)) {
        *out = self;
        return true;
    }
    *out = nullptr;
    if constexpr (std::is_void_v<Base>)
        return false;
    else
        return self->Base::QueryType(type, out);
}

}  // namespace Zan
