/*
 * Tests the life of a counted resource and how it reaches scripts. The creator's count starts at
 * one, and each handle from GetSelf adds one. The object is destroyed exactly once, when the last
 * count goes. Registering the script class leaves the VM stack as it was and makes the class only
 * once per machine. A plain table binding adds no count, while a by-name binding holds one until
 * the script lets go. The last test pins MakeRelativePath on drive, slash and case edge cases.
 */
#include "tests/zan/core/resource/TestResource.h"
#include "zan/core/resource/MakeRelativePath.h"

#include "core/script/bind/MachineData.h"
#include "support/script/ScriptMachine.h"

#include <gtest/gtest.h>

#include <squirrel.h>

namespace {

using ZanTest::TestResource;

using Machine = ::Testing::ScriptMachine;

TEST(ResourceTest, NewResourceDefaults)
{
    auto* resource = new TestResource;
    EXPECT_EQ(resource->resourceID, -1);
    EXPECT_EQ(resource->GetName(), "Resource#");
    EXPECT_EQ(resource->SelfUseCount(), 1);
    // Only the creator's count exists here, so this release is the last one.
    Zan::ReleaseReference(resource);
}

TEST(ResourceTest, LastCountDestroysOnce)
{
    // destroyed is static and shared by every test, so it is reset before counting.
    TestResource::destroyed = 0;
    auto* resource = new TestResource;
    // The handle adds a count: 1 + 1 = 2, and the later release leaves the handle as the only
    // owner.
    std::shared_ptr<Zan::Resource> layer = resource->GetSelf();
    EXPECT_EQ(resource->SelfUseCount(), 2);
    Zan::ReleaseReference(resource);
    Zan::ReleaseReference(resource);  // a second release of the creator's count does nothing
    EXPECT_EQ(TestResource::destroyed, 0);
    layer.reset();
    EXPECT_EQ(TestResource::destroyed, 1);
}

TEST(ResourceTest, DiscardedByALoaderItEndsThroughItsHandle)
{
    TestResource::destroyed = 0;
    Zan::ISerializable* object = nullptr;
    // This is the path a loader takes; disposing must end the object through its own handle,
    // giving exactly one destruction.
    ASSERT_TRUE(TestResource::ClassBinder().CreateSerializable(&object));
    Zan::DisposeSerializable(object);
    EXPECT_EQ(TestResource::destroyed, 1);
}

TEST(ResourceTest, ReleasedOutrightItIsNotDestroyedAgain)
{
    TestResource::destroyed = 0;
    auto* resource = new TestResource;
    // TestResource::Release deletes directly, bypassing the counts; the anchor must notice and
    // must not delete a second time.
    std::shared_ptr<Zan::ResourceAnchor> anchor = resource->SelfAnchor();
    resource->Release();
    EXPECT_EQ(TestResource::destroyed, 1);
    EXPECT_FALSE(anchor->Holds());
    anchor.reset();
    EXPECT_EQ(TestResource::destroyed, 1);
}

TEST(ResourceTest, RegisteringTwiceKeepsTheStackAndMakesTheClassOnce)
{
    Machine machine;
    auto* resource = new TestResource;
    // A registration that left a pushed value behind would raise the top above this mark.
    const SQInteger top = sq_gettop(machine.Vm());
    ASSERT_EQ(resource->RegisterScriptClass(machine.Vm()), S_OK);
    EXPECT_EQ(sq_gettop(machine.Vm()), top);
    auto* machineData = Sqrat::detail::MachineData::Find(machine.Vm());
    ASSERT_NE(machineData, nullptr);
    // Class data lives per VM in MachineData, keyed by type; the second registration must hand
    // back this same entry.
    const auto* first = machineData->FindClass(typeid(TestResource));
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(resource->RegisterScriptClass(machine.Vm()), S_OK);
    EXPECT_EQ(sq_gettop(machine.Vm()), top);
    EXPECT_EQ(machineData->FindClass(typeid(TestResource)), first);
    EXPECT_EQ(resource->RegisterScriptClass(nullptr), E_INVALIDARG);
    Zan::ReleaseReference(resource);
}

TEST(ResourceTest, ClosingTheMachineFreesTheClassData)
{
    Machine machine;
    auto* resource = new TestResource;
    ASSERT_EQ(resource->RegisterScriptClass(machine.Vm()), S_OK);
    // The token expires only when Close frees the machine data.
    std::weak_ptr<void> life = Sqrat::detail::MachineData::Find(machine.Vm())->LifeToken();
    EXPECT_FALSE(life.expired());
    machine.Close();
    EXPECT_TRUE(life.expired());
    Zan::ReleaseReference(resource);
}

TEST(ResourceTest, CountedAndPlainInstances)
{
    TestResource::destroyed = 0;
    Machine machine;
    auto* resource = new TestResource;
    resource->SetName("named");
    Sqrat::Table table(machine.Vm());
    Sqrat::RootTable(machine.Vm()).Bind("t", table);

    // An empty or null name, or an Object that is no table, is refused before anything is bound.
    EXPECT_EQ(resource->BindToTable(table, ""), E_FAIL);
    EXPECT_EQ(resource->BindToTable(table, nullptr), E_FAIL);
    Sqrat::Object none;
    EXPECT_EQ(resource->BindToTable(none, "x"), E_FAIL);
    EXPECT_EQ(resource->BindToTableByName(none, "x"), E_FAIL);

    // A plain binding takes no count: the count is still 1 after pushing a copy, and settop drops
    // it.
    ASSERT_EQ(resource->BindToTable(table, "plain"), S_OK);
    EXPECT_EQ(resource->SelfUseCount(), 1);
    const SQInteger top = sq_gettop(machine.Vm());
    EXPECT_EQ(resource->PushToScript(machine.Vm()), 1);
    sq_settop(machine.Vm(), top);
    EXPECT_EQ(resource->SelfUseCount(), 1);

    // Each by-name binding adds a count (1 + 2 = 3), and an empty name falls back to the
    // resource's own name.
    ASSERT_EQ(resource->BindToTableByName(table, "one"), S_OK);
    ASSERT_EQ(resource->BindToTableByName(table, ""), S_OK);
    EXPECT_EQ(resource->SelfUseCount(), 3);
    EXPECT_TRUE(table.HasKey("named"));
    std::shared_ptr<Zan::Resource> layer = resource->GetSelf();

    // Both table entries reach the same C++ object, so a write through one is seen as 12.
    EXPECT_EQ(machine.Run("t.one.resourceID = 12; ::seen <- t.named.resourceID;"), "");
    EXPECT_EQ(resource->resourceID, 12);

    // Counts are creator, layer, t.one and t.named (4); dropping the creator and t.one leaves 2,
    // since t.plain holds none.
    Zan::ReleaseReference(resource);
    EXPECT_EQ(machine.Run("delete t.one; delete t.plain;"), "");
    machine.Collect();
    EXPECT_EQ(resource->SelfUseCount(), 2);
    layer.reset();
    EXPECT_EQ(TestResource::destroyed, 0);
    // t.named holds the last count, so destruction waits for the collector.
    EXPECT_EQ(machine.Run("delete t.named;"), "");
    machine.Collect();
    EXPECT_EQ(TestResource::destroyed, 1);
}

TEST(ResourceTest, ScriptsCannotConstructResources)
{
    Machine machine;
    auto* resource = new TestResource;
    ASSERT_EQ(resource->RegisterScriptClass(machine.Vm()), S_OK);
    // The script may call the constructor, but using the result must raise, which sets failed.
    EXPECT_EQ(machine.Run("::made <- TestResource(); ::failed <- false;"
                          " try { ::made.resourceID = 3; } catch (e) { ::failed = true; }"),
              "");
    bool failed = false;
    EXPECT_TRUE(Sqrat::RootTable(machine.Vm()).GetValue("failed", failed));
    EXPECT_TRUE(failed);
    Zan::ReleaseReference(resource);
}

TEST(ResourceTest, CountReleasedAfterTheResourceWasDeletedIsReported)
{
    Machine machine;
    auto* resource = new TestResource;
    Sqrat::Table table(machine.Vm());
    ASSERT_EQ(resource->BindToTableByName(table, "r"), S_OK);
    // The object is deleted while t.r still holds a count, and closing the machine must report
    // that count on stderr.
    resource->Release();
    testing::internal::CaptureStderr();
    table = Sqrat::Table();
    machine.Close();
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("Zan::Resource"), std::string::npos);
}

