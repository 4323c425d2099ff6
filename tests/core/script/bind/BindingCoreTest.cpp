/*
 * Binds free functions and a small vector struct into a bare Squirrel machine through Sqrat, then
 * runs script snippets to check how arguments are converted, how wrong types and wrong counts are
 * reported, and that registration leaves the VM stack as it was. The fixture constructor registers
 * everything on the root table, and gtest builds a new fixture for each TEST_F, so every test
 * starts from the same bindings on a fresh machine. ExpectCases pairs each snippet with whether it
 * should succeed and the exact text of its result or error. The last test makes two kinds of slot
 * that cannot be created and checks that each registration throws a Sqrat::Exception.
 */
#include "core/script/bind/Sqrat.h"

#include "tests/core/script/bind/BareMachine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

// Plain value type bound as the script class Vec: its three floats are script variables, Length is
// both a method and a read-only property, and Add becomes the script's + operator.
struct Vec {
    float x = 0, y = 0, z = 0;
    float Length() const { return std::sqrt(x * x + y * y + z * z); }
    void Mul(float s)
    {
        x *= s;
        y *= s;
        z *= s;
    }
    // Returns a new Vec and leaves both operands unchanged, which the a + b case checks by reading
    // a.x and b.x afterwards.
    Vec Add(const Vec& other) const { return Vec{x + other.x, y + other.y, z + other.z}; }
};

// These identity functions each take one argument type, so a script's result shows exactly what
// the binding turned its argument into; TakeText wraps the value in angle brackets to prove the
// string reached native code.
int TakeInt(int value) { return value; }
float TakeFloat(float value) { return value; }
bool TakeBool(bool value) { return value; }
std::string TakeText(const std::string& value) { return "<" + value + ">"; }
const char* TakeChars(const char* value) { return value; }
int Sum3(int a, int b, int c) { return a + b + c; }

class BindingCore : public ::testing::Test {
protected:
    BindingCore()
    {
        Sqrat::RootTable root(machine.vm());
        root.Func("TakeInt", &TakeInt)
            .Func("TakeFloat", &TakeFloat)
            .Func("TakeBool", &TakeBool)
            .Func("TakeText", &TakeText)
            .Func("TakeChars", &TakeChars)
            .Func("Sum3", &Sum3);
        Sqrat::Class<Vec> vec(machine.vm(), "Vec");
        vec.Var("x", &Vec::x).Var("y", &Vec::y).Var("z", &Vec::z);
        // fixedZ reads the same member as z but through ConstVar, so scripts can read it while any
        // write fails as a missing index; length is a getter-only property and refuses assignment
        // the same way.
        vec.Prop("length", &Vec::Length).ConstVar("fixedZ", &Vec::z);
        // Binding Add under the name _add makes it Squirrel's addition metamethod, so a + b in a
        // script calls Vec::Add.
        vec.Func("Length", &Vec::Length).Func("Mul", &Vec::Mul).Func("_add", &Vec::Add);
        root.Bind("Vec", vec);
    }
    BareMachine machine;
};

TEST_F(BindingCore, ConvertsArgumentsAndReportsErrors)
{
    // Floats truncate toward zero (7.9 gives 7, -7.9 gives -7) and booleans become 0 or 1, while
    // strings and null are refused rather than parsed. 0x1FFFFFFFF keeps only its low 32 bits, all
    // ones, which read as -1. A bool parameter follows script truthiness, so an empty string is
    // true and null is false. Argument counts must match exactly.
    ExpectCases(machine.vm(), {
        {"return TakeInt(7)", true, "7"},
        {"return TakeInt(7.9)", true, "7"},
        {"return TakeInt(-7.9)", true, "-7"},
        {"return TakeInt(true)", true, "1"},
        {"return TakeInt(0x1FFFFFFFF)", true, "-1"},
        {"return TakeInt(\"7\")", false, "wrong type (integer expected, got string)"},
        {"return TakeInt(null)", false, "wrong type (integer expected, got null)"},
        {"return TakeFloat(2)", true, "2"},
        {"return TakeFloat(2.5)", true, "2.5"},
        {"return TakeFloat(false)", true, "0"},
        {"return TakeFloat(\"x\")", false, "wrong type (float expected, got string)"},
        {"return TakeFloat({})", false, "wrong type (float expected, got table)"},
        {"return TakeFloat([])", false, "wrong type (float expected, got array)"},
        {"return TakeFloat(Vec())", false, "wrong type (float expected, got instance)"},
        {"return TakeBool(0)", true, "false"},
        {"return TakeBool(null)", true, "false"},
        {"return TakeBool(\"\")", true, "true"},
        {"return TakeBool(3)", true, "true"},
        {"return TakeText(\"abc\")", true, "<abc>"},
        {"return TakeText(12)", true, "<12>"},
        {"return TakeText(1.5)", true, "<1.5>"},
        {"return TakeText(true)", true, "<true>"},
        {"return TakeChars(\"x\")", true, "x"},
        {"return TakeInt()", false, "wrong number of parameters"},
        {"return TakeInt(1, 2)", false, "wrong number of parameters"},
        {"return Sum3(1, 2, 3)", true, "6"},
        {"return Sum3(1, 2)", false, "wrong number of parameters"},
    });
}

