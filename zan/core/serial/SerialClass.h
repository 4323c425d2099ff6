#pragma once

#include "zan/core/serial/Binder.h"

#include <typeinfo>

namespace Zan {

// What every persistent class C of the library would otherwise repeat: its one binder, the
// binder's name for the files, the type answer and how the object ends. C derives from
// SerialClass<C, Base> (Base: the interface or class it extends; ConcreteBase: the nearest
// persistent class whose types it also answers, void when none) and names its keys:
//
//   static constexpr const char* kClassKey = "SpriteLayout";   // the key files are hashed from
//   static constexpr const char* kLegacyKey = ".?AVC2DLayout@@"; // or nullptr
//
// C keeps its own static DeclareProperties(TMemBinder<C>&). Game thread only, as the binders.
template <class C, class Base, class ConcreteBase = void>
class SerialClass : public Base {
public:
    using Base::Base;

    // Made (and registered under both keys) on first use.
    static Binder<C>& ClassBinder()
    {
        static Binder<C> binder(C::kClassKey, C::kLegacyKey);
        return binder;
    }

    bool QueryType(const std::type_info& type, void** out) override
    {
        return QueryTypeOf<C, ConcreteBase>(static_cast<C*>(this), type, out);
    }
    void Release() override { delete static_cast<C*>(this); }
    IPropertyBinder* GetClassId() override { return &ClassBinder(); }
};

}  // namespace Zan
