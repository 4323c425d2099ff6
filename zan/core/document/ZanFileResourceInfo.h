#pragma once

#include "zan/core/resource/ResourceInfo.h"
#include "zan/core/serial/SerialClass.h"

#include <memory>

namespace Zan {

class Player;
class ZanController;
class ZanData;

// The descriptor of a nested document: the file stFilePath + "." + stFileExt, the document loaded
// from it, a controller over it and the player that plays it. A document already on the loading
// chain, one nested deeper than ZanData::kMostNestedDocuments, or one past what the whole load may
// cost (LoadBudget), is refused like a missing file. Descriptors of one load that name one file
// share the document its first one loaded (each with its own controller and player); a stage's
// clone still gets a copy of its own (CopyFrom).
// Game thread only.
class ZanFileResourceInfo : public SerialClass<ZanFileResourceInfo, ResourceInfo> {
public:
    static constexpr const char* kClassKey = "ZanFileResourceInfo";
    static constexpr const char* kLegacyKey = ".?AVZanFileResourceInfo@@";
    static void DeclareProperties(TMemBinder<ZanFileResourceInfo>& properties);

    ZanFileResourceInfo();
    ZanFileResourceInfo(const ZanFileResourceInfo&) = delete;
    ZanFileResourceInfo& operator=(const ZanFileResourceInfo&) = delete;
    ~ZanFileResourceInfo() override;

    bool Save(IFileIO* stream) override;
    bool Load(IFileIO* stream, int version) override;

    // Loads the document and its resources and makes its controller and player. Without force a
    // loaded document answers true at once.
    bool Load(const char* baseDirectory, bool force) override;
    bool Unload() override;
    // The nested document's screen size, 0 without one.
    virtual int GetWidth() const;
    virtual int GetHeight() const;
    // A clone of the other's document with its own controller and player.
    void CopyFrom(const ZanFileResourceInfo& other);

    std::shared_ptr<ZanData> document;
    std::shared_ptr<ZanController> controller;
    std::unique_ptr<Player> player;
};

}  // namespace Zan
