/*
 * Reads a chip sheet file into the table. LoadFile fetches the bytes, and LoadBytes checks the
 * magic, the version and a header skip. Load then reads the chip records, each with an optional
 * attached object, followed by the texture entries. Every read goes through ReadExactly or a count
 * check against the bytes left, so a truncated or inflated file fails instead of reading past its
 * end. After the load, SetTextureEnabled marks entries through an id index built on demand, and
 * LoadTextures loads the marked entries against a directory.
 */
#include "zan/view/chip/ChipData.h"

#include <algorithm>
#include <cstring>

#include "zan/core/document/LoadBudget.h"
#include "zan/core/io/FileIO.h"
#include "zan/core/io/MemoryFileIO.h"
#include "zan/core/io/IFileIO.h"
#include "zan/core/resource/TextureResourceInfo.h"
#include "zan/core/serial/BinderRegistry.h"
#include "zan/core/serial/IPropertyBinder.h"
#include "zan/core/serial/ReadFault.h"
#include "zan/core/serial/Record.h"

#include "host/text/PathNames.h"

namespace Zan {

namespace {

constexpr std::uint32_t kMagic = 0x434D4432u;  // "2DMC"
constexpr std::uint32_t kNewestVersion = 2;

template <class T>
T Little(const std::uint8_t* bytes)
{
    // Bytes are assembled least significant first in the unsigned type and then cast back, so the
    // bytes 0xFE 0xFF read as an int16 give -2.
    std::make_unsigned_t<T> value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        value |= static_cast<std::make_unsigned_t<T>>(static_cast<std::make_unsigned_t<T>>(bytes[i]) << (8 * i));
    return static_cast<T>(value);
}

std::int64_t Left(IFileIO* reader) { return reader->GetSize() - reader->Tell(); }

// Exactly count bytes, when that many are left.
bool ReadExactly(IFileIO* reader, void* buffer, std::int64_t count)
{
    if (count < 0 || Left(reader) < count)
        return false;
    // A zero count succeeds without calling Read.
    return count == 0 || reader->Read(buffer, static_cast<int>(count));
}

bool ReadWord(IFileIO* reader, std::uint32_t& value)
{
    std::uint8_t bytes[4];
    if (!ReadExactly(reader, bytes, 4))
        return false;
    value = Little<std::uint32_t>(bytes);
    return true;
}

// A serializable object of the class id, loaded from the reader as a record inside the file's
// (so an attachment nests no deeper than any record); null when none.
std::unique_ptr<ISerializable, SerializableDisposer> LoadObject(IFileIO* reader, std::uint32_t classId, int version)
{
    return std::unique_ptr<ISerializable, SerializableDisposer>(
        LoadNewObject(FindBinderByClassId(classId), reader, version));
}

// An attachment that did not load fails the whole file, which the load reports: a refusal
// deeper inside the record (records nested too deep, a count past its bytes) has been noted and
// says why; otherwise the record itself did not load in the file's version.
void NoteAttachmentRefused(std::int32_t chipID, IPropertyBinder& binder, int version)
{
    std::string fault = TakeReadFault();
    if (fault.empty())
        fault = "the attachment of chip " + std::to_string(chipID) + ", a \"" + binder.GetName() +
                "\" record, does not load in version " + std::to_string(version);
    NoteReadFault(std::move(fault));
}

}  // namespace

ChipRecord ChipRecord::FromBytes(const std::uint8_t (&bytes)[kFileBytes])
{
    ChipRecord record;
    // The fields sit at fixed little-endian offsets, and byte 33 is skipped.
    record.chipID = Little<std::int32_t>(bytes + 0);
    record.textureID = Little<std::int32_t>(bytes + 4);
    record.left = Little<std::int16_t>(bytes + 8);
    record.top = Little<std::int16_t>(bytes + 10);
    record.width = Little<std::int16_t>(bytes + 12);
    record.height = Little<std::int16_t>(bytes + 14);
    record.flags = Little<std::uint64_t>(bytes + 16);
    record.attachmentClassId = Little<std::uint32_t>(bytes + 24);
    record.attachmentMark = Little<std::uint32_t>(bytes + 28);
    record.visible = bytes[32] != 0;
    record.boundType = Little<std::int16_t>(bytes + 34);
    record.boundLeft = Little<std::int16_t>(bytes + 36);
    record.boundTop = Little<std::int16_t>(bytes + 38);
    record.boundWidth = Little<std::int16_t>(bytes + 40);
    record.boundHeight = Little<std::int16_t>(bytes + 42);
    record.drawOffsetX = Little<std::int32_t>(bytes + 44);
    record.drawOffsetY = Little<std::int32_t>(bytes + 48);
    return record;
}

ChipData::~ChipData()
{
    // Without these calls the members would be destroyed in reverse declaration order, which puts
    // textures before chips.
    chips.clear();
    textures.clear();
}

std::string NormaliseChipDirectory(const char* directory)
{
    // For example, "data" becomes "data/", while "data/", an empty directory and a null directory
    // stay as they are, null as "".
    std::string normalised = directory != nullptr ? directory : "";
    if (!normalised.empty() && !Host::EndsWithSeparator(normalised))
        normalised += '/';
    return normalised;
}

bool ChipData::LoadFile(const char* path)
{
    if (path == nullptr)
        return false;
    const std::shared_ptr<const std::vector<std::uint8_t>> file = LoadBudget::ReadFile(path);
    return file && LoadBytes(*file);
}

bool ChipData::LoadBytes(const std::vector<std::uint8_t>& file)
{
    MemoryFileIO reader(file);
    std::uint32_t magic = 0, version = 0, skip = 0;
    if (!ReadWord(&reader, magic) || magic != kMagic || !ReadWord(&reader, version) || version > kNewestVersion ||
        !ReadWord(&reader, skip))
        return false;
    // A skip longer than the bytes after the three header words fails before any seek.
    if (static_cast<std::int64_t>(skip) > Left(&reader))
        return false;
    reader.Seek(static_cast<std::int32_t>(skip), 1);
    // Every version up to kNewestVersion passes, including 0.
    return Load(&reader, static_cast<int>(version));
}

bool ChipData::Load(IFileIO* reader, int version)
{
    if (reader == nullptr)
        return false;
    std::uint32_t count = 0, recordSize = 0;
    if (!ReadWord(reader, count) || !ReadWord(reader, recordSize))
        return false;
    // Each chip takes at least its record bytes and the attachment end: a count the file cannot
    // hold is refused before anything is read.
    constexpr std::uint32_t kEndBytes = 4;
    // A shorter record leaves the remaining fields zero, because the buffer starts zeroed.
    const std::uint32_t readBytes = std::min<std::uint32_t>(recordSize, ChipRecord::kFileBytes);
    // For example, 10 chips with 40-byte records need at least 10 times 44, that is 440 bytes
    // left.
    if (!CountFits(reader, count, readBytes + kEndBytes, "chip"))
        return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t bytes[ChipRecord::kFileBytes] = {};
        if (!ReadExactly(reader, bytes, static_cast<std::int64_t>(readBytes)))
            return false;
        ChipInfo chip(ChipRecord::FromBytes(bytes));
        // In version 1 the bound read from the record is replaced by the chip's own size at 0, 0.
        if (version == 1) {
            chip.boundLeft = 0;
            chip.boundTop = 0;
            chip.boundWidth = chip.width;
            chip.boundHeight = chip.height;
        }
        std::uint32_t attachmentEnd = 0;
        if (!ReadWord(reader, attachmentEnd))
            return false;
        // A zero mark means the chip has no attachment, and attachmentEnd is then left unused.
        if (chip.attachmentMark != 0) {
            if (IPropertyBinder* binder = FindBinderByClassId(chip.attachmentClassId)) {
                // A known class is read in place, and the reader stays where that record ends; it
                // does not seek to attachmentEnd.
                chip.attachment = LoadObject(reader, chip.attachmentClassId, version);
                if (!chip.attachment) {
                    NoteAttachmentRefused(chip.chipID, *binder, version);
                    return false;
                }
            } else {
                // Skipped to its end, which must lie ahead within the file.
                const std::int64_t here = reader->Tell();
                if (static_cast<std::int64_t>(attachmentEnd) < here ||
                    static_cast<std::int64_t>(attachmentEnd) > reader->GetSize())
                    return false;
                reader->Seek(static_cast<std::int32_t>(attachmentEnd), 0);
            }
        }
        const std::int32_t id = chip.chipID;
        // try_emplace keeps the first chip of a repeated id and drops later ones, although their
        // bytes and attachments were still read.
        chips.try_emplace(id, std::move(chip));
    }