TEST(ResourceTest, MakeRelativePathCases)
{
    struct Case {
        const char* path;
        const char* base;
        const char* expected;
    };
    // A different drive, a drive-letter case mismatch, a relative path or base, or mixed root
    // styles leave the path unchanged; backslashes come out as slashes.
    const Case cases[] = {
        {"C:/data/img/a.png", "C:/data/doc", "../img/a.png"},
        {"C:\\data\\img\\a.png", "C:\\data", "img/a.png"},
        {"C:/x/a.png", "D:/x", "C:/x/a.png"},
        {"C:/data/doc", "C:/data/doc", ""},
        {"C:/data/doc/a/b.png", "C:/data/doc", "a/b.png"},
        {"C:/data/doc/", "C:/data/doc", ""},
        {"C:/data", "C:/data/doc/deep", "../../data"},
        {"c:/data/a.png", "C:/data", "c:/data/a.png"},
        {"img/a.png", "C:/data", "img/a.png"},
        {"C:/data/a.png", "data", "C:/data/a.png"},
        {"/home/game/data/img/a.png", "/home/game/data/doc", "../img/a.png"},
        {"/home/game/a.png", "/home/game", "a.png"},
        {"/home/game/a.png", "C:/home/game", "/home/game/a.png"},
        {"\\home\\game\\a.png", "/home/game", "a.png"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Zan::MakeRelativePath(c.path, c.base), c.expected) << c.path << " from " << c.base;
}

}  // namespace
