/*
 * Exercises the Sqrat class bindings on bare script machines: native types are registered, then
 * script snippets run and their success flag and result or error text are compared. The cases
 * cover overload choice by argument count, a derived class whose script base is not at the start
 * of the native object, pointer and shared-pointer casts, members added or rebound after instances
 * exist, a member lookup hook on one machine, lifetime of objects pushed from native code, refused
 * constructor and clone calls, and allocator policies. Counters raised in constructors and lowered
 * in destructors show when native objects are freed.
 */
#include "core/script/bind/Sqrat.h"

#include "tests/core/script/bind/BareMachine.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

// Lets cases take the fixture's machine rather than its raw handle.
void RunCases(const BareMachine& machine, std::initializer_list<ScriptCase> cases)
{
    ExpectCases(machine.vm(), cases);
}

// Padding in front of the script base, so the base sub-object is not at the object's address.
struct Unrelated {
    virtual ~Unrelated() = default;
    // Gives Unrelated data of its own, so Shape, the second base of Marker, cannot share Marker's
    // address.
    double padding[3] = {1, 2, 3};
};

// Native type bound as Shape: three floats as variables, Warp2 and Warp3 under one script name,
// and a virtual Kind that Marker overrides.
struct Shape {
    virtual ~Shape() = default;
    float x = 0;
    float y = 0;
    float z = 0;
    // Leaves z untouched, so Warp(1, 2) on a new Shape gives 1 * 100 + 2 * 10 + 0 = 120.
    void Warp2(float nx, float ny)
    {
        x = nx;
        y = ny;
    }
    void Warp3(float nx, float ny, float nz)
    {
        Warp2(nx, ny);
        z = nz;
    }
    // Virtual, so calling Kind from the Shape binding on a Marker returns "marker", showing the
    // call reaches the derived object.
    virtual std::string Kind() const { return "shape"; }
};

// Shape comes second, so turning a Marker pointer into a Shape pointer needs an address adjustment
// that the bindings must apply.
struct Marker : Unrelated, Shape {
    int index = 0;
    std::string Kind() const override { return "marker"; }
};

// A script null arrives as a null pointer and yields -1, which the null case checks.
float ShapeX(const Shape* shape) { return shape ? shape->x : -1.0f; }

class BindingClasses : public ::testing::Test {
protected:
    // Static so the same registration can be run on a second machine. Shape's members are bound
    // first, Marker is declared as derived from Shape and adds only index, and both classes plus
    // ShapeX then go into the root table.
    static void Register(HSQUIRRELVM vm)
    {
        Sqrat::Class<Shape> shape(vm, "Shape");
        shape.Var("x", &Shape::x).Var("y", &Shape::y).Var("z", &Shape::z);
        // The two Warp overloads are chosen by argument count; a count that matches neither fails
        // with wrong number of parameters.
        shape.Overload("Warp", &Shape::Warp2).Overload("Warp", &Shape::Warp3).Func("Kind", &Shape::Kind);
        Sqrat::DerivedClass<Marker, Shape> marker(vm, "Marker");
        marker.Var("index", &Marker::index);
        Sqrat::RootTable(vm).Bind("Shape", shape).Bind("Marker", marker).Func("ShapeX", &ShapeX);
    }

    // machine is built before the constructor body runs, so registration sees a live machine.
    BindingClasses() { Register(machine.vm()); }
    BareMachine machine;
};

TEST_F(BindingClasses, OverloadsAreChosenByArgumentCount)
{
    // One or four arguments match neither overload of Warp.
    RunCases(machine, {
        {"local s = Shape(); s.Warp(1, 2); return s.x * 100 + s.y * 10 + s.z", true, "120"},
        {"local s = Shape(); s.Warp(1, 2, 3); return s.x * 100 + s.y * 10 + s.z", true, "123"},
        {"local s = Shape(); s.Warp(1); return 0", false, "wrong number of parameters"},
        {"local s = Shape(); s.Warp(1, 2, 3, 4); return 0", false, "wrong number of parameters"},
    });
}

