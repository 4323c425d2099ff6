#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/script/bind/Sqrat.h"
#include "host/win32/Win32Types.h"
#include "zan/core/document/KeyFrame.h"
#include "zan/core/script/FlexibleClass.h"
#include "zan/core/script/Script.h"
#include "zan/core/serial/SerialClass.h"
#include "zan/core/document/RenderCommand.h"

namespace Zan {

class Layer;
class LayerLayout;
class Player;
class Resource;
class ZanData;

// Where a bound layout exposes its values to the layer's script variables of the same names;
// a null pointer reads as null and ignores writes.
struct AliasPtr {
    float* roll_x = nullptr;
    float* roll_y = nullptr;
    float* roll_z = nullptr;
    float* cor_x = nullptr;
    float* cor_y = nullptr;
    float* cor_z = nullptr;
    float* scale_x = nullptr;
    float* scale_y = nullptr;
    float* scale_z = nullptr;
    float* cos_x = nullptr;
    float* cos_y = nullptr;
    float* cos_z = nullptr;
    float* alpha = nullptr;
    int* blend = nullptr;
    int* colorR = nullptr;
    int* colorG = nullptr;
    int* colorB = nullptr;
};

struct LayerData {
    std::vector<std::weak_ptr<Layer>> children;
    std::weak_ptr<Layer> parent;
    bool expand = true;
    int resourceID = -1;
    std::shared_ptr<Resource> resource;
    int layerID = -1;
    int parentID = -1;
    std::string stName = "Layer_";
    bool visible = true;
    bool debugOnly = false;
    bool useKeyTimeline = true;
    float dst_x = 0.0f, dst_y = 0.0f, dst_z = 0.0f;
    float ox = 0.0f, oy = 0.0f, oz = 0.0f;
    float prev_x = 0.0f, prev_y = 0.0f, prev_z = 0.0f;
    std::vector<std::unique_ptr<KeyFrame>> keys;
    // Objects stored with the layer by class id; ended through their disposal.
    std::vector<ISerializable*> timelines;
    Script script;
    // The layer's script class instance once bound (null otherwise).
    SqratEx::Instance scriptInstance;
};

// One element of a document's layer tree: identity, placement, key frames with their layouts,
// the resource they draw, the layer's script and its script face, and the blits its scripts
// queue. Owns itself until ReleaseSelf; parents and children refer to each other weakly.
// Game thread only.
class Layer final : public SerialClass<Layer, BaseSerializable>, public AliasPtr, public LayerData {
public:
    static constexpr const char* kClassKey = "Layer";
    static constexpr const char* kLegacyKey = ".?AVCZanLayer@@";
    static void DeclareProperties(TMemBinder<Layer>& properties);

    Layer();
    ~Layer() override;
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    static std::shared_ptr<Layer> CreateShared();
    void ReleaseSelf() { self_.reset(); }
    std::shared_ptr<Layer> GetSelf() const { return weakSelf_.lock(); }
    // Owning objects give up their self handle instead of being deleted under it.
    void Dispose() override { ReleaseSelf(); }

    bool Save(IFileIO* stream) override;
    bool Load(IFileIO* stream, int version) override;
    void Release() override { ReleaseSelf(); }

    std::shared_ptr<Layer> Clone();
    // Leaves the old parent's children and joins the new one's (none when empty).
    void SetParent(const std::shared_ptr<Layer>& parent);
    HRESULT AssociateResource(Resource* resource);
    HRESULT SetResource(const std::shared_ptr<Resource>& resource);
    float GetWorldPosition(float* x, float* y, float* z) const;
    HRESULT BindToScript(const Sqrat::Object& parentTable);
    HRESULT OnNextItem() { return CallMenuEvent("OnNextItem"); }
    HRESULT OnPrevItem() { return CallMenuEvent("OnPrevItem"); }
    HRESULT GetEnvTable() { return CallMenuEvent("GetEnvTable"); }
    HRESULT OnCancel() { return CallMenuEvent("OnCancel"); }
    HRESULT OnNextPage() { return CallMenuEvent("OnNextPage"); }
    HRESULT OnPrevPage() { return CallMenuEvent("OnPrevPage"); }

    // Per tick: E_FAIL while unbound; copies the position to prev_* and runs the script's Update.
    HRESULT Update();
    int SelectKeyForFrame(int frame, const std::vector<std::shared_ptr<Resource>>& resources);
    int SetCurrentKey(int index, const std::vector<std::shared_ptr<Resource>>& resources);
    int GetCurrentKey() const { return currentKey_; }
    // The current key's layout, or null.
    LayerLayout* CurrentLayout() const;

    // Blits queued by the layer's scripts (the resource must be an image); alpha is clamped.
    void QueueBlit(RenderCommand command, Resource* resource);
    // Per tick: the pending commands become current.
    void SwapCommands();
    void ClearCommands();
    int PrepareBlits();
    int DrawBlits(float x, float y, Player& player);
    HRESULT UnbindScript();
    // The layer's script table (instance member "script"); null when unbound.
    Sqrat::Object GetScriptTable() const { return scriptTable_; }
    const Sqrat::Object& ScriptTable() const { return scriptTable_; }
    static HRESULT RegisterScriptClass(HSQUIRRELVM v);

    // Nulls every alias pointer into the bytes of a layout that is going away.
    void ForgetAliasesInto(const void* layout, std::size_t size);

    float Width() const;
    float Height() const;

    // The document the layer belongs to (not owned).
    ZanData* document = nullptr;
    int blendMode = 0;
    float blendAlpha = 1.0f;
    int bltOrder = 0;
    // Script members "layout" and "resource" (per instance, null until set).
    Sqrat::Object layoutObject;
    Sqrat::Object resourceObject;
    // The table made by BindToScript (instance member "script").
    Sqrat::Object scriptTable_;

private:
    HRESULT CallMenuEvent(const char* name);
    void DetachScriptInstance();

    std::shared_ptr<Layer> self_;
    std::weak_ptr<Layer> weakSelf_;
    int currentKey_ = -1;
    std::vector<RenderCommand> pending_;
    std::vector<RenderCommand> current_;
    std::vector<RenderEntry> entries_;
};

// The texture handle of an image resource or render target; false for any other resource.
bool TextureOfImage(Resource* resource, TextureHandle& texture);
// The same for render targets only.
bool TextureOfRenderTarget(Resource* resource, TextureHandle& texture);

}  // namespace Zan
