/*
 * Tests Probe objects made through Sqrat's shared pool allocator, whose lifetime is shared between
 * the script machine and shared_ptrs held by the engine. Each fixture registers a FakeSystem on a
 * fresh machine and binds Probe and NewThread. The tests read probesAlive and the pool's InUse and
 * Capacity to show several things: whichever side drops last frees the object and gives its chunk
 * back, an object made in a coroutine finds the system, construction without a registered system
 * is a script error, and a live object keeps its system alive.
 */
#include "core/system/Object.h"

#include "core/script/ScriptHost.h"
#include "core/script/bind/Sqrat.h"
#include "tests/core/script/FakeSystem.h"
#include "tests/core/script/ScriptRunner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

// Constructions minus destructions, so a test sees the moment the last owner lets a Probe go;
// atomic because it is shared process-wide.
std::atomic<int> probesAlive{0};

class Probe : public Orrery::Object, public std::enable_shared_from_this<Probe> {
public:
    explicit Probe(HSQUIRRELVM v)
    {
        AttachSystem(v);
        ++probesAlive;
    }
    ~Probe() override { --probesAlive; }
    bool HasSystem() const { return GetSystem() != nullptr; }
    int value = 7;
};

using ProbeAllocator = Sqrat::SharedPoolAllocator<Probe>;

class PooledObjects : public ::testing::Test {
protected:
    // The system is registered before anything can construct a Probe, since the constructor
    // attaches to the system found through the machine.
    PooledObjects()
    {
        system_->Register(machine_.vm());
        Sqrat::Class<Probe, ProbeAllocator> probe(machine_.vm(), "Probe");
        probe.Func("HasSystem", &Probe::HasSystem).Var("value", &Probe::value);
        Sqrat::RootTable(machine_.vm()).Bind("Probe", probe).SquirrelFunc("NewThread", &Orrery::NewThread);
    }
    ~PooledObjects() override { system_->Unregister(machine_.vm()); }

    // Gives the engine its own share of the object the script stored in a root slot.
    std::shared_ptr<Probe> RootProbe(const char* name)
    {
        return Sqrat::RootTable(machine_.vm()).GetSlot(name).Cast<std::shared_ptr<Probe>>();
    }

    // Declared before machine_, so it is destroyed after the machine; the fixture destructor's
    // Unregister runs while both are still alive.
    std::shared_ptr<FakeSystem> system_ = std::make_shared<FakeSystem>();
    ScopedMachine machine_;
};

TEST_F(PooledObjects, ScriptDropsFirstAndTheEngineKeepsTheObject)
{
    ASSERT_TRUE(machine_.Run("probe <- Probe(); probe.value = 11; return 0").ok);
    const std::size_t inUse = ProbeAllocator::Pool()->InUse();
    std::shared_ptr<Probe> held = RootProbe("probe");
    ASSERT_NE(held, nullptr);
    ASSERT_TRUE(machine_.Run("probe = null; return 0").ok);
    EXPECT_EQ(probesAlive, 1);
    EXPECT_EQ(held->value, 11);
    // After the script nulls its slot, held is the only owner left, and resetting it must both
    // destroy the Probe and return one chunk to the pool.
    EXPECT_EQ(held.use_count(), 1);
    held.reset();
    EXPECT_EQ(probesAlive, 0);
    EXPECT_EQ(ProbeAllocator::Pool()->InUse(), inUse - 1);
}

