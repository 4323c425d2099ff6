#include "zan/core/document/ZanFileResourceInfo.h"

#include "zan/core/document/LoadBudget.h"
#include "zan/core/document/ZanData.h"
#include "zan/core/io/DocumentPath.h"
#include "zan/core/document/Player.h"
#include "zan/core/document/ZanController.h"

#include <algorithm>

namespace Zan {

namespace {

// A nested load that would nest a document in itself, or go too deep, is refused and reported.
bool MayNest(const std::string& path)
{
    const std::vector<std::string>& chain = ZanData::LoadingChain();
    if (chain.size() >= static_cast<std::size_t>(ZanData::kMostNestedDocuments)) {
        LoadBudget::Report("a chain of more than " + std::to_string(ZanData::kMostNestedDocuments) +
                           " nested documents (at \"" + path + "\")");
        return false;
    }
    if (std::find(chain.begin(), chain.end(), FileKey(path)) != chain.end()) {
        LoadBudget::Report("a document nested in itself (at \"" + path + "\")");
        return false;
    }
    return true;
}

// A nested document as its first resource loaded it, and the documents it stands for (itself
// and those it nests).
struct SharedDocument {
    std::shared_ptr<ZanData> document;
    int documents = 0;
};

}  // namespace

void ZanFileResourceInfo::DeclareProperties(TMemBinder<ZanFileResourceInfo>& properties)
{
    DeclareDescriptorProperties(properties);
}

ZanFileResourceInfo::ZanFileResourceInfo() = default;

ZanFileResourceInfo::~ZanFileResourceInfo()
{
    Unload();
}

bool ZanFileResourceInfo::Save(IFileIO* stream)
{
    if (stream == nullptr)
        return false;
    ResolvePath(nullptr);
    WriteDescriptorProperties(stream, this);
    return true;
}

bool ZanFileResourceInfo::Load(IFileIO* stream, int)
{
    if (stream == nullptr)
        return false;
    if (!ReadDescriptorProperties(stream, this))
        return false;
    ResolvePath(nullptr);
    return true;
}

bool ZanFileResourceInfo::Load(const char* baseDirectory, bool force)
{
    ResolvePath(baseDirectory);
    std::string p = stFilePath + "." + stFileExt;
    if (force)
        Unload();
    else if (document)
        return true;
    const std::string r = StripBaseFolder(baseDirectory, p);
    const std::string file = r + p;
    // Joins the load of the document that names this one; a load of its own when called alone.
    const LoadBudget::Scope budget(file);
    if (!IsDocumentPathAllowed(file) || !MayNest(file))
        return false;
    // Resources of one load that name one document share it: it is read and its resources
    // loaded once. Each still counts for the documents it stands for, as a stage clones it for
    // each of them.
    bool first = false;
    const auto shared = LoadBudget::MadeOnce<const SharedDocument>(
        "document\n" + std::string(baseDirectory != nullptr ? baseDirectory : "") + "\n" + FileKey(file),
        [&]() -> std::shared_ptr<const SharedDocument> {
            first = true;
            const int before = LoadBudget::DocumentsCharged();
            if (!LoadBudget::ChargeDocument(file))
                return nullptr;
            auto loaded = std::make_shared<ZanData>();
            if (!loaded->LoadFile(file.c_str(), false) || !loaded->SetBasePath(baseDirectory, false))
                return nullptr;
            return std::make_shared<const SharedDocument>(
                SharedDocument{std::move(loaded), LoadBudget::DocumentsCharged() - before});
        });
    if (!shared || (!first && !LoadBudget::ChargeDocument(file, shared->documents)))
        return false;
    std::shared_ptr<ZanData> loaded = shared->document;
    auto made = std::make_shared<ZanController>(loaded.get(), loaded);
    player = made->CreatePlayer(nullptr);
    document = std::move(loaded);
    controller = std::move(made);
    return true;
}

bool ZanFileResourceInfo::Unload()
{
    player.reset();
    controller.reset();
    document.reset();
    return true;
}

int ZanFileResourceInfo::GetWidth() const
{
    return document ? document->screenWidth : 0;
}

int ZanFileResourceInfo::GetHeight() const
{
    return document ? document->screenHeight : 0;
}

void ZanFileResourceInfo::CopyFrom(const ZanFileResourceInfo& other)
{
    resourceID = other.resourceID;
    stFilePath = other.stFilePath;
    stFileExt = other.stFileExt;
    std::shared_ptr<ZanData> copy(other.document ? other.document->Clone() : nullptr);
    std::unique_ptr<Player> oldPlayer = std::move(player);
    oldPlayer.reset();
    controller.reset();
    document.reset();
    if (!copy)
        return;
    controller = std::make_shared<ZanController>(copy.get(), copy);
    player = controller->CreatePlayer(nullptr);
    document = std::move(copy);
}

}  // namespace Zan
