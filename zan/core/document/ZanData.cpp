/*
 * Reads and writes ZAN1 layout documents and loads the resources they name. LoadFile checks the
 * header and charges the file to LoadBudget. Load then reads the property record, the document
 * script, the layers and the resources, dropping debug-only layers and their descendants unless
 * keepAll, linking parents and resources by ID and refusing circles or too-deep nesting. Resources
 * load later through SetBasePath, or through RestoreResources when deferred or after
 * ReleaseResources, each inside a budget scope. SetBasePath also puts the document's key on the
 * thread's loading chain. Save writes the record Load reads, and Clone rebuilds a copy's links by
 * ID.
 */
#include "zan/core/document/ZanData.h"

#include "zan/core/document/Layer.h"
#include "zan/core/document/LayerLayout.h"
#include "zan/core/document/LoadBudget.h"
#include "zan/core/document/ZanFileResource.h"

#include "zan/core/io/DocumentPath.h"
#include "zan/core/io/FileIO.h"
#include "zan/core/io/IFileIO.h"
#include "zan/core/resource/ImageResource.h"
#include "zan/core/resource/RenderTarget.h"
#include "zan/core/script/ArchiveMemberCheck.h"
#include "zan/core/serial/BinderRegistry.h"
#include "zan/core/serial/Record.h"

#include "core/script/ScriptErrorLog.h"
#include "host/text/PathNames.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace Zan {

namespace {

constexpr char kMagic[4] = {'Z', 'A', 'N', '1'};
constexpr std::uint32_t kVersion = 1;
// The pixel format passed to CreateBuffer for every render target.
constexpr int kBufferFormat = 21;
// Each layer and resource starts with its class id.
constexpr std::uint32_t kClassIdBytes = 4;

float FromBits(std::uint32_t bits)
{
    // std::bit_cast gives the float with exactly these bits, so the matrix constants are bit-exact
    // rather than rounded from decimals.
    return std::bit_cast<float>(bits);
}

// The path with "/" separators and without its extension.
std::string BaseNameOf(const std::string& path)
{
    std::string name = Host::SlashedPath(path);
    const std::size_t dot = name.rfind('.');
    const std::size_t slash = name.rfind('/');
    // The dot is only cut when it falls after the last slash, e.g. "data/menu.zan" gives
    // "data/menu", but "data/ui.v2/menu" stays whole.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        name.erase(dot);
    return name;
}

std::vector<std::string>& Chain()
{
    // thread_local gives each thread its own chain, so loads on different threads never see each
    // other's entries.
    static thread_local std::vector<std::string> chain;
    return chain;
}

// Keeps a document on the loading chain while its resources load.
class ChainEntry {
public:
    // Pushing in the constructor and popping in the destructor keeps the chain balanced on every
    // way out of the scope, early returns included.
    explicit ChainEntry(const std::string& name) { Chain().push_back(name); }
    ~ChainEntry() { Chain().pop_back(); }
    ChainEntry(const ChainEntry&) = delete;
    ChainEntry& operator=(const ChainEntry&) = delete;
};

// What is wrong with a document's parent links: a chain deeper than the limit (at layer deep)
// or a circle (its layers, each the child of the next). Both empty when the links are sound.
struct Nesting {
    const Layer* deep = nullptr;
    std::vector<const Layer*> circle;
};

// Each layer's depth is worked out once, so the check is linear in the layers.
Nesting CheckNesting(const std::vector<std::shared_ptr<Layer>>& layers, int limit)
{
    // kWalking marks layers on the walk under way; every other entry is a finished depth, counted
    // in parent links from the root.
    constexpr int kWalking = -1;
    std::unordered_map<const Layer*, int> depths;
    std::vector<const Layer*> path;
    Nesting found;
    for (const auto& layer : layers) {
        path.clear();
        int depth = 0;
        std::shared_ptr<const Layer> walk = layer;
        while (walk) {
            const auto known = depths.find(walk.get());
            if (known != depths.end()) {
                if (known->second == kWalking) {
                    // Only this walk marks layers as walking: the circle is the path from there.
                    found.circle.assign(std::find(path.begin(), path.end(), walk.get()), path.end());
                    return found;
                }
                // Reaching a layer whose depth is known ends the walk: the top of path sits one
                // below it.
                depth = known->second + 1;
                break;
            }
            depths[walk.get()] = kWalking;
            path.push_back(walk.get());
            walk = walk->parent.lock();
        }
        // path runs from the layer up; its top sits at depth (0 for a root).
        for (auto it = path.rbegin(); it != path.rend(); ++it, ++depth)
            depths[*it] = depth;
        // depth ends one past the starting layer's own depth, e.g. root A, B in A, C in B: walking
        // from C numbers A 0, B 1 and C 2 and leaves depth at 3, so 2 is compared with limit. Only
        // the first too-deep layer is kept.
        if (depth - 1 > limit && found.deep == nullptr)
            found.deep = layer.get();
    }
    return found;
}

std::string LayerText(const Layer& layer)
{
    return "\"" + layer.stName + "\" (layer " + std::to_string(layer.layerID) + ")";
}

// "a" (layer 1) in "b" (layer 2) in "a" (layer 1); a long circle shows its first layers.
std::string CircleText(const std::vector<const Layer*>& circle)
{
    constexpr std::size_t kShown = 8;
    std::string text;
    for (std::size_t i = 0; i < circle.size() && i < kShown; ++i)
        text += LayerText(*circle[i]) + " in ";
    // A circle of 10 layers shows its first 8, then "... in ", then the first layer again, then
    // "(10 layers)"; repeating the first layer shows where the circle closes.
    if (circle.size() > kShown)
        text += "... in ";
    text += LayerText(*circle.front());
    if (circle.size() > kShown)
        text += " (" + std::to_string(circle.size()) + " layers)";
    return text;
}

}  // namespace