    std::uint32_t textureCount = 0;
    if (!ReadWord(reader, textureCount))
        return false;
    // Every entry takes at least four bytes.
    constexpr std::uint32_t kLeastTextureBytes = 4;
    // For example, 3 entries need at least 12 bytes left.
    if (!CountFits(reader, textureCount, kLeastTextureBytes, "chip texture"))
        return false;
    for (std::uint32_t i = 0; i < textureCount; ++i) {
        std::shared_ptr<ResourceInfo> texture;
        if (version == 1) {
            std::uint32_t resourceID = 0;
            auto entry = std::make_shared<TextureResourceInfo>();
            // A version 1 entry is a resource id followed by a path, and is always read as a
            // texture descriptor.
            if (!ReadWord(reader, resourceID) || !reader->ReadString(entry->stFilePath))
                return false;
            entry->resourceID = resourceID;
            texture = entry;
        } else {
            std::uint32_t classId = 0;
            if (!ReadWord(reader, classId))
                return false;
            std::unique_ptr<ISerializable, SerializableDisposer> object = LoadObject(reader, classId, version);
            auto* descriptor = dynamic_cast<ResourceInfo*>(object.get());
            // An object of any other kind fails the load, and its unique_ptr disposes of it.
            if (descriptor == nullptr)
                return false;
            // Ownership moves from the unique_ptr to the shared_ptr, whose deleter calls
            // DisposeSerializable.
            object.release();
            texture.reset(descriptor, [](ResourceInfo* held) { DisposeSerializable(held); });
        }
        textures.push_back(std::move(texture));
    }
    // Every entry starts disabled until SetTextureEnabled turns it on.
    textureEnabled.assign(textures.size(), false);
    return true;
}