TEST_F(BindingClasses, DerivedClassSeesBaseMembersThroughAnOffsetBase)
{
    // First case: index 7, x 4 and y 5 give 700 + 40 + 5 = 745 through Warp and members inherited
    // from Shape. ShapeX(5) fails the type check, and index is unknown on a plain Shape since only
    // Marker binds it.
    RunCases(machine, {
        {"local m = Marker(); m.index = 7; m.Warp(4, 5); return m.x * 10 + m.y + m.index * 100", true, "745"},
        {"local m = Marker(); return m.Kind()", true, "marker"},
        {"local m = Marker(); m.x = 9; return ShapeX(m)", true, "9"},
        {"return ShapeX(null)", true, "-1"},
        {"return ShapeX(5)", false, "wrong type (Shape expected, got integer)"},
        {"return Marker() instanceof Shape", true, "true"},
        {"local s = Shape(); return s.index", false, "the index 'index' does not exist"},
    });
}

TEST_F(BindingClasses, CastsFindTheBaseSubObject)
{
    // Stores the instance in the root table so native code can fetch it; Warp(3, 4) sets y to 4
    // for the check below.
    ASSERT_TRUE(machine.Run("marker <- Marker(); marker.Warp(3, 4); return 0").ok);
    HSQUIRRELVM vm = machine.vm();
    sq_pushroottable(vm);
    sq_pushstring(vm, "marker", -1);
    // Leaves the root table and the instance on the stack; index -1 is the instance until both are
    // popped at the end.
    ASSERT_TRUE(SQ_SUCCEEDED(sq_get(vm, -2)));
    Marker* marker = Sqrat::GetInstance<Marker>(vm, -1);
    Shape* shape = Sqrat::GetInstance<Shape>(vm, -1);
    ASSERT_NE(marker, nullptr);
    // Equal as Shape pointers but different as raw addresses, so GetInstance<Shape> returned the
    // adjusted base pointer and not the Marker address reused.
    EXPECT_EQ(shape, static_cast<Shape*>(marker));
    EXPECT_NE(static_cast<void*>(shape), static_cast<void*>(marker));
    EXPECT_EQ(shape->y, 4.0f);
    // The shared handle for the base must point at the same adjusted sub-object.
    std::shared_ptr<Shape> shared = Sqrat::GetSharedInstance<Shape>(vm, -1);
    EXPECT_EQ(shared.get(), shape);
    sq_pop(vm, 2);
}

TEST_F(BindingClasses, ScriptSubclassesKeepTheNativeObject)
{
    // Big reaches x and index through Marker: 4 * 2 + 1 = 9. Bare's empty constructor never calls
    // the base constructor, so no native Shape exists and calling Kind fails.
    RunCases(machine, {
        {"class Big extends Marker { function Twice() { return x * 2; } } local b = Big(); b.x = 4; b.index = 1; "
         "return b.Twice() + b.index",
         true, "9"},
        {"class Bare extends Shape { constructor() {} } local b = Bare(); return b.Kind()", false,
         "this function isn't static"},
    });
}

TEST_F(BindingClasses, PropertyAddedAfterInstancesExist)
{
    // early exists before the property is added, so the cases check that live instances see
    // members added to the class later.
    ASSERT_TRUE(machine.Run("early <- Shape(); early.x = 2; return 0").ok);
    // Opens the registered Shape class again; the cases below reach early and Marker through the
    // members bound on it.
    Sqrat::Class<Shape> reopened(machine.vm(), "Shape");
    reopened.Prop("doubled", [](const Shape& shape) { return shape.x * 2; });
    // x of 2 gives 4, and Marker inherits the new property: x of 5 gives 10.
    RunCases(machine, {{"return early.doubled", true, "4"}, {"local m = Marker(); m.x = 5; return m.doubled", true, "10"}});
    // Binding doubled a second time replaces the getter, so early's x of 2 now gives 6.
    reopened.Prop("doubled", [](const Shape& shape) { return shape.x * 3; });
    RunCases(machine, {{"return early.doubled", true, "6"}});
    // A method bound again on a class with instances replaces the bound function in place.
    reopened.Func("Kind", [](const Shape&) { return std::string("replaced"); });
    RunCases(machine, {{"return early.Kind()", true, "replaced"}});
}

// Member lookup hook where argument 2 is the member name: answer gives 42, and every other name
// goes to DefaultGet so bound members and missing-member errors behave as before.
SQInteger LookupAnswer(HSQUIRRELVM v)
{
    const SQChar* name = nullptr;
    sq_getstring(v, 2, &name);
    if (std::string(name) == "answer") {
        sq_pushinteger(v, 42);
        return 1;
    }
    return Sqrat::DefaultGet(v);
}