bool IsPlainScriptName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    // The ".." search over the whole name also refuses names such as "a..b"; separators are looked
    // for after SlashedPath has turned them into "/".
    return Host::SlashedPath(name).find('/') == std::string::npos && name.find("..") == std::string::npos;
}

const std::vector<std::string>& ZanData::LoadingChain()
{
    return Chain();
}

void ZanData::DeclareProperties(TMemBinder<ZanData>& properties)
{
    properties.AddProperty<int>("resolutionMs", &ZanData::resolutionMs);
    properties.AddProperty<int>("screenWidth", &ZanData::screenWidth);
    properties.AddProperty<int>("screenHeight", &ZanData::screenHeight);
    properties.AddProperty<std::string>("stName", &ZanData::stName);
    properties.AddProperty<float>("offsetX", &ZanData::offsetX);
    properties.AddProperty<float>("offsetY", &ZanData::offsetY);
    properties.AddProperty<int>("marginLeft", &ZanData::marginLeft);
    properties.AddProperty<int>("marginTop", &ZanData::marginTop);
    properties.AddProperty<int>("marginRight", &ZanData::marginRight);
    properties.AddProperty<int>("marginBottom", &ZanData::marginBottom);
    properties.AddProperty<bool>("visible", &ZanData::visible);
    properties.AddProperty<int>("templateLayerID", &ZanData::templateLayerID);
    properties.AddProperty<bool>("loop", &ZanData::loop);
    properties.AddProperty<int>("canvasR", &ZanData::canvasR);
    properties.AddProperty<int>("canvasG", &ZanData::canvasG);
    properties.AddProperty<int>("canvasB", &ZanData::canvasB);
    properties.AddProperty<int>("canvasA", &ZanData::canvasA);
    properties.AddProperty<bool>("autostart", &ZanData::autostart);
    properties.AddProperty<bool>("use_external_script", &ZanData::use_external_script);
}

ZanData::ZanData()
{
    // A right-handed 45-degree perspective (aspect 1.6) seen from 1445 units away.
    view_[0] = view_[5] = FromBits(0x3F7FFFFFu);
    // Every entry not set here stays zero from the member initialisers.
    view_[10] = 1.0f;
    view_[14] = -1445.0f;
    view_[15] = 1.0f;
    projection_[0] = FromBits(0x3FC12317u);
    projection_[5] = FromBits(0x401A8279u);
    projection_[10] = -1.0f;
    projection_[11] = -1.0f;
}

ZanData::~ZanData()
{
    // Layers give up their self handles first; clearing the lists then drops the document's
    // references, layers before resources.
    for (const std::shared_ptr<Layer>& layer : layers)
        if (layer)
            layer->ReleaseSelf();
    layers.clear();
    resources.clear();
}

