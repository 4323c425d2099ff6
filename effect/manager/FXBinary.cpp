#include "effect/manager/FXBinary.h"

#include <cstdio>

#include "core/files/PackageFileReader.h"
#include "core/files/PackageFileSystem.h"
#include "effect/manager/FXNameTable.h"
#include "effect/manager/IFX.h"
#include "effect/runtime/Environment.h"
#include "effect/runtime/HandleBase.h"
#include "effect/runtime/instance/Effect.h"
#include "host/text/TextCodec.h"

namespace Orrery {
namespace {

std::size_t LastSeparator(const std::u16string& path)
{
    const std::size_t slash = path.find_last_of(u"/\\");
    return slash;
}

std::u16string Parent(const std::u16string& path)
{
    const std::size_t slash = LastSeparator(path);
    return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
}

}  // namespace

FXBinary::~FXBinary()
{
    if (image_) {
        for (pfx::Effect* instance : TakePool()) {
            pfx::Effect::Destroy(instance);
        }
        if (const std::shared_ptr<FXNameTable> names = names_.lock()) {
            names->Forget(name_, reinterpret_cast<std::uintptr_t>(static_cast<pfx::fxsln::HandleBase*>(this)));
        }
        image_.reset();
    }
    effects_.clear();
    models_.clear();
    textures_.clear();
}

std::u16string FXBinary::BaseFolder(const std::u16string& path)
{
    const std::u16string grandparent = Parent(Parent(path));
    return grandparent.empty() ? std::u16string() : grandparent + u"/";
}

bool FXBinary::Load(const std::string& path, const std::shared_ptr<IFX>& manager)
{
    GX4::PackageFileReader reader;
    if (!GX4::PackageFileReader::OpenEntry(path.c_str(), GX4::GetPackageFileSystem(), reader)) {
        return false;
    }
    const std::uint32_t size = reader.GetSize();
    if (size == 0 || size > kMaxFileBytes) {
        return false;
    }
    std::vector<std::uint8_t> bytes(size);
    // A short read fails the load: nothing of a partly read file is used.
    if (!reader.Read(bytes.data(), size) || reader.LastCount() != size) {
        return false;
    }
    auto image = std::make_unique<pfx::fxsln::Image>(std::move(bytes));
    if (!image->Relocate()) {
        return false;
    }
    image_ = std::move(image);

    const std::optional<std::u16string> widePath = Host::Cp932ToUtf16(path);
    const std::u16string base = widePath ? BaseFolder(*widePath) : std::u16string();
    using List = pfx::fxsln::Image::NameList;
    // Every texture of the image and of its models is registered before any model or
    // referenced effect loads.
    textures_.clear();
    for (std::int32_t i = 0; i < image_->NameCount(List::kTextures); ++i) {
        textures_.push_back(manager->CreateTexture(base + u"texture/", image_->Name(List::kTextures, i)));
    }
    for (std::int32_t i = 0; i < image_->NameCount(List::kModelTextures); ++i) {
        textures_.push_back(manager->CreateTexture(base + u"model/", image_->Name(List::kModelTextures, i)));
    }
    for (std::int32_t i = 0; i < image_->NameCount(List::kModels); ++i) {
        models_.push_back(manager->CreateModel(base + u"model/", image_->Name(List::kModels, i)));
    }
    for (std::int32_t i = 0; i < image_->NameCount(List::kEffects); ++i) {
        effects_.push_back(manager->CreateBinary(base + u"fxsln/", image_->Name(List::kEffects, i)));
    }
    // Asked once the effects it names are registered, since their trees are grafted into it. A
    // file that breaks the runtime's rules is refused whole; a sound one with no emitter loads and
    // plays as nothing. Either way standard error says why no instance can be built.
    if (const auto none = pfx::Effect::WhyNoInstance(pfx::Environment::Get(), image_->Root(), *image_)) {
        if (none->playsNothing) {
            std::fprintf(stderr, "effects: %s loads but plays nothing: no instance can be built from it: %s\n",
                         path.c_str(), none->why);
        } else {
            std::fprintf(stderr, "effects: %s is refused: no instance can be built from it: %s\n", path.c_str(),
                         none->why);
            image_.reset();
            effects_.clear();
            models_.clear();
            textures_.clear();
            return false;
        }
    }
    manager_ = manager;
    return true;
}

void FXBinary::SetName(const std::u16string& name, const std::shared_ptr<FXNameTable>& names)
{
    name_ = name;
    names_ = names;
}

pfx::Effect* FXBinary::AcquireInstance(const std::atomic<bool>* cancel)
{
    pfx::Effect* instance = nullptr;
    {
        std::lock_guard lock(poolMutex_);
        if (!pool_.empty()) {
            instance = pool_.back();
            pool_.pop_back();
        }
    }
    if (instance) {
        // A reset called off part way leaves the instance mid warm-up: back to the pool, whose
        // instances are all reset again before use.
        if (!instance->Reset(cancel)) {
            ReleaseInstance(instance);
            return nullptr;
        }
        return instance;
    }
    if (!image_) {
        return nullptr;
    }
    return pfx::Effect::Create(pfx::Environment::Get(), image_->Root(), *image_, cancel);
}

void FXBinary::ReleaseInstance(pfx::Effect* instance)
{
    if (!instance) {
        return;
    }
    std::lock_guard lock(poolMutex_);
    pool_.push_back(instance);
}

bool FXBinary::ClearPool()
{
    for (pfx::Effect* instance : TakePool()) {
        instance->ReleaseDeviceObjects();
        pfx::Effect::Delete(instance);
    }
    return true;
}

std::vector<pfx::Effect*> FXBinary::TakePool()
{
    std::lock_guard lock(poolMutex_);
    std::vector<pfx::Effect*> taken;
    taken.swap(pool_);
    return taken;
}

}  // namespace Orrery
