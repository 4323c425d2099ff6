#pragma once

// Pieces that player and layer tests share: a script machine, an image-like test resource that
// hands out a texture handle, and a layout that records what the player asks of it.

#include <squirrel.h>

#include <memory>
#include <string>
#include <vector>

#include "support/script/ScriptMachine.h"
#include "support/zan/RecordingGraphics.h"
#include "core/script/bind/Sqrat.h"
#include "zan/core/resource/ImageResource.h"
#include "zan/core/resource/RenderTarget.h"
#include "zan/core/resource/Resource.h"
#include "zan/core/resource/ResourceBinding.h"
#include "zan/core/script/FlexibleClass.h"
#include "zan/core/script/ZanResourceAllocator.h"
#include "zan/core/serial/Binder.h"
#include "zan/core/serial/Record.h"
#include "zan/core/document/Layer.h"
#include "zan/core/document/LayerLayout.h"
#include "zan/core/document/ScriptResource.h"

namespace Zan::Testing {

// A script machine whose binding data exists; closed last.
using Machine = ::Testing::BindingMachine;

// Texture handles that hold a bare counted object (the recording backend never looks inside).
struct FakeTexture {
    static TextureHandle Handle(int width, int height)
    {
        TextureHandle handle(new Counted());
        handle.info = TexturePtrInfo{width, height, width, height, 21};
        return handle;
    }
};

// A resource made by a test, held only by the handle returned: the creator's count is given up
// at once, so the resource goes with its last holder instead of keeping itself alive.
template <class T>
std::shared_ptr<Resource> Held(T* made)
{
    std::shared_ptr<Resource> handle = made->GetSelf();
    ReleaseReference(made);
    return handle;
}

// A layer held only by the handle returned. A layer owns itself until ReleaseSelf, which its
// document does when it goes; a test's layer outside a document would otherwise never go.
inline std::shared_ptr<Layer> HeldLayer()
{
    std::shared_ptr<Layer> layer = Layer::CreateShared();
    layer->ReleaseSelf();
    return layer;
}

// An image resource that notes the stage calls it gets.
class TestImage : public ImageResource {
public:
    std::shared_ptr<Resource> Clone() override { return Held(new TestImage(*this)); }
    void SetTime(int milliseconds) override { log.push_back("SetTime(" + std::to_string(milliseconds) + ")"); }
    void OnBeginStage(int time) override { log.push_back("OnBeginStage(" + std::to_string(time) + ")"); }
    void OnEndStage() override { log.push_back("OnEndStage"); }

    std::vector<std::string> log;
};

// A render target whose per-frame refresh draws nothing, so that recorded calls stay the
// player's own.
class TestTarget final : public RenderTarget {
public:
    std::shared_ptr<Resource> Clone() override
    {
        auto* copy = new TestTarget(*this);
        copy->texture = texture;
        return Held(copy);
    }
    void Update() override {}
};

// Makes the test resources known to the script paths.
inline void RegisterTestResources()
{
    RegisterResourceScriptType<ImageResource>();
    RegisterResourceScriptType<RenderTarget>();
}

// A layout that records its calls into a shared list, tagged with its owner's name.
class TestLayout final : public LayerLayout {
public:
    static Binder<TestLayout>& ClassBinder()
    {
        static Binder<TestLayout> binder("TestLayout", nullptr);
        return binder;
    }
    static void DeclareProperties(TMemBinder<TestLayout>& properties) { properties.AddProperty<int>("tag", &TestLayout::tag); }

    bool Save(IFileIO* stream) override { return stream && WritePropertyRecord(stream, this); }
    bool Load(IFileIO* stream, int version) override { return stream && version == 1 && ReadPropertyRecord(stream, this); }
    bool QueryType(const std::type_info& type, void** out) override { return QueryTypeOf<TestLayout, void>(this, type, out); }
    void Release() override { delete this; }
    IPropertyBinder* GetClassId() override { return &ClassBinder(); }
    std::shared_ptr<LayerLayout> Clone() override
    {
        auto copy = std::make_shared<TestLayout>();
        copy->tag = tag;
        copy->sink = sink;
        return copy;
    }
    HRESULT SetOwner(const std::shared_ptr<Layer>& owner) override
    {
        if (!owner)
            return E_FAIL;
        owner_ = owner;
        return S_OK;
    }
    HRESULT Update() override
    {
        Note("Update");
        return S_OK;
    }
    HRESULT Render(float x, float y) override
    {
        Note("Render(" + std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y)) + ")");
        return S_OK;
    }
    HRESULT BindToScript() override
    {
        std::shared_ptr<Layer> owner = owner_.lock();
        if (!owner || owner->scriptTable_.IsNull())
            return E_FAIL;
        HSQUIRRELVM v = owner->scriptTable_.GetVM();
        Sqrat::Table layout(v);
        layout.SetValue("tag", tag);
        owner->layoutObject = layout;
        Sqrat::Table(owner->scriptTable_).Bind("layout", layout);
        owner->alpha = &alpha;
        Note("BindToScript");
        return S_OK;
    }

    int tag = 0;
    float alpha = 1.0f;
    // Where calls are noted as "<layer>.<call>" (for example the recording backend's calls).
    std::vector<std::string>* sink = nullptr;

private:
    void Note(const std::string& call)
    {
        std::shared_ptr<Layer> owner = owner_.lock();
        if (sink)
            sink->push_back((owner ? owner->stName : std::string("?")) + "." + call);
    }
    std::weak_ptr<Layer> owner_;
};

}  // namespace Zan::Testing