TEST_F(PooledObjects, EngineDropsFirstAndTheScriptKeepsTheObject)
{
    HSQUIRRELVM vm = machine_.vm();
    std::shared_ptr<Probe> made = ProbeAllocator::Make(vm);
    made->value = 3;
    // An instance made by the engine: the class called without its constructor, then Copy.
    Sqrat::Class<Probe, ProbeAllocator> probe(vm, "Probe");
    sq_pushroottable(vm);
    sq_pushstring(vm, "engineMade", -1);
    sq_pushobject(vm, probe.GetObject());
    // Pushes an instance of the class without running its constructor; sq_remove then drops the
    // class, leaving root, key and instance for Copy and newslot.
    sq_createinstance(vm, -1);
    sq_remove(vm, -2);
    ProbeAllocator::Copy(vm, -1, made);
    sq_newslot(vm, -3, SQFalse);
    sq_pop(vm, 1);
    Sqrat::RootTable(vm).SetValue("pushed", made);
    // Three owners: made itself, the instance stored as engineMade, and the value stored as
    // pushed.
    EXPECT_EQ(made.use_count(), 3);
    made.reset();
    EXPECT_EQ(probesAlive, 1);
    // Both names hold the same Probe of value 3, so 3 + 3 + 100 = 106, with 100 only if Make
    // attached the system.
    EXPECT_EQ(machine_.Run("return engineMade.value + pushed.value + (engineMade.HasSystem() ? 100 : 0)").text, "106");
    ASSERT_TRUE(machine_.Run("engineMade = null; return 0").ok);
    EXPECT_EQ(probesAlive, 1);
    ASSERT_TRUE(machine_.Run("pushed = null; return 0").ok);
    EXPECT_EQ(probesAlive, 0);
}

TEST_F(PooledObjects, CollectedInstancesGiveTheirChunksBack)
{
    ASSERT_TRUE(machine_.Run("local keep = Probe(); return 0").ok);
    // The pool is at least 32 chunks after one Probe; making and dropping 1000 one at a time
    // reuses them without growth, while 40 alive at once must grow it to at least 32 + 64.
    const std::size_t capacity = ProbeAllocator::Pool()->Capacity();
    const std::size_t inUse = ProbeAllocator::Pool()->InUse();
    EXPECT_GE(capacity, 32u);
    ASSERT_TRUE(machine_.Run("for (local i = 0; i < 1000; ++i) { local p = Probe(); p.value = i; } return 0").ok);
    EXPECT_EQ(ProbeAllocator::Pool()->Capacity(), capacity);
    EXPECT_EQ(ProbeAllocator::Pool()->InUse(), inUse);
    ASSERT_TRUE(machine_.Run("many <- []; for (local i = 0; i < 40; ++i) many.append(Probe()); return 0").ok);
    EXPECT_GE(ProbeAllocator::Pool()->Capacity(), 32u + 64u);
    ASSERT_TRUE(machine_.Run("many = null; return 0").ok);
    EXPECT_EQ(probesAlive, 0);
}

TEST_F(PooledObjects, ObjectMadeInACoroutineFindsTheSystem)
{
    const ScriptResult result =
        machine_.Run("local t = NewThread(function() { return Probe(); }, 64); local p = t.call(); return p.HasSystem()");
    EXPECT_TRUE(result.ok) << result.text;
    EXPECT_EQ(result.text, "true");
    EXPECT_EQ(probesAlive, 0);
}

TEST_F(PooledObjects, NoSystemRaisesAScriptError)
{
    system_->Unregister(machine_.vm());
    const ScriptResult result = machine_.Run("local p = Probe(); return 0");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.text, "no system is registered on this machine");
    EXPECT_EQ(probesAlive, 0);
    // Registered again so the fixture destructor's Unregister has a registration to undo.
    system_->Register(machine_.vm());
}

TEST_F(PooledObjects, ObjectsKeepTheSystemAlive)
{
    ASSERT_TRUE(machine_.Run("probe <- Probe(); return 0").ok);
    std::weak_ptr<FakeSystem> watch = system_;
    system_->Unregister(machine_.vm());
    system_.reset();
    // After the fixture drops its reference and unregisters, only the live Probe can still be
    // holding the system.
    EXPECT_FALSE(watch.expired());
    ASSERT_TRUE(machine_.Run("probe = null; return 0").ok);
    EXPECT_TRUE(watch.expired());
    // A new system is registered for the fixture destructor to unregister.
    system_ = std::make_shared<FakeSystem>();
    system_->Register(machine_.vm());
}

}  // namespace
