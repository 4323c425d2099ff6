/*
 * Exercises calls between native code and script through Sqrat handles: script functions fetched
 * and run from C++, native functions that call script callbacks, handles that outlive or forget
 * their machine, table values, argument-count rules and delegates. Each test makes its own
 * BareMachine, runs a setup script and then drives the bindings. Results are checked by value or
 * by the message that a Sqrat::Exception or a failed script run carries. Several tests also
 * compare the VM stack top or a closure's reference count before and after, to show the handles
 * leave nothing extra behind.
 */
#include "core/script/bind/Delegate.h"
#include "core/script/bind/Sqrat.h"

#include "tests/core/script/bind/BareMachine.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(BindingFunction, CallsAScriptFunctionWithConvertedArguments)
{
    BareMachine machine;
    ASSERT_TRUE(machine.Run("function Join(a, b) { return a + \":\" + b; } function Fail() { throw \"boom\"; } "
                            "function NoArgs() { return 1; } return 0")
                    .ok);
    Sqrat::RootTable root(machine.vm());
    Sqrat::Function join = root.GetFunction("Join");
    ASSERT_FALSE(join.IsNull());
    // Arguments are converted to script values, so the script's + on "a" and 3 gives "a:3", and
    // Evaluate converts the result back to std::string.
    EXPECT_EQ(join.Evaluate<std::string>(std::string("a"), 3), "a:3");
    EXPECT_TRUE(root.GetFunction("Missing").IsNull());

    // Failing calls must surface as Sqrat::Exception carrying the script's message, whether the
    // script throws or the argument count is wrong, and neither kind may leave values on the
    // stack.
    const SQInteger top = sq_gettop(machine.vm());
    try {
        root.GetFunction("Fail").Execute();
        FAIL() << "no exception";
    } catch (const Sqrat::Exception& error) {
        EXPECT_EQ(error.Message(), "boom");
    }
    try {
        root.GetFunction("NoArgs").Execute(1, 2);
        FAIL() << "no exception";
    } catch (const Sqrat::Exception& error) {
        EXPECT_EQ(error.Message(), "wrong number of parameters");
    }
    EXPECT_EQ(sq_gettop(machine.vm()), top);
}

TEST(BindingFunction, CallbackIntoNativeThatFailsReachesTheCaller)
{
    BareMachine machine;
    Sqrat::RootTable root(machine.vm());
    // The Sqrat::Function parameter receives the script closure. When the closure throws, the
    // error passes through Evaluate and out of the native call to the outer script run, whose text
    // is then the inner message.
    root.Func("CallBack", [](Sqrat::Function callback) { return callback.Evaluate<int>(2); });
    EXPECT_EQ(machine.Run("return CallBack(function(x) { return x * 21; })").text, "42");
    const BareMachine::Result failed = machine.Run("return CallBack(function(x) { throw \"inner\"; })");
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.text, "inner");
}

TEST(BindingFunction, HandlesOutliveTheirMachineSafely)
{
    auto machine = std::make_unique<BareMachine>();
    ASSERT_TRUE(machine->Run("function F() { return 1; } data <- {}; return 0").ok);
    Sqrat::Function function = Sqrat::RootTable(machine->vm()).GetFunction("F");
    Sqrat::Object table = Sqrat::RootTable(machine->vm()).GetSlot("data");
    EXPECT_TRUE(function.IsMachineAlive());
    // After the machine is destroyed, the handles report it dead and calls and casts on them
    // throw; copying a handle and reading a slot through it give null instead.
    machine.reset();
    EXPECT_FALSE(function.IsMachineAlive());
    EXPECT_FALSE(table.IsMachineAlive());
    EXPECT_THROW(function.Execute(), Sqrat::Exception);
    EXPECT_THROW(table.Cast<int>(), Sqrat::Exception);
    Sqrat::Object copy = table;
    EXPECT_TRUE(copy.GetSlot("x").IsNull());
}