bool ZanData::LoadFile(const char* path, bool keepAll)
{
    if (path == nullptr)
        return false;
    // baseName_, origin_ and keepAll_ are all set before Load, which reads them for external
    // scripts, report names and dropping.
    baseName_ = BaseNameOf(path);
    loadedPath_ = FullPathName(path);
    loadedKey_ = FileKey(path);
    // The file and its external scripts count against the load this joins, or one of its own
    // that the loading of its resources carries on.
    const LoadBudget::Scope budget(loadedPath_);
    // bytesBefore lets bytesRead_ count only what this file and its scripts add to the charge.
    const std::int64_t bytesBefore = LoadBudget::FileBytesCharged();
    std::unique_ptr<IFileIO> file(OpenFileReader(path));
    if (!file || !LoadBudget::ChargeFileBytes(file->GetSize(), path))
        return false;
    char magic[4] = {};
    std::uint32_t version = 0;
    std::uint32_t extra = 0;
    if (!file->Read(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof magic) != 0)
        return false;
    if (!ReadU32(file.get(), version) || version != kVersion || !ReadU32(file.get(), extra))
        return false;
    // The extra block's length comes from the header, and its bytes are skipped unread.
    file->SkipForward(extra);
    keepAll_ = keepAll;
    origin_ = std::string("document \"") + path + "\"";
    // Clears any fault left from an earlier read, so only this Load's fault is reported.
    TakeReadFault();
    if (!Load(file.get(), static_cast<int>(version))) {
        // What the readers refuse (a count the file cannot hold, records nested too deep) is
        // said; other cuts fail as they stand.
        if (const std::string fault = TakeReadFault(); !fault.empty())
            Orrery::ReportScriptError("loading " + origin_, fault);
        return false;
    }
    file.reset();
    // External scripts past the budget (already reported).
    if (LoadBudget::Exhausted())
        return false;
    // SetBasePath hands this to its budget scope, so resource loading counts the bytes already
    // read.
    bytesRead_ = LoadBudget::FileBytesCharged() - bytesBefore;
    // Compiled scripts are trusted code: a document that carries some must be the member its
    // archive's signed index was made for.
    if (HoldsBytecode() && !FileMatchesArchiveIndex(path)) {
        Orrery::ReportScriptError("loading " + origin_, "the content does not match the archive index");
        return false;
    }
    return true;
}

bool ZanData::HoldsBytecode() const
{
    // The document script is checked first; one layer with bytecode is enough to make the whole
    // document count.
    if (script.HoldsBytecode())
        return true;
    return std::any_of(layers.begin(), layers.end(),
                       [](const std::shared_ptr<Layer>& layer) { return layer && layer->script.HoldsBytecode(); });
}

void ZanData::ReadExternalScript(const std::string& suffix, Script& target) const
{
    const std::string path = baseName_ + suffix;
    // Layers of one name name one file: it is read once and its bytes shared.
    const auto content = LoadBudget::MadeOnce<const std::vector<std::uint8_t>>("script\n" + FileKey(path), [&path] {
        // The text and the zero a script's content ends with.
        return LoadBudget::ReadFile(path, 1, [&path](IFileIO& file, const std::vector<std::uint8_t>& bytes) {
            if (MatchesArchiveIndex(file, bytes.data(), bytes.size()))
                return true;
            Orrery::ReportScriptError("reading \"" + path + "\"", "the content does not match the archive index");
            return false;
        });
    });
    if (!content)
        return;
    target.SetSharedData(content);
    // Marks the freshly loaded text as unchanged.
    target.ClearChanged();
}

bool ZanData::WriteExternalScript(const std::string& suffix, const Script& source) const
{
    std::string text;
    // An unreadable or empty text writes nothing and counts as success, as does a writer that
    // cannot be opened.
    if (FAILED(source.GetText(text)) || text.empty())
        return true;
    std::unique_ptr<IFileIO> file(OpenFileWriter((baseName_ + suffix).c_str()));
    if (!file)
        return true;
    const bool written = file->Write(text.data(), static_cast<int>(text.size())) && file->Flush();
    // Finish runs even when the write or the flush failed, and its result joins theirs.
    return file->Finish() && written;
}

