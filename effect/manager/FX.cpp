#include "effect/manager/FX.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "core/files/PackageFileReader.h"
#include "core/files/PackageFileSystem.h"
#include "effect/manager/FXAllocator.h"
#include "effect/manager/FXBinary.h"
#include "effect/manager/FXEffect.h"
#include "effect/manager/FXModelHandle.h"
#include "effect/manager/FXNameTable.h"
#include "effect/manager/IFXBinary.h"
#include "effect/manager/IFXEffect.h"
#include "effect/manager/Texture.h"
#include "effect/runtime/Environment.h"
#include "effect/runtime/HandleBase.h"
#include "effect/runtime/Statistics.h"
#include "effect/runtime/render/RenderContext.h"
#include "host/d3d9/D3D9Types.h"
#include "host/d3d9/IDirect3DDevice9.h"
#include "host/text/PathNames.h"
#include "host/text/TextCodec.h"
#include "platform/graphics/ID3D9Device.h"
#include "platform/graphics/IGraphics.h"
#include "platform/graphics/RestoreCallback.h"

namespace Orrery {
namespace {

// The paths the platform loaders take are at most 259 bytes of code page 932; a longer or
// unconvertible name counts as a missing file rather than being cut.
constexpr std::size_t kMaxPathBytes = 259;

bool NarrowPath(const std::u16string& wide, std::string& narrow)
{
    std::optional<std::string> converted = Host::Utf16ToCp932(wide);
    if (!converted || converted->empty() || converted->size() > kMaxPathBytes) {
        return false;
    }
    narrow = std::move(*converted);
    return true;
}

// A name from an effect file names a file beside the effect: on disk an absolute name or a ".."
// component is refused (archive look-ups go by hash and need no such check). It is judged as the
// disk reads it, in code page 932, where U+00A5 becomes a backslash.
bool SafeDataName(const std::u16string& name)
{
    if (GX4::GetPackageFileSystem() != nullptr) {
        return true;
    }
    std::string narrow;
    return NarrowPath(name, narrow) && !Host::IsAbsoluteName(narrow) && !Host::HasParentComponent(narrow);
}

// Binaries that name binaries: a chain (or a cycle) deeper than this gives a null entry.
constexpr int kMaxNestedLoads = 16;
// Loads in progress on this thread, through CreateBinary.
thread_local int nestedLoads = 0;

// The runtime's environment is one per process while managers are objects: the manager
// initialised last is the one installed. Only it empties the environment when it finalizes, and
// then hands it to the manager initialised before it, if that one still lives, so that a second
// manager's end never breaks the first. Any thread that ends a manager.
struct Installations {
    std::mutex mutex;
    std::vector<FX*> managers;
};

Installations& Installed()
{
    // Lives to the end of the process: managers may end during shutdown.
    static Installations* installations = new Installations;
    return *installations;
}

// The screen of 1280 x 720 pixels, y down, z scaled by -0.001.
void SetDefaultProjection(pfx::math::Matrix& projection)
{
    pfx::math::Matrix::Set(projection, 1.0f / 640.0f, 0, 0, 0,  //
                           0, -1.0f / 360.0f, 0, 0,            //
                           0, 0, -0.001f, 0,                   //
                           -1, 1, 0, 1);
}

// The pool may take a thirty-second of the device's memory, a buffer costing twice its bytes
// (the CPU copy and the driver's store).
std::int32_t BufferLimitFor(IDirect3DDevice9* device)
{
    if (!device) {
        return FX::kBufferCount;
    }
    const std::uint64_t bytes = device->GetAvailableTextureMem();
    const std::uint64_t buffers = bytes / 32 / (2 * FXVertex::kBufferBytes);
    return static_cast<std::int32_t>(std::clamp<std::uint64_t>(buffers, FX::kBufferCount, FX::kMaxBufferCount));
}

}  // namespace

std::shared_ptr<IFX> FX::Create() { return std::make_shared<FX>(); }

FX::FX() : loader_(std::make_shared<LoaderState>()) {}

FX::~FX() { Finalize(); }

std::shared_ptr<IFX> FX::GetShared() { return shared_from_this(); }

bool FX::Initialize(const std::shared_ptr<GX4::IGraphics>& graphics, bool asynchronous)
{
    if (initialised_) {
        Finalize();
    }
    graphics_ = graphics;
    asynchronous_ = asynchronous;
    device_ = nullptr;
    if (graphics_ && graphics_->GetDevice() && *graphics_->GetDevice()) {
        device_ = (*graphics_->GetDevice())->GetDevice();
    }
    // Held until every buffer and program made on the device is released, so that none of
    // those releases is the device's last (which deletes its GL context) and none happens on
    // the loader thread.
    deviceHold_.reset();
    if (device_) {
        device_->AddRef();
        deviceHold_ = std::shared_ptr<IDirect3DDevice9>(device_, [](IDirect3DDevice9* device) { device->Release(); });
    }

    pfx::Environment& environment = pfx::Environment::Get();
    environment.Reset();
    pfx::RenderContext::Get().Reset();
    pfx::ResetDrawStatistics();
    environment.initialised = true;
    environment.allocator = &FXAllocator::Process();

    pfx::RenderContext::Get().CreateShaderPrograms(device_);
    pfx::RenderContext::Get().deviceObjects = true;

    textures_ = std::make_shared<FXNameTable>();
    models_ = std::make_shared<FXNameTable>();
    binaries_ = std::make_shared<FXNameTable>();
    environment.textureNames = &textures_->Hash();
    environment.modelNames = &models_->Hash();
    environment.effectNames = &binaries_->Hash();

    pfx::math::Matrix::MakeIdentity(drawInfo_.viewMatrix);
    pfx::math::Matrix::MakeIdentity(drawInfo_.cameraMatrix);
    SetDefaultProjection(drawInfo_.projectionMatrix);
    drawInfo_.device = device_;
    drawInfo_.platformHook = nullptr;

    bufferCount_ = kBufferCount;
    bufferLimit_ = BufferLimitFor(device_);
    limitReported_ = false;
    std::int32_t discarded;
    while (freeBuffers_.pop(discarded)) {
    }
    for (std::int32_t index = 0; index < kBufferCount; ++index) {
        freeBuffers_.push(index);
    }
    vertex_.CreateBuffers(device_, kBufferCount, bufferLimit_);
    environment.vertexManager = &vertex_;
    {
        Installations& installed = Installed();
        std::lock_guard lock(installed.mutex);
        installed.managers.push_back(this);
    }

    initialised_ = true;
    StartLoader();

    if (graphics_) {
        const std::weak_ptr<FX> self = weak_from_this();
        restoreHandle_ = graphics_->CreateRestoreCallback(
            [self] {
                if (const std::shared_ptr<FX> fx = self.lock()) {
                    fx->OnDeviceLost();
                }
            },
            [self] {
                if (const std::shared_ptr<FX> fx = self.lock()) {
                    fx->OnDeviceRestored();
                }
            });
    }
    return true;
}

void FX::Finalize()
{
    if (!initialised_) {
        return;
    }
    initialised_ = false;
    StopLoader();
    restoreHandle_.reset();

    pfx::Environment& environment = pfx::Environment::Get();
    {
        Installations& installed = Installed();
        std::lock_guard lock(installed.mutex);
        const bool current = !installed.managers.empty() && installed.managers.back() == this;
        std::erase(installed.managers, this);
        if (current && !installed.managers.empty()) {
            installed.managers.back()->Reinstall(device_);
        } else if (current) {
            environment.textureNames = nullptr;
            environment.modelNames = nullptr;
            environment.effectNames = nullptr;
            pfx::RenderContext::Get().deviceObjects = false;
            if (environment.initialised) {
                environment.initialised = false;
                pfx::RenderContext::Get().ReleaseShaderPrograms();
                environment.vertexManager = nullptr;
            }
            // The allocator stays: effects and binaries let go after this still free through it.
        }
    }
    textures_.reset();
    models_.reset();
    binaries_.reset();

    vertex_.ReleaseBuffers();
    {
        std::lock_guard lock(pathCacheMutex_);
        pathCache_.clear();
    }
    deviceHold_.reset();
    graphics_.reset();
}

void FX::Reinstall(IDirect3DDevice9* previousDevice)
{
    pfx::Environment& environment = pfx::Environment::Get();
    environment.initialised = true;
    environment.allocator = &FXAllocator::Process();
    environment.textureNames = &textures_->Hash();
    environment.modelNames = &models_->Hash();
    environment.effectNames = &binaries_->Hash();
    environment.vertexManager = &vertex_;
    // The programs of the manager that ends serve this one when both draw on one device.
    if (previousDevice != device_) {
        pfx::RenderContext::Get().CreateShaderPrograms(device_);
    }
    pfx::RenderContext::Get().deviceObjects = true;
}

std::int32_t FX::AcquireVertexBuffer()
{
    std::int32_t index = -1;
    return freeBuffers_.pop(index) ? index : GrowPool();
}

std::int32_t FX::GrowPool()
{
    std::lock_guard lock(growMutex_);
    std::int32_t index = -1;
    // Another thread may have grown the pool or released a buffer meanwhile.
    if (freeBuffers_.pop(index)) {
        return index;
    }
    const std::int32_t count = bufferCount_.load();
    if (count >= bufferLimit_) {
        if (!limitReported_) {
            limitReported_ = true;
            std::fprintf(stderr, "effects: all %d vertex buffers are in use; further effects are not drawn\n",
                         static_cast<int>(count));
        }
        return -1;
    }
    const std::int32_t grown = vertex_.AddBuffers(device_, std::min(count + kBufferStep, bufferLimit_));
    // Published before the new indices are handed out, so that their release is accepted.
    bufferCount_ = grown;
    for (index = count + 1; index < grown; ++index) {
        freeBuffers_.push(index);
    }
    return grown > count ? count : -1;
}

void FX::ReleaseVertexBuffer(std::int32_t index)
{
    if (index < 0 || index >= bufferCount_) {
        return;
    }
    freeBuffers_.push(index);
}

void FX::SetDrawVertexBuffer(std::int32_t index) { vertex_.SetDrawBufferIndex(index); }

bool FX::LockVertexBuffer(std::int32_t index)
{
    if (!vertex_.Lock(index, D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK)) {
        std::printf("error lock vertex\n");
    }
    return true;
}

void FX::UnlockVertexBuffer() { vertex_.Unlock(); }

void FX::SetProjectionMatrix(const float* matrix)
{
    std::memcpy(drawInfo_.projectionMatrix.m, matrix, sizeof(drawInfo_.projectionMatrix.m));
}

void FX::SetViewMatrix(const float* matrix)
{
    std::memcpy(drawInfo_.viewMatrix.m, matrix, sizeof(drawInfo_.viewMatrix.m));
    pfx::math::Matrix::MakeIdentity(drawInfo_.cameraMatrix);
}

std::shared_ptr<IFXBinary> FX::LoadBinary(const std::string& path)
{
    // Loads by path are serialised, so two threads asking for one path get one binary; the
    // cache itself is locked only briefly, because the device-lost hook reads it while the
    // resetting thread holds the device's restore lock.
    std::lock_guard load(pathLoadMutex_);
    {
        std::lock_guard lock(pathCacheMutex_);
        const auto cached = pathCache_.find(path);
        if (cached != pathCache_.end()) {
            if (std::shared_ptr<IFXBinary> binary = cached->second.lock()) {
                return binary;
            }
        }
    }
    auto binary = std::make_shared<FXBinary>();
    if (!binary->Load(path, shared_from_this())) {
        return {};
    }
    std::lock_guard lock(pathCacheMutex_);
    pathCache_[path] = binary;
    return binary;
}

std::shared_ptr<IFXEffect> FX::CreateEffect(const std::shared_ptr<IFXBinary>& binary)
{
    if (!binary) {
        return {};
    }
    std::shared_ptr<FXEffect> effect = FXEffect::Make();
    effect->Bind(binary);
    return effect;
}

void FX::WakeLoader() { loader_->wake.notify_one(); }

pfx::DrawInfo& FX::GetDrawInfo() { return drawInfo_; }

void FX::RequestLoad(const std::shared_ptr<IFXEffect>& effect)
{
    if (!effect) {
        return;
    }
    if (!asynchronous_) {
        effect->CreateInstance();
        return;
    }
    // An effect of ours leaves the loader's list by itself before it ends; any other is held
    // weakly.
    if (auto* own = dynamic_cast<FXEffect*>(effect.get())) {
        own->ListIn(loader_->list);
        loader_->list->PostListed(*own);
    } else {
        loader_->list->PostHeld(effect);
    }
    WakeLoader();
}

std::shared_ptr<pfx::texture::HandleBase> FX::CreateTexture(const std::u16string& folder, const std::u16string& name)
{
    const std::shared_ptr<FXNameTable> table = textures_;
    if (!table) {
        return {};
    }
    FXNameTable::Lock lock = table->Hold();
    if (std::shared_ptr<void> cached = table->Find(name)) {
        return std::static_pointer_cast<Texture>(cached);
    }
    struct Attempt {
        const char16_t* extension;
        bool extended;
    };
    static const Attempt kAttempts[] = {{u".dds", true}, {u".png", false}, {u".bmp", false}};
    GX4::TextureHandle loaded;
    for (const Attempt& attempt : kAttempts) {
        std::string path;
        if (!graphics_ || !SafeDataName(name) || !NarrowPath(folder + name + attempt.extension, path)) {
            continue;
        }
        loaded = attempt.extended ? graphics_->LoadTextureEx(path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr)
                                  : graphics_->LoadTexture(path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
        if (loaded.resource && loaded.resource->Get()) {
            break;
        }
    }
    const std::weak_ptr<FXNameTable> owner = table;
    std::shared_ptr<Texture> texture(new Texture(std::move(loaded)), [owner, name](Texture* dying) {
        if (const std::shared_ptr<FXNameTable> names = owner.lock()) {
            names->Forget(name, reinterpret_cast<std::uintptr_t>(static_cast<pfx::texture::HandleBase*>(dying)));
        }
        delete dying;
    });
    table->Insert(name, texture, reinterpret_cast<std::uintptr_t>(static_cast<pfx::texture::HandleBase*>(texture.get())));
    return texture;
}

std::shared_ptr<pfx::model::HandleBase> FX::CreateModel(const std::u16string& folder, const std::u16string& name)
{
    const std::shared_ptr<FXNameTable> table = models_;
    if (!table) {
        return {};
    }
    FXNameTable::Lock lock = table->Hold();
    if (std::shared_ptr<void> cached = table->Find(name)) {
        return std::static_pointer_cast<FXModelHandle>(cached);
    }
    std::string path;
    if (!SafeDataName(name) || !NarrowPath(folder + name + u".fxm", path)) {
        return {};
    }
    GX4::PackageFileReader reader;
    if (!GX4::PackageFileReader::OpenEntry(path.c_str(), GX4::GetPackageFileSystem(), reader)) {
        return {};
    }
    const std::uint32_t size = reader.GetSize();
    if (size == 0 || size > kMaxModelBytes) {
        return {};
    }
    std::vector<std::uint8_t> bytes(size);
    if (!reader.Read(bytes.data(), size) || reader.LastCount() != size) {
        return {};
    }
    std::unique_ptr<pfx::model::ModelImage> image = pfx::model::ModelImage::Create(std::move(bytes));
    if (!image) {
        return {};
    }
    const std::weak_ptr<FXNameTable> owner = table;
    std::shared_ptr<FXModelHandle> model(new FXModelHandle(name, std::move(image), device_),
                                         [owner, name](FXModelHandle* dying) {
                                             if (const std::shared_ptr<FXNameTable> names = owner.lock()) {
                                                 names->Forget(name, reinterpret_cast<std::uintptr_t>(
                                                                         static_cast<pfx::model::HandleBase*>(dying)));
                                             }
                                             delete dying;
                                         });
    table->Insert(name, model, reinterpret_cast<std::uintptr_t>(static_cast<pfx::model::HandleBase*>(model.get())));
    {
        // The device hooks walk this list, not the name table: they run on the resetting
        // thread, which must not wait for a load holding the table.
        std::lock_guard modelLock(modelListMutex_);
        std::erase_if(modelList_, [](const std::weak_ptr<FXModelHandle>& weak) { return weak.expired(); });
        modelList_.push_back(model);
    }
    return model;
}

std::shared_ptr<pfx::fxsln::HandleBase> FX::CreateBinary(const std::u16string& folder, const std::u16string& name)
{
    const std::shared_ptr<FXNameTable> table = binaries_;
    if (!table) {
        return {};
    }
    FXNameTable::Lock lock = table->Hold();
    if (std::shared_ptr<void> cached = table->Find(name)) {
        return std::static_pointer_cast<FXBinary>(cached);
    }
    std::string path;
    if (nestedLoads >= kMaxNestedLoads || !SafeDataName(name) || !NarrowPath(folder + name + u".fxb", path)) {
        return {};
    }
    auto binary = std::make_shared<FXBinary>();
    ++nestedLoads;
    const bool loaded = binary->Load(path, shared_from_this());
    --nestedLoads;
    if (!loaded) {
        return {};
    }
    binary->SetName(name, table);
    table->Insert(name, binary, reinterpret_cast<std::uintptr_t>(static_cast<pfx::fxsln::HandleBase*>(binary.get())));
    return binary;
}

void FX::StartLoader()
{
    if (!asynchronous_ || loaderThread_.joinable()) {
        return;
    }
    {
        std::lock_guard lock(loader_->mutex);
        loader_->stop = false;
    }
    loaderThread_ = std::thread(&FX::LoaderThreadMain, loader_);
}

void FX::StopLoader()
{
    if (!loaderThread_.joinable()) {
        return;
    }
    {
        std::lock_guard lock(loader_->mutex);
        loader_->stop = true;
    }
    loader_->wake.notify_all();
    // The pass in progress ends at its next step, even inside a long warm-up; what it had not
    // served yet stays queued for the next start.
    loader_->list->Stop();
    if (loaderThread_.get_id() == std::this_thread::get_id()) {
        // Only an effect of another maker can let the manager go from its update: the thread
        // ends by itself after this cycle, holding its state; later starts get a state of their
        // own.
        std::fprintf(stderr, "effects: the manager ended on its own loader thread\n");
        loaderThread_.detach();
        loader_ = std::make_shared<LoaderState>();
    } else {
        loaderThread_.join();
        // No loader runs now: passes run on whichever thread asks until the next start.
        loader_->list->Resume();
    }
}

void FX::LoaderThreadMain(std::shared_ptr<LoaderState> state)
{
    for (;;) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLoaderPeriodMilliseconds);
        state->list->RunPass();
        std::unique_lock lock(state->mutex);
        if (state->wake.wait_until(lock, deadline, [&] { return state->stop; })) {
            return;
        }
    }
}

