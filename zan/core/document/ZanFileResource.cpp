/*
 * Shows a nested document inside a render target. The descriptor `info` owns the document, its
 * controller and its player. LoadFile loads the document under a LoadBudget scope, charges its
 * screen size, then sizes the buffer to that screen. The stage callbacks OnBeginStage, SetTime,
 * Update and OnEndStage pass through to `info.player` and do nothing when there is no player. Save
 * and Load write and read the property record first and `info` second, and both orders must match.
 */
#include "zan/core/document/ZanFileResource.h"

#include "core/script/PathArgument.h"
#include "zan/core/document/LoadBudget.h"
#include "zan/core/resource/ResourceBinding.h"
#include "zan/core/script/FlexibleClass.h"
#include "zan/core/script/ZanResourceAllocator.h"
#include "zan/core/serial/Record.h"
#include "zan/core/document/Player.h"

namespace Zan {

namespace {

// Side length of the placeholder buffer that LoadFile makes when the document fails to load or its
// render target is refused.
constexpr int kMissingDocumentSide = 32;

}  // namespace

void ZanFileResource::DeclareProperties(TMemBinder<ZanFileResource>& properties)
{
    DeclareImageProperties(properties);
}

ZanFileResource::ZanFileResource() = default;

ZanFileResource::ZanFileResource(const ZanFileResource& other) : SerialClass(other)
{
    // CopyFrom makes a fresh player for the copy, so the player is pointed at this object rather
    // than at the source's target.
    info.CopyFrom(other.info);
    if (info.player)
        info.player->SetRenderTarget(this);
}

ZanFileResource::~ZanFileResource()
{
    info.Unload();
}

bool ZanFileResource::Save(IFileIO* stream)
{
    if (stream == nullptr || !WritePropertyRecord(stream, this))
        return false;
    return info.Save(stream);
}

bool ZanFileResource::Load(IFileIO* stream, int version)
{
    // Only version 1 is read, and the property record is read before `info`, in the same order
    // Save writes them.
    if (stream == nullptr || version != 1 || !ReadPropertyRecord(stream, this))
        return false;
    if (!info.Load(stream, version))
        return false;
    // Cleared only when both records have been read; an early false return leaves it as it was.
    fitOnLoad = false;
    return true;
}

HRESULT ZanFileResource::RegisterScriptClass(HSQUIRRELVM v)
{
    if (v == nullptr)
        return E_INVALIDARG;
    SqratEx::FlexibleClass<ZanFileResource, SqratEx::ZanResourceAllocator<ZanFileResource>> script(
        v, "Zan::ZanFileResource");
    script.Func("LoadTexture", [](ZanFileResource& self, const Sqrat::Object& baseDirectory) {
              // A script argument that PathArgument cannot turn into a folder makes the call
              // return false without loading anything.
              const std::optional<std::string> folder = Orrery::PathArgument(baseDirectory);
              return folder && self.LoadTexture(folder->c_str());
          })
        .Func("SetCapture", [](ZanFileResource& self) { self.SetCapture(); })
        .Var("resourceID", &ZanFileResource::resourceID)
        .Var("stName", &ZanFileResource::name)
        .Var("image_width", &ZanFileResource::image_width)
        .Var("image_height", &ZanFileResource::image_height)
        .Var("src_x", &ZanFileResource::src_x)
        .Var("src_y", &ZanFileResource::src_y)
        .Var("src_width", &ZanFileResource::src_width)
        .Var("src_height", &ZanFileResource::src_height);
    return S_OK;
}

HRESULT ZanFileResource::AttachPlayer(Sqrat::Object& table)
{
    if (info.player && FAILED(info.player->AttachToVM(table.GetVM(), nullptr, false)))
        return E_FAIL;
    return S_OK;
}

HRESULT ZanFileResource::BindToTable(Sqrat::Object& table, const char* name)
{
    const HRESULT bound = BindResourceToTable(*this, table, name);
    // The player joins the table's machine only after the base binding succeeds; a failed binding
    // code is returned unchanged.
    return FAILED(bound) ? bound : AttachPlayer(table);
}

HRESULT ZanFileResource::BindToTableByName(Sqrat::Object& table, const char* name)
{
    const HRESULT bound = BindResourceToTableByName(*this, table, name);
    return FAILED(bound) ? bound : AttachPlayer(table);
}

SQInteger ZanFileResource::PushToScript(HSQUIRRELVM v)
{
    return PushResourceToScript(*this, v);
}

std::shared_ptr<Resource> ZanFileResource::Clone()
{
    auto* copy = new ZanFileResource(*this);
    // The handle is taken before the creation reference is released, so the copy is still
    // reachable when ReleaseReference runs.
    std::shared_ptr<Resource> handle = copy->GetSelf();
    ReleaseReference(copy);
    return handle;
}

void ZanFileResource::Update()
{
    if (!info.player)
        return;
    info.player->PrepareRender();
    // Each frame prepares the player and then renders it at the origin of this target.
    info.player->Render(0.0f, 0.0f);
}

void ZanFileResource::SetTime(int milliseconds)
{
    if (!info.player)
        return;
    info.player->SetCurrentTime(milliseconds);
    // The time is set before Update, so the player's frame reflects the new time.
    info.player->Update();
}

void ZanFileResource::OnBeginStage(int)
{
    if (!info.player)
        return;
    // The outer stage's time is ignored, and the player is bound to this target again on each
    // begin.
    info.player->BeginStage(0);
    info.player->SetRenderTarget(this);
}

void ZanFileResource::OnEndStage()
{
    if (info.player)
        info.player->EndStage();
}

bool ZanFileResource::LoadFile(const char* baseDirectory)
{
    // The scope is held for the whole call, so the nested load and the render-target charge below
    // fall under the same file path.
    const LoadBudget::Scope budget(info.stFilePath);
    if (!info.Load(baseDirectory, true)) {
        CreateBuffer(kMissingDocumentSide, kMissingDocumentSide, kDefaultFormat);
        return false;
    }
    // A refused size unloads the document, which drops the player, so the stage calls do nothing
    // afterwards.
    if (!LoadBudget::ChargeRenderTarget(info.GetWidth(), info.GetHeight(), info.stFilePath)) {
        info.Unload();
        CreateBuffer(kMissingDocumentSide, kMissingDocumentSide, kDefaultFormat);
        return false;
    }
    CreateBuffer(info.GetWidth(), info.GetHeight(), kDefaultFormat);
    info.player->SetRenderTarget(this);
    // A buffer fault is reported and returns false, but the document, the player and the sized
    // buffer all stay in place.
    if (const std::string fault = BufferFault(); !fault.empty()) {
        LoadBudget::Report(fault);
        return false;
    }
    return true;
}

}  // namespace Zan