bool ZanData::Load(IFileIO* stream, int version)
{
    if (stream == nullptr || version != 1)
        return false;
    if (!ReadPropertyRecord(stream, this))
        return false;
    // When the external global script is read, it replaces what the record's script held, so the
    // file beside the document wins.
    if (!script.Load(stream, version))
        return false;
    if (origin_.empty())
        origin_ = "document \"" + stName + "\"";
    script.origin = origin_;
    const bool external = use_external_script && !baseName_.empty();
    if (external)
        ReadExternalScript(".global.nut", script);

    std::uint32_t layerCount = 0;
    // The count is checked against the stream, with a class id's bytes per entry, before any entry
    // is read.
    if (!ReadU32(stream, layerCount) || !CountFits(stream, layerCount, kClassIdBytes, "layer"))
        return false;
    earlierLayersExamined_ = 0;
    std::unordered_set<int> dropped;
    std::unordered_map<int, std::shared_ptr<Layer>> byId;
    std::vector<std::shared_ptr<Layer>> kept;
    for (std::uint32_t i = 0; i < layerCount; ++i) {
        ISerializable* object = ReadSerializable(stream, version);
        if (object == nullptr)
            return false;
        auto* layer = dynamic_cast<Layer*>(object);
        // Objects that are not layers are disposed and skipped; unlike in the resource list, they
        // do not fail the load.
        if (layer == nullptr) {
            DisposeSerializable(object);
            continue;
        }
        // From here the document's reference owns the layer.
        std::shared_ptr<Layer> held = layer->GetSelf();
        layer->ReleaseSelf();
        if (external && IsPlainScriptName(layer->stName))
            ReadExternalScript("." + layer->stName + ".nut", layer->script);
        layer->document = this;
        layer->script.origin = origin_ + " layer \"" + layer->stName + "\"";
        if (!layer->keys.empty() && layer->keys.front()->layout && layer->keys.front()->layout->IsReservedSlot()) {
            // The game fills a reserved slot with its class of the layer's name.
            auto binder = GetBinderRegistry().find(layer->stName);
            ISerializable* made = nullptr;
            if (binder != GetBinderRegistry().end() && binder->second->CreateSerializable(&made) && made != nullptr) {
                if (auto* layout = dynamic_cast<LayerLayout*>(made)) {
                    // The deleter disposes the layout through the serializer that made it, not
                    // with delete.
                    layer->keys.front()->layout.reset(layout, [](LayerLayout* dying) { DisposeSerializable(dying); });
                    layout->SetOwner(held);
                } else {
                    DisposeSerializable(made);
                }
            }
        }
        // Dropping goes by read order: a debug-only layer is dropped, and so is any layer whose
        // parent ID was dropped earlier, e.g. debug layer 5 drops its child 6, and 6's child 9,
        // when they follow it. With keepAll nothing is dropped. Each parented layer costs one set
        // lookup.
        bool drop = !keepAll_ && layer->debugOnly;
        if (!keepAll_ && !drop && layer->parentID >= 0) {
            ++earlierLayersExamined_;
            drop = dropped.count(layer->parentID) != 0;
        }
        if (drop) {
            dropped.insert(layer->layerID);
            continue;
        }
        layers.push_back(held);
        kept.push_back(held);
        // emplace keeps the first layer of a repeated ID, and that is the one later links find as
        // parent.
        byId.emplace(layer->layerID, held);
    }
    // Linking waits until every layer is read, so a parent may come after its child in the file; a
    // parent ID that names no kept layer leaves the layer a root.
    for (const std::shared_ptr<Layer>& layer : kept) {
        if (layer->parentID < 0)
            continue;
        const auto found = byId.find(layer->parentID);
        if (found == byId.end())
            continue;
        found->second->children.push_back(layer);
        layer->parent = found->second;
    }
    // Drawing walks each layer's parent chain every frame: circles and deeper chains are refused here.
    const Nesting nesting = CheckNesting(kept, kMostLayerDepth);
    // A circle is reported before a too-deep chain.
    if (!nesting.circle.empty()) {
        Orrery::ReportScriptError("loading " + origin_, "layers nested in a circle: " + CircleText(nesting.circle));
        return false;
    }
    if (nesting.deep != nullptr) {
        Orrery::ReportScriptError("loading " + origin_, "layers nested more than " + std::to_string(kMostLayerDepth) +
                                                            " deep (at layer \"" + nesting.deep->stName + "\")");
        return false;
    }

    std::uint32_t resourceCount = 0;
    if (!ReadU32(stream, resourceCount) || !CountFits(stream, resourceCount, kClassIdBytes, "resource"))
        return false;
    std::unordered_map<int, std::shared_ptr<Resource>> resourcesById;
    for (std::uint32_t i = 0; i < resourceCount; ++i) {
        ISerializable* object = ReadSerializable(stream, version);
        if (object == nullptr)
            return false;
        auto* resource = dynamic_cast<Resource*>(object);
        if (resource == nullptr) {
            // Only resources belong in this list.
            DisposeSerializable(object);
            return false;
        }
        std::shared_ptr<Resource> held = resource->GetSelf();
        // The document's handle takes over and the reader's reference is released, as for layers.
        ReleaseReference(resource);
        resources.push_back(held);
        // For a repeated resource ID, the first resource is the one layers link to.
        resourcesById.emplace(held->resourceID, held);
    }
    // A layer whose resource ID matches no resource keeps none.
    for (const std::shared_ptr<Layer>& layer : layers) {
        const auto found = resourcesById.find(layer->resourceID);
        if (found != resourcesById.end())
            layer->SetResource(found->second);
    }
    return true;
}