void FX::ForEachLiveEffect(void (IFXEffect::*operation)()) { loader_->list->ForEachLive(operation); }

void FX::OnDeviceLost()
{
    StopLoader();
    vertex_.ReleaseBuffers();
    // Requests still pending stay queued: the restarted loader gives them their instances.
    ForEachLiveEffect(&IFXEffect::OnLostDevice);
    std::vector<std::shared_ptr<IFXBinary>> binaries;
    {
        std::lock_guard lock(pathCacheMutex_);
        for (const auto& [path, weak] : pathCache_) {
            if (std::shared_ptr<IFXBinary> binary = weak.lock()) {
                binaries.push_back(std::move(binary));
            }
        }
    }
    ForEachModel([](FXModelHandle& model) { model.ReleaseBuffers(); });
    for (const std::shared_ptr<IFXBinary>& binary : binaries) {
        binary->ClearPool();
    }
}

template <typename Visit>
void FX::ForEachModel(Visit visit)
{
    std::vector<std::shared_ptr<FXModelHandle>> living;
    {
        std::lock_guard lock(modelListMutex_);
        for (const std::weak_ptr<FXModelHandle>& weak : modelList_) {
            if (std::shared_ptr<FXModelHandle> model = weak.lock()) {
                living.push_back(std::move(model));
            }
        }
    }
    for (const std::shared_ptr<FXModelHandle>& model : living) {
        visit(*model);
    }
}

void FX::OnDeviceRestored()
{
    ForEachLiveEffect(&IFXEffect::OnResetDevice);
    ForEachModel([this](FXModelHandle& model) { model.RestoreBuffers(device_); });
    vertex_.CreateBuffers(device_, kBufferCount, bufferLimit_);
    vertex_.AddBuffers(device_, bufferCount_);
    {
        Installations& installed = Installed();
        std::lock_guard lock(installed.mutex);
        if (!installed.managers.empty() && installed.managers.back() == this) {
            pfx::Environment::Get().vertexManager = &vertex_;
        }
    }
    StartLoader();
}

}  // namespace Orrery
