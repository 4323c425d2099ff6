#pragma once

#include "core/script/bind/Allocator.h"
#include "core/script/bind/ClassData.h"
#include "core/script/bind/Invoke.h"
#include "core/script/bind/MachineData.h"
#include "core/script/bind/Object.h"
#include "core/script/bind/Slot.h"

#include <squirrel.h>

#include <memory>
#include <string>
#include <tuple>
#include <type_traits>

namespace Sqrat {

// The standard property lookup of a bound class's `_get`. A lookup installed with
// SetMemberLookup may end with it, called with the stack it received (instance, name).
SQInteger DefaultGet(HSQUIRRELVM v);

// A C++ class bound as a script class on one machine. The first Class<C> made on a machine
// creates the script class and its class data (kept until the machine closes); later ones on the
// same machine reopen it, so registrations may run again and may add properties at any time.
// Store the class in a table with Table::Bind (it is also reachable without a name).
template <class C, class A = DefaultAllocator<C>>
class Class : public Object {
public:
    using Type = C;
    using Allocator = A;

    explicit Class(HSQUIRRELVM v, const std::string& name = std::string()) : Class(v, name, nullptr, nullptr) {}

    // A method: a member function, or a callable whose first parameter is the instance (C*, C&).
    // Replaces whatever was bound under name (when the class has instances already, the
    // existing binding is updated in place). Another argument count raises wrongCount ("wrong
    // number of parameters" when empty).
    template <class F>
    Class& Func(const char* name, F function, const char* wrongCount = "")
    {
        return BindMethod(name, detail::MethodArityOf<F>(), detail::MakeMethodInvoker<C>(*data_, function), true,
                          wrongCount);
    }

    // Adds a method under name for its number of arguments, beside the others of other counts.
    template <class F>
    Class& Overload(const char* name, F function)
    {
        return BindMethod(name, detail::MethodArityOf<F>(), detail::MakeMethodInvoker<C>(*data_, function), false);
    }

    // A callable taking the instance first (the same as Func with such a callable).
    template <class F>
    Class& GlobalFunc(const char* name, F function)
    {
        return BindMethod(name, detail::SelfFirstArityOf<F>(), detail::MakeSelfFirstInvoker<C>(*data_, function), true);
    }

    // A function that does not use `this` (callable on the class itself), or that checks the
    // instance at 1 itself. Another argument count raises wrongCount.
    template <class F>
    Class& StaticFunc(const char* name, F function, const char* wrongCount = "")
    {
        return BindMethod(name, detail::ArityOf<F>(), detail::MakeStaticInvoker(function), true, wrongCount);
    }

    // A plain native function, called as the machine calls it (no argument checks).
    Class& SquirrelFunc(const char* name, SQFUNCTION function)
    {
        detail::NewSlot(vm_, obj_, name, [this, name, function] {
            sq_newclosure(vm_, function, 0);
            sq_setnativeclosurename(vm_, -1, name);
        });
        return *this;
    }

    // A read-write data member (of C or of a base of C).
    template <class V, class O>
    Class& Var(const char* name, V O::*member)
    {
        static_assert(std::is_base_of_v<O, C>, "the member must belong to the class or a base");
        const detail::ClassData* target = data_;
        data_->getters[name] = MemberGetter(member);
        data_->setters[name] = [target, member](HSQUIRRELVM v) -> SQInteger {
            C& self = detail::RequireSelf<C>(v, *target);
            static_cast<O&>(self).*member = GetVar<V>(v, 3);
            return 0;
        };
        return *this;
    }

    // A read-only data member.
    template <class V, class O>
    Class& ConstVar(const char* name, V O::*member)
    {
        static_assert(std::is_base_of_v<O, C>, "the member must belong to the class or a base");
        data_->getters[name] = MemberGetter(member);
        data_->setters.erase(std::string(name));
        return *this;
    }

    // A property read and written through functions (member functions, or callables taking the
    // instance first). Binding a name again replaces the earlier property.
    template <class G, class S>
    Class& Prop(const char* name, G getter, S setter)
    {
        static_assert(detail::MethodArityOf<G>() == 0, "a getter takes no argument");
        static_assert(detail::MethodArityOf<S>() == 1, "a setter takes one argument");
        data_->getters[name] = detail::MakeMethodInvoker<C>(*data_, getter);
        // `_set` has the name at 2 and the value at 3.
        data_->setters[name] = detail::MakeMethodInvoker<C>(*data_, setter, 3);
        return *this;
    }

    // A read-only property.
    template <class G>
    Class& Prop(const char* name, G getter)
    {
        static_assert(detail::MethodArityOf<G>() == 0, "a getter takes no argument");
        data_->getters[name] = detail::MakeMethodInvoker<C>(*data_, getter);
        data_->setters.erase(std::string(name));
        return *this;
    }