TEST_F(BindingClasses, MemberLookupReplacedOnOneMachineOnly)
{
    // A second machine registered the same way, to show the hook set below stays on one machine.
    BareMachine other;
    Register(other.vm());
    Sqrat::Class<Shape>(machine.vm(), "Shape").SetMemberLookup(&LookupAnswer);
    RunCases(machine, {
        {"return Shape().answer", true, "42"},
        {"local s = Shape(); s.x = 3; return s.x", true, "3"},
        {"return Shape().nothing", false, "the index 'nothing' does not exist"},
    });
    // other never got the hook, so answer is unknown there.
    RunCases(other, {{"return Shape().answer", false, "the index 'answer' does not exist"}});
}

TEST_F(BindingClasses, SameClassOnTwoMachines)
{
    // Bound and used on a machine that is then destroyed; the fixture's machine must keep working
    // after that.
    auto other = std::make_unique<BareMachine>();
    Register(other->vm());
    RunCases(*other, {{"local m = Marker(); m.Warp(1, 2, 3); return m.z", true, "3"}});
    other.reset();
    RunCases(machine, {{"local m = Marker(); m.Warp(1, 2, 3); return m.z", true, "3"}});
}

// Tracks live objects through a caller-owned int; copying is deleted, so the bindings cannot copy
// it.
struct Counted {
    explicit Counted(int* counter) : counter_(counter) { ++*counter_; }
    ~Counted() { --*counter_; }
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;
    int Value() const { return 5; }
    int* counter_;
};

TEST_F(BindingClasses, EngineObjectsPushedToScripts)
{
    HSQUIRRELVM vm = machine.vm();
    // NoConstructor keeps scripts from making a Counted; instances come only from native pushes.
    Sqrat::Class<Counted, Sqrat::NoConstructor<Counted>> counted(vm, "Counted");
    counted.Func("Value", &Counted::Value);
    Sqrat::RootTable(vm).Bind("Counted", counted);
    int alive = 0;
    {
        auto shared = std::make_shared<Counted>(&alive);
        // A pushed shared_ptr gives the script its own share of the object.
        Sqrat::RootTable(vm).SetValue("held", shared);
        Counted plain(&alive);
        // A pushed raw pointer holds no ownership; plain is a stack object destroyed at the
        // block's end.
        Sqrat::RootTable(vm).SetValue("plain", &plain);
        RunCases(machine, {{"return held.Value() + plain.Value()", true, "10"}});
        ASSERT_TRUE(machine.Run("plain = null; return 0").ok);
    }
    EXPECT_EQ(alive, 1);  // the script still holds the shared one
    RunCases(machine, {{"return held.Value()", true, "5"}});
    // Clearing the last script reference drops alive to 0, so the shared object is freed at that
    // point.
    ASSERT_TRUE(machine.Run("held = null; return 0").ok);
    EXPECT_EQ(alive, 0);
    // Counted() makes an instance with no object, so Value fails; a call with two arguments still
    // succeeds, as the second case expects.
    RunCases(machine, {
        {"return Counted().Value()", false, "this function isn't static"},
        {"local c = Counted(1, 2); return 0", true, "0"},
    });
}

TEST_F(BindingClasses, CloneOfAnUncopyableObjectFails)
{
    int alive = 0;
    HSQUIRRELVM vm = machine.vm();
    Sqrat::Class<Counted, Sqrat::NoConstructor<Counted>> counted(vm, "Counted");
    Sqrat::RootTable(vm).Bind("Counted", counted).SetValue("held", std::make_shared<Counted>(&alive));
    // Cloning would need a copy of Counted, which has none, so it fails; the share is still
    // released when held is cleared.
    RunCases(machine, {{"local c = clone held; return 0", false, "this object cannot be cloned"}});
    ASSERT_TRUE(machine.Run("held = null; return 0").ok);
    EXPECT_EQ(alive, 0);
}

// Default and two-int constructors, plus a method that throws a C++ exception and one that raises
// a script error, to check both reach scripts as errors.
struct Pair {
    Pair() = default;
    Pair(int a, int b) : first(a), second(b) {}
    int first = 0;
    int second = 0;
    int Throws() const { throw std::runtime_error("native failure"); }
    int Pending(HSQUIRRELVM v) const
    {
        // The 0 returned after this is not the script's result: the Pending case expects the call
        // to fail with this text.
        Sqrat::Error::Throw(v, "pending failure");
        return 0;
    }
};

