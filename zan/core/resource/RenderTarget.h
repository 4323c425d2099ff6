#pragma once

#include "zan/core/resource/ImageResource.h"
#include "zan/core/serial/SerialClass.h"

#include <memory>
#include <mutex>
#include <string>

namespace Zan {

// An image resource drawn into: a video-memory texture (layer and back-buffer snapshots, nested
// documents). The buffer made by CreateBuffer is shared by the target and its clones: the
// device-lost handler empties its texture cell for every holder, the reset handler builds a new
// texture in the same cell (refilled from the system-memory copy when one was saved). The
// handlers hold the buffer weakly and the buffer owns the registration, so they never run on a
// destroyed target, and a clone that outlives its source still gets its texture back.
//
// Threads: the handlers run on the thread that resets the device; the buffer's mutex guards what
// they share with the game thread (system-memory copy, clear request).
class RenderTarget : public SerialClass<RenderTarget, ImageResource, ImageResource> {
public:
    static constexpr const char* kClassKey = "RenderTarget";
    static constexpr const char* kLegacyKey = ".?AVCZanRenderTarget@@";
    static void DeclareProperties(TMemBinder<RenderTarget>& properties);

    static constexpr int kDefaultFormat = D3DFMT_A8R8G8B8;

    RenderTarget();
    RenderTarget(const RenderTarget& other);
    ~RenderTarget() override;

    bool Save(IFileIO* stream) override;
    bool Load(IFileIO* stream, int version) override;

    HRESULT RegisterScriptClass(HSQUIRRELVM v) override;
    HRESULT BindToTable(Sqrat::Object& table, const char* name) override;
    HRESULT BindToTableByName(Sqrat::Object& table, const char* name) override;
    SQInteger PushToScript(HSQUIRRELVM v) override;
    std::shared_ptr<Resource> Clone() override;
    std::string GetSourceName() override { return "@RenderTarget VRAM"; }
    // Clears a new or reset buffer to transparent black; copies the back buffer when a capture
    // was requested in back-buffer mode.
    void Update() override;

    // Always true; without a texture when creation failed (BufferFault says why).
    virtual bool CreateBuffer(int width, int height, int bufferFormat);
    // Why the last CreateBuffer made no texture: "render target "name" (W x H) not made: ...";
    // empty when it made one, or when there is no device to make one.
    std::string BufferFault() const;
    void SetCapture() { captureRequested_ = true; }
    // Keeps a system-memory copy that a device reset refills the buffer from.
    bool SaveToSystemMemory();
    // Makes a back-buffer sized buffer when there is none and switches to back-buffer mode.
    bool PrepareBackbufferSnap();

    int Format() const { return format_; }
    bool BackBufferMode() const { return backBufferMode_; }

protected:
    // What the target and its clones share of one buffer.
    struct Buffer {
        std::mutex mutex;
        TextureHandle texture;
        TextureHandle systemCopy;
        int width = 0;
        int height = 0;
        int format = kDefaultFormat;
        bool clearPending = true;
        // A later CreateBuffer of the target retired this buffer: its handlers do nothing.
        bool retired = false;
        DeviceEvents registration;
    };

    static void OnDeviceLost(const std::weak_ptr<Buffer>& buffer);
    static void OnDeviceReset(const std::weak_ptr<Buffer>& buffer);

    bool captureRequested_ = false;
    bool backBufferMode_ = false;
    int format_ = kDefaultFormat;
    std::shared_ptr<Buffer> buffer_;
};

}  // namespace Zan