const std::vector<std::size_t>* ChipData::EntriesOf(std::int32_t resourceID) const
{
    // The index is rebuilt whenever the vector's length or buffer address has changed since it was
    // made. Null entries are left out of it.
    if (indexedEntries_ != textures.size() || indexedTable_ != textures.data()) {
        texturesOfId_.clear();
        for (std::size_t i = 0; i < textures.size(); ++i)
            if (textures[i])
                texturesOfId_[static_cast<std::int32_t>(textures[i]->resourceID)].push_back(i);
        indexedEntries_ = textures.size();
        indexedTable_ = textures.data();
    }
    const auto found = texturesOfId_.find(resourceID);
    return found != texturesOfId_.end() ? &found->second : nullptr;
}

void ChipData::SetTextureEnabled(std::int32_t resourceID, bool on)
{
    const std::vector<std::size_t>* entries = EntriesOf(resourceID);
    if (entries == nullptr) {
        // An id with no entries still counts as one examined entry.
        ++textureEntriesExamined_;
        return;
    }
    for (const std::size_t i : *entries)
        if (i < textureEnabled.size())
            textureEnabled[i] = on;
    textureEntriesExamined_ += entries->size();
}

std::shared_ptr<ResourceInfo> ChipData::FindTexture(std::int32_t resourceID) const
{
    ++textureEntriesExamined_;
    const std::vector<std::size_t>* entries = EntriesOf(resourceID);
    // The index holds only ids with at least one position, so front() always has an element.
    return entries != nullptr ? textures[entries->front()] : nullptr;
}

bool ChipData::LoadTextures(const char* directory)
{
    const std::string base = NormaliseChipDirectory(directory);
    bool all = true;
    for (std::size_t i = 0; i < textures.size(); ++i)
        if (textureEnabled[i])
            all = textures[i]->Load(base.c_str(), false) && all;
    return all;
}

}  // namespace Zan
