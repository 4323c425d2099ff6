// Every resource class the libraries register reaches the calls that take a resource: its script
// instance leads back to the resource itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/script/ScriptMachine.h"
#include "zan/core/ZanCore.h"
#include "zan/core/document/ScriptResource.h"
#include "zan/core/resource/Resource.h"
#include "zan/core/serial/BinderRegistry.h"
#include "zan/core/serial/IPropertyBinder.h"
#include "zan/view/ZanView.h"

namespace {

TEST(ClassListTest, EveryRegisteredResourceClassComesBackFromItsScriptInstance)
{
    Zan::RegisterCoreClasses();
    Zan::RegisterViewClasses();
    ::Testing::BindingMachine machine;
    HSQUIRRELVM v = machine.Vm();
    std::vector<std::string> resourceClasses;
    // Makes one object from each registered binder and keeps only those that are Resources. Every
    // other serializable is disposed of at once.
    for (const auto& [name, binder] : Zan::GetBinderRegistry()) {
        Zan::ISerializable* object = nullptr;
        if (binder == nullptr || !binder->CreateSerializable(&object) || object == nullptr)
            continue;
        auto* resource = dynamic_cast<Zan::Resource*>(object);
        if (resource == nullptr) {
            Zan::DisposeSerializable(object);
            continue;
        }
        // Taking the self handle and then dropping the creator's reference leaves held as the only
        // owner. The resource therefore goes at the end of each pass.
        std::shared_ptr<Zan::Resource> held = resource->GetSelf();
        Zan::ReleaseReference(resource);
        resourceClasses.push_back(name);
        const SQInteger top = sq_gettop(v);
        // Exactly one value must be pushed. Reading it back must give the same pointer, and the
        // stack is reset so every class starts at the same depth.
        ASSERT_EQ(resource->PushToScript(v), 1) << name;
        EXPECT_EQ(Zan::ResourceFromScript(v, -1), resource) << name;
        sq_settop(v, top);
    }
    // The classes a document may hold, at least.
    for (const char* known : {"ImageResource", "RenderTarget", "ZanFileResource", "BitmapFontResource"})
        EXPECT_NE(std::find(resourceClasses.begin(), resourceClasses.end(), known), resourceClasses.end()) << known;
}

}  // namespace