TEST(BindingFunction, ForgottenHandlesKeepTheirReference)
{
    BareMachine machine;
    ASSERT_TRUE(machine.Run("function F() { return 1; } return 0").ok);
    Sqrat::Function function = Sqrat::RootTable(machine.vm()).GetFunction("F");
    // The extra reference taken here keeps the closure alive whatever the handles do, so its count
    // can be compared before and after.
    HSQOBJECT closure = function.GetFunc();
    sq_addref(machine.vm(), &closure);
    const SQUnsignedInteger before = sq_getrefcount(machine.vm(), &closure);
    Sqrat::Function released = function;
    // Release drops the copy's reference, so the count returns to before. Forget then clears
    // function without releasing its reference, so the count stays the same, and two releases are
    // needed at the end: one for the extra reference and one for the reference Forget left behind.
    released.Release();
    EXPECT_TRUE(released.IsNull());
    EXPECT_EQ(sq_getrefcount(machine.vm(), &closure), before);
    function.Forget();
    EXPECT_TRUE(function.IsNull());
    EXPECT_EQ(sq_getrefcount(machine.vm(), &closure), before);  // the forgotten reference is kept
    sq_release(machine.vm(), &closure);
    sq_release(machine.vm(), &closure);
}

TEST(BindingFunction, TableValues)
{
    BareMachine machine;
    Sqrat::Table table(machine.vm());
    // SetValue returns the table, so calls chain, and the script then sees 3 + 0.5 = 3.5; GetValue
    // returns false for a missing key and leaves count at 3.
    table.SetValue("count", 3).SetValue("name", std::string("orrery")).SetValue("ratio", 0.5f);
    Sqrat::RootTable(machine.vm()).Bind("settings", table);
    EXPECT_EQ(machine.Run("return settings.count + settings.ratio").text, "3.5");
    int count = 0;
    std::string name;
    EXPECT_TRUE(table.GetValue("count", count));
    EXPECT_TRUE(table.GetValue("name", name));
    EXPECT_FALSE(table.GetValue("absent", count));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(name, "orrery");
    EXPECT_TRUE(table.HasKey("ratio"));
    EXPECT_FALSE(table.HasKey("len"));
}

}  // namespace

namespace {

// An engine object that holds script values, owned by a script instance: the machine closes
// while the object still holds them.
struct Holder {
    // These handles belong to a native object that a script instance owns, so the machine's
    // teardown has to release them while they may still point back at their owner.
    Sqrat::Object value;
    Sqrat::Function callback;
    void Keep(Sqrat::Object v, Sqrat::Function f)
    {
        value = v;
        callback = f;
    }
};

TEST(BindingFunction, ObjectsHoldingScriptValuesDieWithTheMachine)
{
    // Each round builds 20 holders whose table and closure refer back to the holder, plus one
    // holder that keeps itself, and then lets the machine close with all of them alive; the four
    // rounds repeat that teardown on fresh machines.
    for (int round = 0; round < 4; ++round) {
        BareMachine machine;
        Sqrat::Class<Holder> holder(machine.vm(), "Holder");
        holder.Func("Keep", &Holder::Keep);
        Sqrat::RootTable(machine.vm()).Bind("Holder", holder);
        ASSERT_TRUE(machine.Run("keep <- []; for (local i = 0; i < 20; ++i) { local h = Holder(); "
                                "h.Keep({ self = h, n = i }, function() { return h; }); keep.append(h); } "
                                "local loop = Holder(); loop.Keep(loop, null); return 0")
                        .ok);
    }
}

}  // namespace

namespace {

// An integer argument read by a library's own rule: anything that is not a number keeps -1.
struct LooseInteger {
    SQInteger value = -1;
    // Sqrat uses this static reader for a LooseInteger parameter. A non-integer leaves value at
    // -1, so Twice("x") returns -2 instead of raising a type error.
    static LooseInteger FromScript(HSQUIRRELVM v, SQInteger idx)
    {
        LooseInteger result;
        if (sq_gettype(v, idx) == OT_INTEGER)
            sq_getinteger(v, idx, &result.value);
        return result;
    }
};

struct Counter {
    int value = 0;
};

}  // namespace