bool ZanData::Save(IFileIO* stream)
{
    if (stream == nullptr || !WritePropertyRecord(stream, this))
        return false;
    if (!script.Save(stream))
        return false;
    // all gathers failures while writing goes on: in "X && all" the write runs first, so one
    // failed record or script never stops the rest. Only a failed count aborts the save.
    bool all = true;
    const bool external = use_external_script && !baseName_.empty();
    if (external)
        all = WriteExternalScript(".global.nut", script) && all;
    if (!WriteU32(stream, static_cast<std::uint32_t>(layers.size())))
        return false;
    for (const std::shared_ptr<Layer>& layer : layers) {
        all = WriteClassIdAndRecord(stream, *layer) && all;
        // A name that would leave the document's folder never names a file.
        if (external && IsPlainScriptName(layer->stName))
            all = WriteExternalScript("." + layer->stName + ".nut", layer->script) && all;
    }
    if (!WriteU32(stream, static_cast<std::uint32_t>(resources.size())))
        return false;
    for (const std::shared_ptr<Resource>& resource : resources)
        all = WriteClassIdAndRecord(stream, *resource) && all;
    // Buffered bytes that never reach the file fail the save too.
    return stream->Flush() && all;
}

ZanData* ZanData::Clone()
{
    // The copy is allocated with new and returned to the caller. It has no loaded path, base name
    // or base path, so its Save writes no external scripts.
    auto* copy = new ZanData;
    copy->resolutionMs = resolutionMs;
    copy->screenWidth = screenWidth;
    copy->screenHeight = screenHeight;
    copy->stName = stName;
    copy->offsetX = offsetX;
    copy->offsetY = offsetY;
    copy->marginLeft = marginLeft;
    copy->marginTop = marginTop;
    copy->marginRight = marginRight;
    copy->marginBottom = marginBottom;
    copy->visible = visible;
    copy->loop = loop;
    copy->canvasR = canvasR;
    copy->canvasG = canvasG;
    copy->canvasB = canvasB;
    copy->canvasA = canvasA;
    std::vector<std::uint8_t> content(static_cast<std::size_t>(script.GetDataSize()));
    script.CopyData(content.data(), static_cast<int>(content.size()));
    // SetData adds the zero the content already ends with.
    copy->script.SetData(content.data(), static_cast<int>(content.empty() ? 0 : content.size() - 1));
    copy->script.origin = script.origin;
    copy->origin_ = origin_;
    // Resources are cloned first so the layer pass can link copies by ID; a clone that fails is
    // left out, and layers that named it keep no resource.
    std::unordered_map<int, std::shared_ptr<Resource>> resourcesById;
    for (const std::shared_ptr<Resource>& resource : resources) {
        std::shared_ptr<Resource> cloned = resource->Clone();
        if (!cloned)
            continue;
        copy->resources.push_back(cloned);
        resourcesById.emplace(cloned->resourceID, cloned);
    }
    std::unordered_map<int, std::shared_ptr<Layer>> layersById;
    for (const std::shared_ptr<Layer>& layer : layers) {
        std::shared_ptr<Layer> cloned = layer->Clone();
        if (!cloned)
            continue;
        // parentID is carried over so the links can be rebuilt by ID below; a parent whose clone
        // failed leaves the copy a root.
        cloned->parentID = layer->parentID;
        cloned->document = copy;
        // The document's reference owns the copy, as after a load.
        cloned->ReleaseSelf();
        copy->layers.push_back(cloned);
        layersById.emplace(cloned->layerID, cloned);
    }
    for (const std::shared_ptr<Layer>& cloned : copy->layers) {
        const auto resource = resourcesById.find(cloned->resourceID);
        if (resource != resourcesById.end())
            cloned->SetResource(resource->second);
        if (cloned->parentID >= 0) {
            const auto parent = layersById.find(cloned->parentID);
            if (parent != layersById.end()) {
                cloned->parent = parent->second;
                parent->second->children.push_back(cloned);
            }
        }
    }
    return copy;
}

