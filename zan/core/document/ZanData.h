#pragma once

// One layout document: screen, frame length, margins, canvas colour, playback flags, the
// document script, the layers and the resources. ZAN1 files are the header ("ZAN1", version 1,
// an extra block) followed by the record Save writes. With use_external_script the scripts live
// beside the file as <base>.global.nut and <base>.<layer name>.nut.
//
// A document is used by one thread at a time (the game thread); it takes no lock. Limits: counts
// read from files size nothing; nested documents are refused (and reported) beyond
// kMostNestedDocuments or when they would nest themselves, a document whose layers nest deeper
// than kMostLayerDepth is refused with a report, and a load past LoadBudget's bounds is refused
// whole. A document that holds bytecode loads from an archive only as the member its index was
// made for.

#include "zan/core/script/Script.h"
#include "zan/core/serial/SerialClass.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Zan {

class Layer;
class Resource;

class ZanData : public SerialClass<ZanData, BaseSerializable> {
public:
    static constexpr const char* kClassKey = "ZanData";
    static constexpr const char* kLegacyKey = ".?AVCZan@@";
    static void DeclareProperties(TMemBinder<ZanData>& properties);

    static constexpr int kMostNestedDocuments = 16;
    // Parent links between a layer and its top-level ancestor.
    static constexpr int kMostLayerDepth = 64;

    using Matrix = std::array<float, 16>;

    ZanData();
    ZanData(const ZanData&) = delete;
    ZanData& operator=(const ZanData&) = delete;
    ~ZanData() override;

    // Opens path as given; false for a missing file, a wrong header or a failed Load.
    bool LoadFile(const char* path, bool keepAll);
    // False when any write fails (records, external scripts, the writer's flush).
    bool Save(IFileIO* stream) override;
    bool Load(IFileIO* stream, int version) override;

    virtual ZanData* Clone();
    // Stores the base folder (null keeps the stored one) and loads every resource now, or at the
    // next RestoreResources when deferred.
    virtual bool SetBasePath(const char* path, bool deferred);
    virtual bool ReleaseResources();
    virtual bool RestoreResources();

    const std::string& BaseName() const { return baseName_; }
    const std::string& BasePath() const { return basePath_; }
    const Matrix& ViewMatrix() const { return view_; }
    const Matrix& ProjectionMatrix() const { return projection_; }

    // Whether the last loading of the resources went past what one load may cost (LoadBudget): the
    // document is not to be played.
    bool LoadRefused() const { return loadRefused_; }
    // The lookups the last Load made to tell whether a layer's parent was dropped (one a layer
    // with a parent, each in constant time).
    std::uint64_t EarlierLayersExamined() const { return earlierLayersExamined_; }
    // Whether the document's script or a layer's holds bytecode.
    bool HoldsBytecode() const;

    // The file keys of the documents whose resources are loading on this thread, outermost
    // first (nested documents check it).
    static const std::vector<std::string>& LoadingChain();

    int resolutionMs = 16;
    int screenWidth = 1280;
    int screenHeight = 720;
    std::string stName = "newzan";
    int marginLeft = 128;
    int marginTop = 128;
    int marginRight = 128;
    int marginBottom = 128;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    bool visible = true;
    bool loop = true;
    Script script;
    int canvasR = 255;
    int canvasG = 255;
    int canvasB = 255;
    int canvasA = 255;
    bool autostart = false;
    bool use_external_script = false;
    std::vector<std::shared_ptr<Layer>> layers;
    int templateLayerID = -1;
    std::vector<std::shared_ptr<Resource>> resources;

private:
    // Nested documents load (unless restoring), render targets get their buffers, images their
    // textures from the base path; false when any resource is of another kind or fails.
    bool LoadResources(bool restoring);
    // Reads base + suffix into the script; a missing, empty or unreadable file keeps it.
    void ReadExternalScript(const std::string& suffix, Script& target) const;
    // False when the text could not be written; a writer that cannot be opened is skipped.
    bool WriteExternalScript(const std::string& suffix, const Script& source) const;

    bool keepAll_ = false;
    std::string basePath_;
    bool resourcesReleased_ = false;
    bool basePathPending_ = false;
    std::string baseName_;
    // The file LoadFile read, as a full path, and its file key (the loading chain holds these).
    std::string loadedPath_;
    std::string loadedKey_;
    // Names the document in reports: document "<path as given>".
    std::string origin_;
    bool loadRefused_ = false;
    // The bytes LoadFile read (the document and its external scripts): the loading of the
    // resources counts them too.
    std::int64_t bytesRead_ = 0;
    std::uint64_t earlierLayersExamined_ = 0;
    Matrix view_{};
    Matrix projection_{};
};

// Whether a layer name may name an external script file (no separator, no "..").
bool IsPlainScriptName(const std::string& name);

}  // namespace Zan