TEST(BindingFunction, ArgumentCountRulesAndResultsOfBoundFunctions)
{
    BareMachine machine;
    HSQUIRRELVM v = machine.vm();
    Sqrat::RootTable root(v);
    // The text given after a function replaces the default argument-count message, and functions
    // registered without one report wrong number of parameters. FuncIgnoringArguments lets Seven
    // accept any arguments, an empty optional from Maybe reaches the script as null, and Refuse
    // raises its error directly from a raw Squirrel function.
    root.Func("Twice", [](LooseInteger n) { return n.value * 2; }, "Give one number.")
        .Func("Plain", [](int n) { return n; })
        .Overloads("Sum", "One or two.", [](int a) { return a; }, [](int a, int b) { return a + b; })
        .FuncIgnoringArguments("Seven", [] { return 7; })
        .Func("Maybe", [](bool some) { return some ? std::optional<int>(3) : std::nullopt; })
        .SquirrelFunc("Refuse", [](HSQUIRRELVM vm) { return Sqrat::RaiseError(vm, "refused"); });
    Sqrat::Class<Counter> counter(v, "Counter");
    // A bound method gets the instance as its first parameter, so calling Add on the class rather
    // than on an instance is refused as not static.
    counter.Func("Add", [](Counter& self, int n) { return self.value += n; }, "Add takes one.");
    root.Bind("Counter", counter);
    ExpectCases(v, {
                       {"return Twice(4)", true, "8"},
                       {"return Twice(\"x\")", true, "-2"},
                       {"return Twice()", false, "Give one number."},
                       {"return Twice(1, 2)", false, "Give one number."},
                       {"return Plain()", false, "wrong number of parameters"},
                       {"return Sum(2)", true, "2"},
                       {"return Sum(2, 3)", true, "5"},
                       {"return Sum()", false, "One or two."},
                       {"return Seven()", true, "7"},
                       {"return Seven(1, \"a\", null)", true, "7"},
                       {"return Maybe(true)", true, "3"},
                       {"return Maybe(false) == null", true, "true"},
                       {"return Refuse()", false, "refused"},
                       {"return Counter().Add(2)", true, "2"},
                       {"return Counter().Add()", false, "Add takes one."},
                       {"return Counter.Add(1)", false, "this function isn't static"},
                   });
}

TEST(BindingFunction, DelegatesAreSetAndRemoved)
{
    BareMachine machine;
    HSQUIRRELVM v = machine.vm();
    Sqrat::RootTable root(v);
    Sqrat::Table child(v);
    Sqrat::Table parent(v);
    parent.SetValue("inherited", 5);
    root.Bind("child", child);
    // SetDelegate returns true once child delegates to parent, after which a key missing from
    // child is looked up in parent. A non-table delegate or a null target returns false and keeps
    // the earlier delegate, while a null delegate removes it so the lookup fails.
    EXPECT_TRUE(Sqrat::SetDelegate(child, parent));
    EXPECT_EQ(machine.Run("return child.inherited").text, "5");
    sq_pushinteger(v, 3);
    const Sqrat::Object number = Sqrat::Object::FromStack(v, -1);
    sq_pop(v, 1);
    EXPECT_FALSE(Sqrat::SetDelegate(child, number));
    EXPECT_FALSE(Sqrat::SetDelegate(Sqrat::Object(), parent));
    EXPECT_EQ(machine.Run("return child.inherited").text, "5");
    EXPECT_TRUE(Sqrat::SetDelegate(child, Sqrat::Object()));
    EXPECT_FALSE(machine.Run("return child.inherited").ok);
}