bool ZanData::SetBasePath(const char* path, bool deferred)
{
    if (path != nullptr)
        basePath_ = path;
    // With deferred, only the path is stored; RestoreResources later runs the load with null,
    // which keeps this path.
    if (deferred) {
        basePathPending_ = true;
        return true;
    }
    // The document's key stays on the loading chain until return, so nested documents loading
    // below can see it.
    const ChainEntry entry(loadedKey_);
    // The scope starts with bytesRead_, so the file and its scripts count against the same bound
    // as the resources.
    const LoadBudget::Scope budget(loadedPath_, bytesRead_);
    const bool loaded = LoadResources(false);
    // Set after loading ends, so LoadRefused reports the latest load.
    loadRefused_ = LoadBudget::Exhausted();
    // Sprite layouts take their pictures (and first centres) from the loaded resources now.
    for (const std::shared_ptr<Layer>& layer : layers)
        if (layer)
            for (const auto& key : layer->keys)
                if (key->layout)
                    key->layout->OnResourcesLoaded();
    return loaded;
}

bool ZanData::LoadResources(bool restoring)
{
    bool all = true;
    for (const std::shared_ptr<Resource>& resource : resources) {
        // When restoring, a nested document does not reload its file; it falls through to
        // LoadForDocument with restoring true, as other resources do. An empty base path reaches a
        // nested document as null.
        if (auto* nested = dynamic_cast<ZanFileResource*>(resource.get()); nested != nullptr && !restoring)
            all = nested->LoadFile(basePath_.empty() ? nullptr : basePath_.c_str()) && all;
        else if (auto* target = dynamic_cast<RenderTarget*>(resource.get())) {
            // A render target the budget refuses gets no buffer and fails the result; the loop
            // still goes on to the rest.
            if (!LoadBudget::ChargeRenderTarget(target->image_width, target->image_height, target->name)) {
                all = false;
                continue;
            }
            target->CreateBuffer(target->image_width, target->image_height, kBufferFormat);
            if (const std::string fault = target->BufferFault(); !fault.empty()) {
                LoadBudget::Report(fault);
                all = false;
            }
        }
        else
            all = resource->LoadForDocument(basePath_.c_str(), restoring) && all;
    }
    return all;
}

bool ZanData::ReleaseResources()
{
    // A second release with no restore in between returns false and releases nothing.
    if (resourcesReleased_)
        return false;
    resourcesReleased_ = true;
    bool all = true;
    for (const std::shared_ptr<Resource>& resource : resources) {
        // Every resource is asked to release, even after one fails.
        all = resource->ReleaseForDocument() && all;
    }
    return all;
}

bool ZanData::RestoreResources()
{
    // A deferred SetBasePath comes first: the full first load runs instead of a restore, whether
    // or not resources were released.
    if (basePathPending_) {
        basePathPending_ = false;
        return SetBasePath(nullptr, false);
    }
    // Without an earlier ReleaseResources there is nothing to restore.
    if (!resourcesReleased_)
        return false;
    resourcesReleased_ = false;
    // Unlike in SetBasePath, the scope starts without bytesRead_, and the document is not put on
    // the loading chain.
    const LoadBudget::Scope budget(loadedPath_);
    const bool loaded = LoadResources(true);
    loadRefused_ = LoadBudget::Exhausted();
    return loaded;
}

}  // namespace Zan
