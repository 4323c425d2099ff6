#include "zan/view/chip/ChipResource.h"

#include "zan/core/resource/ResourceBinding.h"
#include "zan/core/serial/ReadFault.h"
#include "zan/core/serial/Record.h"

#include "core/script/ScriptErrorLog.h"

namespace Zan {

void ChipResource::DeclareProperties(TMemBinder<ChipResource>& properties)
{
    properties.AddProperty<int>("resourceID", &ChipResource::resourceID);
    properties.AddProperty<std::string>("stName", &ChipResource::name);
    properties.AddProperty<std::string>("stChipFile", &ChipResource::stChipFile);
}

bool ChipResource::Save(IFileIO* stream) { return stream != nullptr && WritePropertyRecord(stream, this); }

bool ChipResource::Load(IFileIO* stream, int version)
{
    return stream != nullptr && version == 1 && ReadPropertyRecord(stream, this);
}

HRESULT ChipResource::BindToTable(Sqrat::Object& table, const char* name)
{
    return BindResourceToTable(*this, table, name);
}

HRESULT ChipResource::BindToTableByName(Sqrat::Object& table, const char* name)
{
    return BindResourceToTableByName(*this, table, name);
}

SQInteger ChipResource::PushToScript(HSQUIRRELVM v) { return PushResourceToScript(*this, v); }

std::shared_ptr<Resource> ChipResource::Clone()
{
    auto* copy = new ChipResource(*this);
    std::shared_ptr<Resource> handle = copy->GetSelf();
    ReleaseReference(copy);
    return handle;
}

bool ChipResource::LoadChipFile(const char* directory)
{
    if (stChipFile.empty())
        return false;
    const std::string folder = NormaliseChipDirectory(directory);
    const std::string path = folder + stChipFile;
    auto table = std::make_shared<ChipData>();
    TakeReadFault();
    if (!table->LoadFile(path.c_str())) {
        // What the readers refuse (a count the file cannot hold, records nested too deep) is said.
        if (const std::string fault = TakeReadFault(); !fault.empty())
            Orrery::ReportScriptError("loading chip file \"" + path + "\"", fault);
        return false;
    }
    chipData = std::move(table);
    chipDirectory = folder;
    return true;
}

bool ChipResource::LoadTextures(const char*)
{
    if (stChipFile.empty())
        return false;
    return !chipData || chipData->LoadTextures(chipDirectory.c_str());
}

bool ChipResource::SetTextureEnabled(int resourceID, bool on)
{
    if (!chipData)
        return false;
    for (std::size_t i = 0; i < chipData->textures.size(); ++i)
        if (static_cast<std::int32_t>(chipData->textures[i]->resourceID) == resourceID)
            chipData->textureEnabled[i] = on;
    return true;
}

ChipInfo* ChipResource::GetChipInfo(int chipID) const
{
    if (!chipData)
        return nullptr;
    auto found = chipData->chips.find(chipID);
    return found != chipData->chips.end() ? &found->second : nullptr;
}

bool ChipResource::SetChipFlag(int chipID, int bit, bool on)
{
    if (!chipData || bit != 0)
        return false;
    ChipInfo* chip = GetChipInfo(chipID);
    if (chip == nullptr)
        return false;
    chip->flags = on ? (chip->flags | 1u) : (chip->flags & ~std::uint64_t{1});
    return true;
}

std::shared_ptr<ResourceInfo> ChipResource::FindTexture(int resourceID) const
{
    if (!chipData)
        return nullptr;
    for (const auto& texture : chipData->textures)
        if (static_cast<std::int32_t>(texture->resourceID) == resourceID)
            return texture;
    return nullptr;
}

}  // namespace Zan
