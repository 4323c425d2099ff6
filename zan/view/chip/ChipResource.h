#pragma once

#include <memory>
#include <string>
#include <vector>

#include "zan/core/resource/Resource.h"
#include "zan/core/serial/SerialClass.h"
#include "zan/view/chip/ChipData.h"

namespace Zan {

// A document resource naming a chip file: the document stores only the id, the name and the file
// name; the chip table is read when the document learns its base folder, and replaced as a whole
// by each successful read (a failed read keeps the previous one). Clones share the table.
//
// Chip resources of one load that name one file read it once (LoadBudget): the first makes its
// table at once, each later one keeps the file's bytes, shared, and makes its own table from them
// when it is first used (Table, and every operation that reads or changes the table), so each
// resource still has a table of its own. Game thread only.
class ChipResource : public SerialClass<ChipResource, Resource> {
public:
    static constexpr const char* kClassKey = "ChipResource";
    static constexpr const char* kLegacyKey = ".?AVCZanResourceChip@@";
    static void DeclareProperties(TMemBinder<ChipResource>& properties);

    bool Save(IFileIO* stream) override;
    // Version 1 only; the chip file is not read here.
    bool Load(IFileIO* stream, int version) override;

    HRESULT RegisterScriptClass(HSQUIRRELVM v) override;
    HRESULT BindToTable(Sqrat::Object& table, const char* name) override;
    HRESULT BindToTableByName(Sqrat::Object& table, const char* name) override;
    SQInteger PushToScript(HSQUIRRELVM v) override;
    std::shared_ptr<Resource> Clone() override;
    std::string GetSourceName() override { return stChipFile; }
    // Restoring leaves the chip table alone; so does a release.
    bool LoadForDocument(const char* baseDirectory, bool restoring) override
    {
        return restoring || LoadChipFile(baseDirectory);
    }
    bool ReleaseForDocument() override { return true; }

    // Reads directory + stChipFile; false (previous table kept) when it cannot be read.
    virtual bool LoadChipFile(const char* directory);
    // The enabled textures against the folder of the last successful load (the argument is not
    // used); true without a table.
    virtual bool LoadTextures(const char* directory);
    // Marks every texture entry of the id; false without a table.
    virtual bool SetTextureEnabled(int resourceID, bool on);

    // The live record of the id, or null.
    ChipInfo* GetChipInfo(int chipID) const;
    // Bit 0 only; false for another bit, an absent id or no table.
    bool SetChipFlag(int chipID, int bit, bool on);
    std::shared_ptr<ResourceInfo> FindTexture(int resourceID) const;
    // The table, made first when this resource still holds only the bytes of its file; null
    // without one.
    const std::shared_ptr<ChipData>& Table() const;

    std::string stChipFile;
    // Empty until the table is first used after a load that shared the file's bytes (Table).
    mutable std::shared_ptr<ChipData> chipData;
    std::string chipDirectory;

private:
    // The bytes of the chip file the last load read for this resource and others, until this
    // resource makes its table of them.
    mutable std::shared_ptr<const std::vector<std::uint8_t>> unreadFile_;
};

}  // namespace Zan
