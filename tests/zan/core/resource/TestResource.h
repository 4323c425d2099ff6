/*
 * A minimal Zan::Resource that counts its destructions in a static counter the tests reset. Its
 * binder exposes resourceID and name as properties. Save and Load write and read a property
 * record, and Load accepts version 1 only. The script class exposes just resourceID through the
 * Zan resource allocator. Table binding and pushing go to the shared Zan helpers, while Release
 * deletes at once without looking at counts.
 */
#pragma once

#include "zan/core/resource/Resource.h"
#include "zan/core/resource/ResourceBinding.h"
#include "zan/core/script/FlexibleClass.h"
#include "zan/core/script/ZanResourceAllocator.h"
#include "zan/core/serial/Binder.h"
#include "zan/core/serial/Record.h"

namespace ZanTest {

// A resource with the binding conventions and nothing else; counts its destructions.
class TestResource : public Zan::Resource {
public:
    TestResource() = default;
    ~TestResource() override { ++destroyed; }

    static Zan::Binder<TestResource>& ClassBinder()
    {
        // One binder is shared by every instance and built on first use; GetClassId hands out its
        // address.
        static Zan::Binder<TestResource> binder("TestResource", nullptr);
        return binder;
    }
    static void DeclareProperties(Zan::TMemBinder<TestResource>& properties)
    {
        // These two entries are what WritePropertyRecord and ReadPropertyRecord go through.
        properties.AddProperty<int>("resourceID", &TestResource::resourceID);
        properties.AddProperty<std::string>("stName", &TestResource::name);
    }

    bool Save(Zan::IFileIO* stream) override { return stream && Zan::WritePropertyRecord(stream, this); }
    bool Load(Zan::IFileIO* stream, int version) override
    {
        // A null stream or any version but 1 fails before anything is read.
        return stream && version == 1 && Zan::ReadPropertyRecord(stream, this);
    }
    void Release() override { delete this; }
    Zan::IPropertyBinder* GetClassId() override { return &ClassBinder(); }

    HRESULT RegisterScriptClass(HSQUIRRELVM v) override
    {
        if (v == nullptr)
            return E_INVALIDARG;
        // The class is named Zan::TestResource inside the VM but bound in the root table as
        // TestResource.
        Zan::SqratEx::FlexibleClass<TestResource, Zan::SqratEx::ZanResourceAllocator<TestResource>> cls(
            v, "Zan::TestResource");
        cls.Var("resourceID", &TestResource::resourceID);
        Sqrat::RootTable(v).Bind("TestResource", cls);
        return S_OK;
    }
    HRESULT BindToTable(Sqrat::Object& table, const char* name) override
    {
        return Zan::BindResourceToTable(*this, table, name);
    }
    HRESULT BindToTableByName(Sqrat::Object& table, const char* name) override
    {
        return Zan::BindResourceToTableByName(*this, table, name);
    }
    SQInteger PushToScript(HSQUIRRELVM v) override { return Zan::PushResourceToScript(*this, v); }
    std::shared_ptr<Zan::Resource> Clone() override
    {
        // The copy's handle adds a count, and releasing the creator's count leaves the returned
        // handle as the sole owner.
        auto* copy = new TestResource(*this);
        std::shared_ptr<Zan::Resource> handle = copy->GetSelf();
        Zan::ReleaseReference(copy);
        return handle;
    }
    std::string GetSourceName() override { return name; }
    void Update() override {}
    void OnRendered() override {}
    void SetTime(int) override {}
    void OnBeginStage(int) override {}
    void OnEndStage() override {}

    // Being inline, the counter has one definition although the header may be included more than
    // once.
    static inline int destroyed = 0;
};

}  // namespace ZanTest