    // A script constructor taking these parameters (beside the allocator's own, if any).
    template <class... Args>
    Class& Ctor()
    {
        static_assert(A::kScriptConstructible, "the allocator does not let scripts construct the class");
        detail::ClassData* data = data_;
        data_->constructors->Add(static_cast<SQInteger>(sizeof...(Args)), [data](HSQUIRRELVM v) -> SQInteger {
            auto make = [v, data](auto&&... args) {
                std::shared_ptr<C> object = A::Make(v, std::forward<decltype(args)>(args)...);
                C* raw = object.get();
                detail::AttachInstance(v, 1, *data, raw, std::move(object));
            };
            using Tuple = std::tuple<Args...>;
            return detail::CallWithStack<void, Tuple>(v, 2, make, detail::IndicesOf<Tuple>{});
        });
        return *this;
    }

    // Replaces the property lookup of `_get` for this class on this machine (names that are not
    // class members reach it). It may end with Sqrat::DefaultGet.
    Class& SetMemberLookup(SQFUNCTION lookup)
    {
        data_->memberLookup = lookup;
        return *this;
    }

    detail::ClassData& Data() const { return *data_; }
    const std::string& Name() const { return data_->name; }

protected:
    Class(HSQUIRRELVM v, const std::string& name, detail::ClassData* base, void* (*toBase)(void*))
    {
        detail::MachineData& machine = detail::MachineData::Get(v);
        data_ = machine.FindClass(typeid(C));
        if (!data_) {
            data_ = &detail::CreateClassData(v, typeid(C), name, base, toBase, FromValueHook());
            InstallConstructor();
        }
        Object::operator=(Object(data_->classObject, v));
    }

private:
    template <class V, class O>
    detail::Invoker MemberGetter(V O::*member) const
    {
        const detail::ClassData* target = data_;
        return [target, member](HSQUIRRELVM v) -> SQInteger {
            C& self = detail::RequireSelf<C>(v, *target);
            PushVar(v, static_cast<O&>(self).*member);
            return 1;
        };
    }

    static std::shared_ptr<void> (*FromValueHook())(const void*)
    {
        if constexpr (requires(const C& object) { A::FromValue(object); })
            return [](const void* object) -> std::shared_ptr<void> { return A::FromValue(*static_cast<const C*>(object)); };
        else
            return nullptr;
    }

    void InstallConstructor()
    {
        detail::ClassData* data = data_;
        if constexpr (!A::kScriptConstructible) {
            data_->constructors->Add(detail::kAnyArity, [](HSQUIRRELVM) -> SQInteger { return 0; });
        } else if constexpr (requires(HSQUIRRELVM v) { A::Make(v); }) {
            data_->constructors->Add(0, [data](HSQUIRRELVM v) -> SQInteger {
                std::shared_ptr<C> object = A::Make(v);
                C* raw = object.get();
                detail::AttachInstance(v, 1, *data, raw, std::move(object));
                return 0;
            });
        }
    }

    // A replacing binding also sets the wrong-count text; an added overload keeps the set's.
    Class& BindMethod(const char* name, SQInteger arity, detail::Invoker invoker, bool replace,
                      const char* wrongCount = "")
    {
        std::shared_ptr<detail::OverloadSet>& bound = data_->methods[name];
        if (bound) {
            // The class's closure calls the bound set: changing the set rebinds the name, also
            // once the class has instances and its members are fixed.
            if (replace) {
                bound->Clear();
                bound->SetWrongCount(wrongCount);
            }
            bound->Add(arity, std::move(invoker));
            return *this;
        }
        auto set = std::make_shared<detail::OverloadSet>(data_->machine, wrongCount);
        set->Add(arity, std::move(invoker));
        detail::BindClassMember(vm_, *data_, name, set);
        bound = std::move(set);
        return *this;
    }

    detail::ClassData* data_ = nullptr;
};

// A class bound with B (already bound on the machine) as its script base class. Objects convert
// to B with a static cast, so B may be any base, not only the first.
template <class C, class B, class A = DefaultAllocator<C>>
class DerivedClass : public Class<C, A> {
public:
    explicit DerivedClass(HSQUIRRELVM v, const std::string& name = std::string())
        : Class<C, A>(v, name, &detail::RequireClass<B>(v), &ToBase)
    {
    }

private:
    static void* ToBase(void* object) { return static_cast<B*>(static_cast<C*>(object)); }
};

// Instances of bound classes seen from C++.
// The object of the instance at idx as a T (a bound class or a bound base of the instance's
// class), or null when it is not one.
template <class T>
T* GetInstance(HSQUIRRELVM v, SQInteger idx)
{
    detail::MachineData* machine = detail::MachineData::Find(v);
    detail::ClassData* data = machine ? machine->FindClass(typeid(T)) : nullptr;
    return data ? static_cast<T*>(detail::CastInstance(v, idx, *data)) : nullptr;
}

// The same, sharing the instance's ownership; empty when the instance owns nothing.
template <class T>
std::shared_ptr<T> GetSharedInstance(HSQUIRRELVM v, SQInteger idx)
{
    detail::MachineData* machine = detail::MachineData::Find(v);
    detail::ClassData* data = machine ? machine->FindClass(typeid(T)) : nullptr;
    const detail::InstanceRecord* record = nullptr;
    void* object = data ? detail::CastInstance(v, idx, *data, &record) : nullptr;
    if (!object || !record->owner)
        return nullptr;
    return std::shared_ptr<T>(record->owner, static_cast<T*>(object));
}

}  // namespace Sqrat