TEST_F(BindingClasses, ConstructorsAndNativeErrors)
{
    HSQUIRRELVM vm = machine.vm();
    Sqrat::Class<Pair> pair(vm, "Pair");
    // Adds the two-int constructor beside the default one; one argument or a string first argument
    // fails.
    pair.Ctor<int, int>().Var("first", &Pair::first).Var("second", &Pair::second);
    pair.Func("Throws", &Pair::Throws).Func("Pending", &Pair::Pending);
    Sqrat::RootTable(vm).Bind("Pair", pair);
    // In the clone case p keeps 1 while q becomes 9, giving 1 * 10 + 9 = 19, so clone copied the
    // native Pair.
    RunCases(machine, {
        {"local p = Pair(); return p.first", true, "0"},
        {"local p = Pair(3, 4); return p.first * 10 + p.second", true, "34"},
        {"local p = Pair(3); return 0", false, "wrong number of parameters"},
        {"local p = Pair(\"a\", 4); return 0", false, "wrong type (integer expected, got string)"},
        {"return Pair().Throws()", false, "native failure"},
        {"return Pair().Pending()", false, "pending failure"},
        {"local p = Pair(1, 2); local q = clone p; q.first = 9; return p.first * 10 + q.first", true, "19"},
    });
}

// An object the engine keeps a plain pointer to, as a group keeps the camera it was given.
struct Watched {
    explicit Watched(int* alive) : alive_(alive) { ++*alive_; }
    // alive_ stays null here, so the destructor counts nothing.
    Watched() = default;
    ~Watched()
    {
        if (alive_)
            --*alive_;
    }
    Watched(const Watched&) = delete;
    Watched& operator=(const Watched&) = delete;
    int id = 1;

private:
    int* alive_ = nullptr;
};

// Global because the allocator's Make is static and receives only the machine; reset at the start
// of the test that uses it.
int g_watchedAlive = 0;

struct CountingAllocator : Sqrat::DefaultAllocator<Watched> {
    // Each script-made Watched is built here, so each one is counted in g_watchedAlive.
    static std::shared_ptr<Watched> Make(HSQUIRRELVM) { return std::make_shared<Watched>(&g_watchedAlive); }
};

TEST_F(BindingClasses, ConstructorCalledAgainOnALiveInstanceIsRefused)
{
    HSQUIRRELVM vm = machine.vm();
    Sqrat::Class<Watched, CountingAllocator> watched(vm, "Watched");
    watched.Var("id", &Watched::id);
    Sqrat::Class<Pair> pair(vm, "Pair");
    pair.Ctor<int, int>().Var("first", &Pair::first);
    Sqrat::Class<Counted, Sqrat::NoConstructor<Counted>> counted(vm, "Counted");
    Sqrat::RootTable(vm).Bind("Watched", watched).Bind("Pair", pair).Bind("Counted", counted);
    Watched* given = nullptr;
    // Records the pointer a script passes, as engine code keeping an object it was given.
    Sqrat::RootTable(vm).Func("Give", [&given](Watched* object) { given = object; });
    int countedAlive = 0;
    Sqrat::RootTable(vm).SetValue("held", std::make_shared<Counted>(&countedAlive));
    g_watchedAlive = 0;
    ASSERT_TRUE(machine.Run("w <- Watched(); w.id = 5; Give(w); return 0").ok);
    ASSERT_EQ(g_watchedAlive, 1);
    const char* again = "the instance is already constructed";
    // Each case runs a constructor, of the instance's own class or another, on an instance that
    // already has a native object; every one is refused, so the object Give stored is neither
    // replaced nor freed.
    RunCases(machine, {
        {"w.constructor(); return w.id", false, again},
        {"Watched.constructor.call(w); return w.id", false, again},
        {"Pair.constructor.call(w, 1, 2); return w.id", false, again},
        {"Counted.constructor.call(w); return w.id", false, again},
        {"held.constructor(); return 0", false, again},
        {"Watched.constructor.call(held); return 0", false, again},
        {"local p = Pair(3, 4); p.constructor(5, 6); return p.first", false, again},
        {"return w.id", true, "5"},
    });
    EXPECT_EQ(g_watchedAlive, 1);  // the object the engine was given is still the script's
    ASSERT_NE(given, nullptr);
    EXPECT_EQ(given->id, 5);
    // A script subclass constructs its native part once, through its base.
    RunCases(machine, {
        {"class Sub extends Watched { constructor() { base.constructor(); id = 7; } } return Sub().id", true, "7"},
        {"class Twice extends Watched { constructor() { base.constructor(); base.constructor(); } } Twice(); return 0",
         false, again},
    });
    ASSERT_TRUE(machine.Run("w = null; held = null; return 0").ok);
    // Collecting frees instances left unreachable, such as those from the subclass cases, before
    // both counters are checked.
    sq_collectgarbage(vm);
    EXPECT_EQ(g_watchedAlive, 0);
    EXPECT_EQ(countedAlive, 0);
}

}  // namespace

