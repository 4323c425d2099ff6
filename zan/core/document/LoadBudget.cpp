/*
 * Charges one document load per thread against a thread-local Load record. The outermost Scope
 * resets the record, nested Scopes only move its depth, and the last Scope to close drops what the
 * load kept. Every charge compares against its bound before adding, so a running total never
 * passes it. The first refusal is reported and marks the load exhausted; later charges then return
 * false without another report. A file charged outside any Scope is judged alone and adds to no
 * total.
 */
#include "zan/core/document/LoadBudget.h"

#include "core/script/ScriptErrorLog.h"
#include "zan/core/io/FileIO.h"
#include "zan/core/io/IFileIO.h"

#include <algorithm>
#include <unordered_map>

namespace Zan {

namespace {

// One thread's load. depth counts the open Scopes, the totals run from the outermost Scope's
// start, and exhausted stays set after a refusal until the next outermost Scope resets the record.
struct Load {
    int depth = 0;
    std::string document;
    int documents = 0;
    std::int64_t renderTargetBytes = 0;
    std::int64_t fileBytes = 0;
    bool exhausted = false;
    // What the load made of each file it read, by key.
    std::unordered_map<std::string, std::shared_ptr<const void>> made;
};

Load& ThisThreadsLoad()
{
    static thread_local Load load;
    return load;
}

// Only a load's first refusal is reported. It always returns false, so a charge can return its
// result directly.
bool Refuse(const std::string& message)
{
    Load& load = ThisThreadsLoad();
    if (!load.exhausted)
        Orrery::ReportScriptError("loading document \"" + load.document + "\"", message);
    load.exhausted = true;
    return false;
}

}  // namespace

LoadBudget::Scope::Scope(const std::string& document, std::int64_t bytesAlreadyRead)
{
    Load& load = ThisThreadsLoad();
    // Only the outermost Scope resets the record. depth is put back to 1 because Load{} zeroed it,
    // and a nested Scope's document name and byte count are not used.
    if (load.depth++ == 0) {
        load = Load{};
        load.depth = 1;
        load.document = document;
        load.fileBytes = bytesAlreadyRead;
    }
}

LoadBudget::Scope::~Scope()
{
    Load& load = ThisThreadsLoad();
    // What the load kept goes with it.
    if (--load.depth == 0)
        load.made.clear();
}

bool LoadBudget::ChargeDocument(const std::string& path, int documents)
{
    Load& load = ThisThreadsLoad();
    if (load.exhausted)
        return false;
    // Both stay at most kMostDocuments before the sum, so it cannot overflow.
    if (documents > kMostDocuments || load.documents + documents > kMostDocuments) {
        // With 250 charged, a charge of 10 makes 260 > 256: it is refused and the count is pinned
        // at 257, past the bound.
        load.documents = kMostDocuments + 1;
        return Refuse("more than " + std::to_string(kMostDocuments) + " nested documents (at \"" + path + "\")");
    }
    // A negative count is accepted and adds nothing.
    load.documents += std::max(documents, 0);
    return true;
}

int LoadBudget::DocumentsCharged()
{
    const Load& load = ThisThreadsLoad();
    return load.depth > 0 ? load.documents : 0;
}

bool LoadBudget::ChargeFileBytes(std::int64_t bytes, const std::string& path)
{
    Load& load = ThisThreadsLoad();
    if (load.depth > 0 && load.exhausted)
        return false;
    if (bytes <= 0)
        return true;
    // Without an open load a file stands alone, under the same bound.
    const std::int64_t before = load.depth > 0 ? load.fileBytes : 0;
    // With 60 MB charged, a 5 MB file makes 65 MB > 64 MB and is refused. The >> 20 turns the byte
    // bound into the 64 shown in the message.
    if (bytes > kMostFileBytes || before + bytes > kMostFileBytes) {
        const std::string message = "files over " + std::to_string(kMostFileBytes >> 20) + " MB (at \"" + path + "\")";
        // With no open load the refusal is reported against the file alone and exhausts nothing.
        if (load.depth == 0) {
            Orrery::ReportScriptError("reading \"" + path + "\"", message);
            return false;
        }
        return Refuse(message);
    }
    // Only an open load keeps a running total.
    if (load.depth > 0)
        load.fileBytes += bytes;
    return true;
}

std::int64_t LoadBudget::FileBytesCharged()
{
    const Load& load = ThisThreadsLoad();
    return load.depth > 0 ? load.fileBytes : 0;
}

std::shared_ptr<const std::vector<std::uint8_t>> LoadBudget::ReadFile(const std::string& path, std::size_t zeros,
                                                                      const FileCheck& check)
{
    // The size is charged before the buffer is allocated, so a file past the bound is never read.
    // An empty file gives null and charges nothing.
    std::unique_ptr<IFileIO> file(OpenFileReader(path.c_str()));
    if (!file)
        return nullptr;
    const std::int64_t size = file->GetSize();
    if (size <= 0 || !ChargeFileBytes(size, path))
        return nullptr;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (!file->ReadWhole(bytes.data(), bytes.size()))
        return nullptr;
    if (check && !check(*file, bytes))
        return nullptr;
    // The zeros are appended after check runs, so check sees only the file's own bytes.
    bytes.resize(bytes.size() + zeros, 0);
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

std::shared_ptr<const void>* LoadBudget::Kept(const std::string& key, bool& kept)
{
    Load& load = ThisThreadsLoad();
    if (load.depth == 0)
        return nullptr;
    // try_emplace adds an empty slot the first time. kept is true on every later call, even when
    // the object kept there is null.
    const auto [entry, added] = load.made.try_emplace(key);
    kept = !added;
    return &entry->second;
}

bool LoadBudget::ChargeRenderTarget(int width, int height, const std::string& name)
{
    Load& load = ThisThreadsLoad();
    if (load.exhausted)
        return false;
    // A size that is no buffer makes none and costs nothing.
    if (width <= 0 || height <= 0)
        return true;
    // Pixels fit (below 2^62); their bytes are only worked out once they are known to fit the
    // bound, so neither the product nor the sum can overflow.
    const std::int64_t pixels = std::int64_t{width} * height;
    // A 1920 x 1080 target is 2,073,600 pixels, or 16,588,800 bytes at 8 a pixel, so one load fits
    // 32 of them in 512 MB.
    if (pixels > kMostRenderTargetBytes / kRenderTargetBytesPerPixel ||
        load.renderTargetBytes + pixels * kRenderTargetBytesPerPixel > kMostRenderTargetBytes)
        return Refuse("render targets over " + std::to_string(kMostRenderTargetBytes >> 20) + " MB (at \"" + name +
                      "\", " + std::to_string(width) + " x " + std::to_string(height) + ")");
    load.renderTargetBytes += pixels * kRenderTargetBytesPerPixel;
    return true;
}

// Reports under the open load's document name without marking the load exhausted.
void LoadBudget::Report(const std::string& message)
{
    Orrery::ReportScriptError("loading document \"" + ThisThreadsLoad().document + "\"", message);
}

// Without an open load this is false, whatever the record says.
bool LoadBudget::Exhausted()
{
    const Load& load = ThisThreadsLoad();
    return load.depth > 0 && load.exhausted;
}

}  // namespace Zan
