/*
 * Keeps a chip resource as a property record (id, name, chip file name) and turns the named file
 * into a ChipData table. LoadChipFile reads through LoadBudget::MadeOnce, so the first resource of
 * a load to name a path gets the table built during the read, while later ones keep only the
 * shared bytes. Every accessor calls Table before it touches chipData, and that call is what turns
 * held bytes into a table of this resource's own.
 */
#include "zan/view/chip/ChipResource.h"

#include "zan/core/document/LoadBudget.h"
#include "zan/core/io/DocumentPath.h"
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

// Writes only the declared properties; the table and its folder come back from the file name on
// the next LoadChipFile.
bool ChipResource::Save(IFileIO* stream) { return stream != nullptr && WritePropertyRecord(stream, this); }

bool ChipResource::Load(IFileIO* stream, int version)
{
    // Any version other than 1 fails before anything is read from the stream.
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
    // The clone shares the table itself, so it is made first.
    Table();
    // After the Table call above unreadFile_ is always empty, so the copy never builds a second
    // table from the same bytes.
    auto* copy = new ChipResource(*this);
    std::shared_ptr<Resource> handle = copy->GetSelf();
    ReleaseReference(copy);
    return handle;
}

namespace {

// A chip file as the first resource of a load that named it read it: its bytes and that
// resource's table.
struct SharedChipFile {
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    std::shared_ptr<ChipData> firstTable;
};

}  // namespace

bool ChipResource::LoadChipFile(const char* directory)
{
    if (stChipFile.empty())
        return false;
    const std::string folder = NormaliseChipDirectory(directory);
    const std::string path = folder + stChipFile;
    // Set only when the factory below runs in this call, that is when this resource is the first
    // of the load to name the path.
    bool first = false;
    const auto file = LoadBudget::MadeOnce<const SharedChipFile>(
        "chip file\n" + FileKey(path), [&]() -> std::shared_ptr<const SharedChipFile> {
            first = true;
            auto table = std::make_shared<ChipData>();
            // Clears any earlier fault so the one reported below belongs to this read alone.
            TakeReadFault();
            std::shared_ptr<const std::vector<std::uint8_t>> bytes = LoadBudget::ReadFile(path);
            if (!bytes || !table->LoadBytes(*bytes)) {
                // What the readers refuse (a count the file cannot hold, records nested too deep) is said.
                if (const std::string fault = TakeReadFault(); !fault.empty())
                    Orrery::ReportScriptError("loading chip file \"" + path + "\"", fault);
                return nullptr;
            }
            return std::make_shared<const SharedChipFile>(SharedChipFile{std::move(bytes), std::move(table)});
        });
    // A failed read leaves chipData, unreadFile_ and chipDirectory as they were.
    if (!file)
        return false;
    if (first) {
        chipData = file->firstTable;
        unreadFile_.reset();
    } else {
        // The old table is dropped so the next Table call builds a fresh one from the shared
        // bytes.
        chipData.reset();
        unreadFile_ = file->bytes;
    }
    // Kept only on success; LoadTextures resolves textures against it.
    chipDirectory = folder;
    return true;
}

const std::shared_ptr<ChipData>& ChipResource::Table() const
{
    if (!chipData && unreadFile_) {
        // The same bytes loaded once already: they load again.
        auto table = std::make_shared<ChipData>();
        if (table->LoadBytes(*unreadFile_))
            chipData = std::move(table);
        // The bytes are dropped even when they fail to load, so chipData stays null and later
        // calls return null without another attempt.
        unreadFile_.reset();
    }
    return chipData;
}

bool ChipResource::LoadTextures(const char*)
{
    if (stChipFile.empty())
        return false;
    return !Table() || chipData->LoadTextures(chipDirectory.c_str());
}

bool ChipResource::SetTextureEnabled(int resourceID, bool on)
{
    if (!Table())
        return false;
    chipData->SetTextureEnabled(resourceID, on);
    return true;
}

ChipInfo* ChipResource::GetChipInfo(int chipID) const
{
    if (!Table())
        return nullptr;
    auto found = chipData->chips.find(chipID);
    return found != chipData->chips.end() ? &found->second : nullptr;
}

bool ChipResource::SetChipFlag(int chipID, int bit, bool on)
{
    // Only bit 0 can change: with flags 0b110, on gives 0b111 and off leaves 0b110; bit 1 returns
    // false and touches nothing.
    if (!Table() || bit != 0)
        return false;
    ChipInfo* chip = GetChipInfo(chipID);
    if (chip == nullptr)
        return false;
    chip->flags = on ? (chip->flags | 1u) : (chip->flags & ~std::uint64_t{1});
    return true;
}

std::shared_ptr<ResourceInfo> ChipResource::FindTexture(int resourceID) const
{
    if (!Table())
        return nullptr;
    return chipData->FindTexture(resourceID);
}

}  // namespace Zan