namespace {

// A policy in the style of self-owning resources: scripts cannot construct the class; an
// instance made from the object by value holds a count on the object's own shared handle, while
// a pointer push holds nothing.
struct SelfOwned {
    // Once set to the object's own shared_ptr, this keeps the object alive until reset.
    std::shared_ptr<SelfOwned> self;
    int id = 0;
};

template <class C>
struct CountedSelfAllocator {
    static constexpr bool kScriptConstructible = false;
    // A by-value push copies no object: the instance gets the object's self handle and shares
    // ownership.
    static std::shared_ptr<C> FromValue(const C& object) { return object.self; }
};

TEST(BindingPolicies, CountedAndPlainInstancesOfASelfOwnedObject)
{
    BareMachine machine;
    HSQUIRRELVM vm = machine.vm();
    Sqrat::Class<SelfOwned, CountedSelfAllocator<SelfOwned>> selfOwned(vm, "SelfOwned");
    selfOwned.Var("id", &SelfOwned::id);
    Sqrat::RootTable(vm).Bind("SelfOwned", selfOwned);

    auto owned = std::make_shared<SelfOwned>();
    owned->self = owned;
    owned->id = 4;
    std::weak_ptr<SelfOwned> watch = owned;
    // Each by-value push adds a share; the pointer push adds none.
    Sqrat::RootTable(vm).SetValue("counted1", *owned).SetValue("counted2", *owned).SetValue("plain", owned.get());
    EXPECT_EQ(watch.use_count(), 4);  // the local, the self handle and two counted instances
    // Each instance reads id 4 from the same object: 4 * 3 = 12.
    EXPECT_EQ(machine.Run("return counted1.id + counted2.id + plain.id").text, "12");
    owned->self.reset();
    owned.reset();
    // With both native handles dropped, the two counted instances alone keep the object alive.
    EXPECT_FALSE(watch.expired());
    ASSERT_TRUE(machine.Run("counted1 = null; counted2 = null; return 0").ok);
    // Clearing both counted instances releases the last shares.
    EXPECT_TRUE(watch.expired());
    // A class that scripts cannot construct: calling it gives an instance without an object.
    EXPECT_EQ(machine.Run("return SelfOwned().id").text, "this function isn't static");
    // plain holds no share, so clearing it changes no count.
    ASSERT_TRUE(machine.Run("plain = null; return 0").ok);
}

// Calls constructor on the class itself and metamethods with missing or wrong-typed arguments;
// whatever each returns, the stack height must not change.
TEST(BindingPolicies, MetamethodsCalledOddlyFailCleanly)
{
    BareMachine machine;
    HSQUIRRELVM vm = machine.vm();
    Sqrat::Class<Pair> pair(vm, "Pair");
    pair.Var("first", &Pair::first);
    Sqrat::RootTable(vm).Bind("Pair", pair);
    const SQInteger top = sq_gettop(vm);
    for (const char* source : {"Pair.constructor(); return 0", "return Pair._get(\"first\")", "return Pair()._get(5)",
                               "return Pair()._set(\"first\")", "return Pair()._cloned(3)", "return Pair()._cloned(Pair())"}) {
        SCOPED_TRACE(source);
        machine.Run(source);
        EXPECT_EQ(sq_gettop(vm), top);
    }
    // p already has its native Pair from Pair(), so the explicit constructor call is refused.
    EXPECT_EQ(machine.Run("local p = Pair(); p.first = 2; p.constructor(); return p.first").text,
              "the instance is already constructed");
}

}  // namespace
