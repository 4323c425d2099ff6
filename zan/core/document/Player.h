#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <squirrel.h>

#include "core/script/bind/Sqrat.h"
#include "host/win32/Win32Types.h"
#include "zan/core/gx/zan_gx_common4.h"
#include "zan/core/document/ScriptResource.h"
#include "zan/core/document/RenderCommand.h"

namespace Zan {

class KeyFrame;
class Layer;
class LayerLayout;
class Resource;
class ZanController;
class ZanData;

// Runs one layout document: its current time, a stage (a clone of the document bound to a
// script table) advanced once per tick, prepared and drawn once per frame, and the commands
// (blits, lines) its scripts queue. Made by ZanController::CreatePlayer.
//
// Threads: the game thread only: host ticks and frames, script calls and nested documents all
// call it there, and no device-event handler reaches it, so it takes no lock of its own. Where
// it creates or drops layers it holds the backend's device lock, which other threads share.
class Player {
public:
    explicit Player(ZanController* controller);
    virtual ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    HRESULT BeginStage(int time);
    HRESULT EndStage();
    HRESULT Update();
    bool IsStaging() const { return staging_; }
    int SetCurrentTime(int milliseconds);
    int SetCurrentFrame(int frame);
    int IncrementFrame();
    int GetCurrentTime() const { return currentTime_; }
    int GetCurrentFrame() const;

    // A new stage layer (first with front) with one key whose layout is a new object of the
    // class registered under "SpriteLayout" or "StringLayout" (the binder registry, so the text
    // library plugs in by registering its binder); bound to the script table. Null when not
    // staging or when the class is not registered or is no layout.
    std::shared_ptr<Layer> CreateLayer2D(const std::string& name, bool front);
    std::shared_ptr<Layer> CreateLayerString(const std::string& name, bool front);
    int GetLayerOrder(Layer* layer);
    bool SwapLayer(int a, int b);
    void DeleteLayer(Layer* layer);
    bool SetRenderTarget(Resource* resource);
    Resource* GetRenderTarget() const;
    std::shared_ptr<Resource> CreateResource2D(const std::string& path);
    std::shared_ptr<Resource> CreateBackbufferSnap();
    std::shared_ptr<Resource> CreateLayerSnap(Layer* layer);
    void DeleteResource(Resource* resource);
    LayerLayout* GetActiveLayout(int index);
    KeyFrame* GetActiveKeyFrame(int index);
    std::shared_ptr<Layer> GetLayer(int index);
    int CreatePixelShader(const char* source);
    int ReleasePixelShader(int index);
    int SetCurrentPixelShader(int index);
    HRESULT PrepareRender();
    HRESULT Render(float x, float y);
    HRESULT RegisterScriptClass(HSQUIRRELVM v);
    HRESULT BindScriptTable(const Sqrat::Object& table, bool makeChild);
    HRESULT AttachToVM(HSQUIRRELVM v, const Sqrat::Object* table, bool makeChild);
    HRESULT ResetScriptEnvironment();

    void BitBlt(int x, int y, int width, int height, Resource* resource, int sourceX, int sourceY, int blend,
                float alpha);
    void BitBltPS(int x, int y, int width, int height, Resource* resource, int sourceX, int sourceY, int shader);
    void StretchBlt(int x, int y, int width, int height, Resource* resource, int sourceX, int sourceY,
                    int sourceWidth, int sourceHeight);
    // Queues a blit from an image resource or render target (anything else: nothing).
    void QueueBlit(RenderCommand command, Resource* resource);
    // The blend, alpha and shader a script's blit takes from the player now.
    BlitDefaults BlitDefaultsNow() const { return {blendMode_, blendValue_, currentShader_}; }
    void DrawLine(float x1, float y1, float x2, float y2, D3DCOLOR color);
    void SetBlend(int mode, float value);
    int SetBltOrder(int order);
    void SleepTo(int milliseconds);
    void Suspend();
    void Resume();
    bool IsActive() const { return staging_ && !suspended_; }
    int GetExtraReferenceCount();

    HRESULT SetFocusedLayer(Layer* layer);
    HRESULT OnNextItem();
    HRESULT OnPrevItem();
    HRESULT OnOK();
    HRESULT OnCancel();
    HRESULT OnNextPage();
    HRESULT OnPrevPage();

    // Draws a run of render entries (one blit, or lines of one blend mode: the entry and the
    // count that follow it) moved by (x, y).
    void DrawRenderRun(const RenderEntry* first, float x, float y, int following);

    // The document being staged (the stage copy), or the base document.
    ZanData* Document() const;
    ZanData* StageDocument() const { return stage_.get(); }
    ZanController* StageController() const { return stageController_.get(); }
    const Sqrat::Object& ScriptTable() const { return scriptTable_; }
    HSQUIRRELVM BoundMachine() const { return machine_; }
    // The multimedia clock (milliseconds, unsigned wrap); tests replace it.
    static std::uint32_t (*clock)();

    // Written by scripts; while not staging reads null and ignores writes.
    bool scriptStaging() const { return staging_; }
    void SetScriptStaging(bool value);

private:
    int ResolutionMs() const;
    void ClearCommandStores();
    void QueueCommand(RenderCommand command);
    std::shared_ptr<Layer> CreateLayerWith(const std::string& name, bool front, const char* layoutClass);
    void DrawCommandPass(float x, float y, bool negativeOrders);
    void DetachScriptInstance();
    int BoundTopLevelLayers() const;
    HRESULT ForwardMenuEvent(HRESULT (Layer::*event)());
    // Adds to the stage (the creator's count given up on failure); empty on failure.
    std::shared_ptr<Resource> AddStageResource(const std::shared_ptr<Resource>& resource);
    void DropStageResource(const std::shared_ptr<Resource>& resource);
    void StoreInResourceTable(Resource& resource);
    // Removes the "resource" table's slot of that name when it shows that resource.
    void ForgetInResourceTable(const Resource& resource);

    ZanController* controller_;
    int currentTime_ = 0;
    bool staging_ = false;
    std::unique_ptr<ZanData> stage_;
    std::unique_ptr<ZanController> stageController_;
    std::vector<RenderCommand> incoming_;
    std::vector<RenderCommand> current_;
    struct DrawEntry {
        std::weak_ptr<Layer> layer;
        LayerLayout* layout = nullptr;
    };
    std::vector<DrawEntry> drawList_;
    std::vector<std::shared_ptr<Layer>> deletedLayers_;
    int deletedState_ = 2;
    std::vector<RenderEntry> renderList_;
    // Held weakly: a deleted target is drawn into as none.
    std::weak_ptr<Resource> renderTarget_;
    std::uint32_t wakeUpTime_ = 0;
    bool suspended_ = false;
    int blendMode_ = 0;
    float blendValue_ = 1.0f;
    int bltOrder_ = 0;
    std::weak_ptr<Layer> focusedLayer_;
    std::vector<ComHandle> pixelShaders_;
    int currentShader_ = -1;
    HSQUIRRELVM machine_ = nullptr;
    Sqrat::Object scriptTable_;
    // The table the working table was made in (make-child), to give the name back.
    Sqrat::Object parentTable_;
    Sqrat::Object scriptInstance_;
    int baselineReferences_ = 0;
};

}  // namespace Zan
