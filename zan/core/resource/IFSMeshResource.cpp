/*
 * Connects an indexed-face-set mesh resource to documents and scripts. Save writes the resource's
 * own property record and then hands the same stream to the mesh descriptor, and Load reads them
 * back in that order, so the two sides must keep it. Scripts get the class with a bounded
 * ResizeBuffer and the ID and name variables. Binding and pushing go through the shared resource
 * helpers.
 */
#include "zan/core/resource/IFSMeshResource.h"

#include "zan/core/resource/ResourceBinding.h"
#include "zan/core/script/FlexibleClass.h"
#include "zan/core/script/ZanResourceAllocator.h"
#include "zan/core/serial/Record.h"

namespace Zan {

namespace {

// Upper bound on each count a script may pass to ResizeBuffer: 1u << 24 is 16,777,216 entries. At
// 12 bytes a vertex, that keeps the vertex buffer at most 201,326,592 bytes.
constexpr std::uint32_t kMostScriptEntries = 1u << 24;

}  // namespace

void IFSMeshResource::DeclareProperties(TMemBinder<IFSMeshResource>& properties)
{
    properties.AddProperty<int>("resourceID", &IFSMeshResource::resourceID);
    properties.AddProperty<std::string>("stName", &IFSMeshResource::name);
}

bool IFSMeshResource::Save(IFileIO* stream)
{
    if (stream == nullptr)
        return false;
    // The ordinary record (flag, block, values), then the descriptor.
    if (!WritePropertyRecord(stream, this))
        return false;
    return mesh.Save(stream);
}

bool IFSMeshResource::Load(IFileIO* stream, int version)
{
    if (stream == nullptr || version != 1)
        return false;
    if (!ReadPropertyRecord(stream, this))
        return false;
    // The descriptor reads with the version the resource was given, which can only be 1 by this
    // point.
    return mesh.Load(stream, version);
}

HRESULT IFSMeshResource::RegisterScriptClass(HSQUIRRELVM v)
{
    if (v == nullptr)
        return E_INVALIDARG;
    SqratEx::FlexibleClass<IFSMeshResource, SqratEx::ZanResourceAllocator<IFSMeshResource>> script(
        v, "Zan::IFSMeshResource");
    script.Func("ResizeBuffer", [](IFSMeshResource& self, std::uint32_t vertexCount, std::uint32_t indexCount) {
              // A script's count sizes memory at once: bounded, so a wrong number raises instead
              // of exhausting the process.
              if (vertexCount > kMostScriptEntries || indexCount > kMostScriptEntries)
                  throw Sqrat::Exception("Faild to ResizeBuffer. Invalid args.");
              return self.mesh.ResizeBuffer(vertexCount, indexCount);
          })
        .Var("resourceID", &IFSMeshResource::resourceID)
        .Var("stName", &IFSMeshResource::name);
    return S_OK;
}

HRESULT IFSMeshResource::BindToTable(Sqrat::Object& table, const char* name)
{
    return BindResourceToTable(*this, table, name);
}

HRESULT IFSMeshResource::BindToTableByName(Sqrat::Object& table, const char* name)
{
    return BindResourceToTableByName(*this, table, name);
}

SQInteger IFSMeshResource::PushToScript(HSQUIRRELVM v)
{
    return PushResourceToScript(*this, v);
}

std::shared_ptr<Resource> IFSMeshResource::Clone()
{
    auto* copy = new IFSMeshResource(*this);
    // The shared handle is obtained before ReleaseReference, so the copy is still held when the
    // raw reference goes.
    std::shared_ptr<Resource> handle = copy->GetSelf();
    ReleaseReference(copy);
    return handle;
}

}  // namespace Zan
