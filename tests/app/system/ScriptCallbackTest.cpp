#include "core/system/ScriptCallback.h"
#include "core/system/ScriptFunctionCallback.h"
#include "app/system/System.h"

#include "core/script/bind/Table.h"
#include "tests/app/support/OrreryMachine.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// An engine object keeping a script table and a script function in holders.
struct Keeper : Orrery::Object {
    explicit Keeper(HSQUIRRELVM v) { AttachSystem(v); }

    Orrery::ScriptCallback table{*this};
    Orrery::ScriptFunctionCallback function{*this};
};

struct HoldCase {
    const char* name;
    bool systemReleased;
    SQUnsignedInteger referencesKept;  // by the holder after it has gone
};

class ScriptCallbackTest : public ::testing::TestWithParam<HoldCase> {};

// While the system is attached a holder gives its references back when it goes; after the system
// has been released it only forgets them (the machine is about to close).
TEST_P(ScriptCallbackTest, HolderHandsItsValueBackThroughTheSystem)
{
    OrreryMachine machine;
    auto system = Orrery::System::Create();
    system->AttachScriptTable(machine.Orrery());
    machine.Run("held <- {}; function HeldFunction() {}");
    Sqrat::Object held = machine.Evaluate("held");
    Sqrat::Object heldFunction = machine.Evaluate("HeldFunction");
    auto references = [&](const Sqrat::Object& value) {
        HSQOBJECT object = value.GetObject();
        return sq_getrefcount(machine.Vm(), &object);
    };
    const SQUnsignedInteger before = references(held);
    const SQUnsignedInteger functionBefore = references(heldFunction);

    auto keeper = std::make_unique<Keeper>(machine.Vm());
    keeper->table = held;
    keeper->function = Sqrat::Function(Sqrat::RootTable(machine.Vm()), heldFunction);
    EXPECT_EQ(references(held), before + 1);
    EXPECT_EQ(references(heldFunction), functionBefore + 1);

    if (GetParam().systemReleased)
        system->Release();
    keeper.reset();
    EXPECT_EQ(references(held), before + GetParam().referencesKept);
    EXPECT_EQ(references(heldFunction), functionBefore + GetParam().referencesKept);
    system->Release();
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptCallbackTest,
                         ::testing::Values(HoldCase{"attached", false, 0}, HoldCase{"released", true, 1}),
                         [](const ::testing::TestParamInfo<HoldCase>& info) { return std::string(info.param.name); });

// A copy or an assignment carries the value, never the owner: a copy made from a member is a
// plain value, and a member assigned from a plain value stays its owner's.
TEST(ScriptCallbackCopyTest, CopiesCarryTheValueOnly)
{
    OrreryMachine machine;
    auto system = Orrery::System::Create();
    system->AttachScriptTable(machine.Orrery());
    machine.Run("held <- {};");
    Sqrat::Object held = machine.Evaluate("held");
    HSQOBJECT object = held.GetObject();
    const SQUnsignedInteger before = sq_getrefcount(machine.Vm(), &object);
    {
        Keeper keeper(machine.Vm());
        keeper.table = Orrery::ScriptCallback(held);
        Orrery::ScriptCallback copy = keeper.table;
        EXPECT_EQ(sq_getrefcount(machine.Vm(), &object), before + 2);
        system->Release();
        // copy has no owner: it releases as a plain value would. keeper.table hands back.
    }
    EXPECT_EQ(sq_getrefcount(machine.Vm(), &object), before + 1);
}

}  // namespace