TEST_F(BindingCore, ClassWithVariablesPropertiesAndMethods)
{
    // The last two cases check value behaviour. For c = a + b, c.x is 3 while a and b keep 1 and
    // 2, so 3*100 + 1*10 + 2 = 312. clone copies the instance, so writing b.x leaves a.x at 5,
    // giving 56.
    ExpectCases(machine.vm(), {
        {"local v = Vec(); return v.x", true, "0"},
        {"local v = Vec(); v.x = 3; v.y = 4; return v.Length()", true, "5"},
        {"local v = Vec(); v.x = 3; v.y = 4; return v.length", true, "5"},
        {"local v = Vec(); v.x = 1; v.Mul(3); return v.x", true, "3"},
        {"local v = Vec(); v.x = \"a\"; return v.x", false, "wrong type (float expected, got string)"},
        {"local v = Vec(); v.length = 1; return 0", false, "the index 'length' does not exist"},
        {"local v = Vec(); return v.missing", false, "the index 'missing' does not exist"},
        {"local v = Vec(); v.z = 2; return v.fixedZ", true, "2"},
        {"local v = Vec(); v.fixedZ = 2; return 0", false, "the index 'fixedZ' does not exist"},
        {"local v = Vec(); return v.Mul()", false, "wrong number of parameters"},
        {"return Vec.Length()", false, "this function isn't static"},
        {"local a = Vec(); a.x = 1; local b = Vec(); b.x = 2; local c = a + b; return c.x * 100 + a.x * 10 + b.x", true, "312"},
        {"local a = Vec(); a.x = 5; local b = clone a; b.x = 6; return a.x * 10 + b.x", true, "56"},
    });
}

TEST_F(BindingCore, RegistrationLeavesTheStackAsItWas)
{
    // Rebinding an already bound class name and adding a root function must pop whatever they
    // push; comparing the stack top before and after catches any value left behind.
    const SQInteger top = sq_gettop(machine.vm());
    Sqrat::Class<Vec> again(machine.vm(), "Vec");
    again.Func("Length", &Vec::Length);
    Sqrat::RootTable(machine.vm()).Func("TakeInt", &TakeInt);
    EXPECT_EQ(sq_gettop(machine.vm()), top);
}

// A slot that cannot be created is reported, whichever registration call meets it, and the
// stack is left as it was: a new field of a class that already has instances, and a slot of a
// value that takes none.
TEST_F(BindingCore, FailedSlotCreationIsReported)
{
    HSQUIRRELVM v = machine.vm();
    // Making an instance of Locked means the class refuses new members from then on, which gives
    // the first kind of slot that cannot be created.
    ASSERT_TRUE(machine.Run("class Locked {} ::locked <- Locked(); return 0;").ok);
    const SQInteger top = sq_gettop(v);
    sq_pushroottable(v);
    sq_pushstring(v, "Locked", -1);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, -2)));
    // Both handles are taken from the stack before it is reset to top, so every registration below
    // starts with the stack exactly at top.
    Sqrat::Table lockedClass(Sqrat::Object::FromStack(v, -1));
    sq_pushinteger(v, 5);
    // A handle to the integer 5 used as a table gives the second kind of slot that cannot be
    // created.
    Sqrat::Table notATable(Sqrat::Object::FromStack(v, -1));
    sq_settop(v, top);
    const std::function<void()> registrations[] = {
        [&] { lockedClass.Bind("bound", Sqrat::Table(v)); },
        [&] { lockedClass.SetValue("value", 3); },
        [&] { notATable.Func("TakeInt", &TakeInt); },
        [&] { notATable.SquirrelFunc("Native", [](HSQUIRRELVM) -> SQInteger { return 0; }); },
    };
    // Each registration must throw, so reaching ADD_FAILURE means the error was dropped; the stack
    // top is checked after every registration, thrown or not.
    for (const auto& registration : registrations) {
        try {
            registration();
            ADD_FAILURE() << "the failed slot creation was dropped";
        } catch (const Sqrat::Exception& error) {
            EXPECT_NE(std::string(error.what()).find("cannot bind '"), std::string::npos) << error.what();
        }
        EXPECT_EQ(sq_gettop(v), top);
    }
}

}  // namespace
