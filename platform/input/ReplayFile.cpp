/*
 * Writes and reads the replay file. Its layout is a "GXRP" mark, a zero byte, the version, a
 * length-prefixed header block and an entry count; each entry then has its packed and raw lengths
 * followed by the compressed words, and an optional "HELD" block with one little-endian word per
 * entry comes last. Serialize builds the bytes in one pass. Parse reads them through a Reader that
 * checks the head, then every entry's lengths against the bytes present and fixed limits, then the
 * held block, and inflates only after all of that has passed. ParseHeader reads the same head
 * straight from a file through FileFields, so nothing after the header block is read, and each
 * failure fills the caller's Refusal with a reason.
 */
#include "platform/input/ReplayFile.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "core/files/Compression.h"
#include "core/files/FileReader.h"
#include "core/files/LittleEndian.h"

namespace GX4::ReplayFile {
namespace {

constexpr std::uint8_t kMagic[4] = {'G', 'X', 'R', 'P'};
// Extra room beyond raw in the output buffer passed to Compress, for words that do not shrink.
constexpr std::uint32_t kCompressSlack = 2048;
// Deflate never packs more than 1032 bytes into one; a raw length beyond that can't be real.
constexpr std::uint64_t kMaxInflateRatio = 1032;
// Marks the optional held-input block after the entries; a file without it loads as every entry
// starting with nothing held.
constexpr std::uint8_t kHeldTag[4] = {'H', 'E', 'L', 'D'};

// Appends the four bytes in StoreU32's order, the order LoadU32 reads back.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    std::uint8_t bytes[4];
    StoreU32(bytes, value);
    out.insert(out.end(), bytes, bytes + 4);
}

// Reads fields from the front of the bytes that are left.
class Cursor {
public:
    explicit Cursor(std::span<const std::uint8_t> bytes) : rest_(bytes) {}

    std::size_t Left() const { return rest_.size(); }
    std::span<const std::uint8_t> Rest() const { return rest_; }

    // Each read either takes all it asks for or fails and leaves the remaining bytes as they were.
    bool U32(std::uint32_t* value) {
        if (rest_.size() < 4) {
            return false;
        }
        *value = LoadU32(rest_.data());
        rest_ = rest_.subspan(4);
        return true;
    }

    // Gives a view into the caller's bytes, not a copy, so those bytes must outlive it; the
    // CheckedEntry streams rely on this.
    bool Bytes(std::size_t count, std::span<const std::uint8_t>* bytes) {
        if (rest_.size() < count) {
            return false;
        }
        *bytes = rest_.first(count);
        rest_ = rest_.subspan(count);
        return true;
    }

    bool Take(std::size_t count, std::uint8_t* destination) {
        std::span<const std::uint8_t> bytes;
        if (!Bytes(count, &bytes)) {
            return false;
        }
        std::copy(bytes.begin(), bytes.end(), destination);
        return true;
    }

private:
    std::span<const std::uint8_t> rest_;
};

// Reads fields from an open file as Cursor does from bytes, each only once the file holds it, so
// that nothing past the last field asked for is read.
class FileFields {
public:
    // The size is taken once, at construction; Left compares it with the reader's position, so a
    // position at or past the size counts as nothing left.
    explicit FileFields(FileReader& reader) : reader_(reader), size_(reader.GetSize()) {}

    std::size_t Left() {
        const std::uint32_t at = reader_.GetPosition();
        return at < size_ ? size_ - at : 0;
    }

    bool U32(std::uint32_t* value) {
        std::uint8_t bytes[4];
        if (!Take(4, bytes)) {
            return false;
        }
        *value = LoadU32(bytes);
        return true;
    }

    // A stated count larger than what is left fails before any read, so a huge header length never
    // reaches Read. A read must deliver every byte asked for, and a count of 0 succeeds without
    // reading.
    bool Take(std::size_t count, std::uint8_t* destination) {
        if (Left() < count) {
            return false;
        }
        const auto wanted = static_cast<std::uint32_t>(count);
        return count == 0 || (reader_.Read(destination, wanted) && reader_.LastCount() == wanted);
    }

private:
    FileReader& reader_;
    std::uint32_t size_;
};

// Returns false so callers can return its result directly; a null refusal just drops the reason.
// Failures of the mark, the zero byte and the version pass false for ofTheVersion, and later ones
// keep true.
bool Refuse(Refusal* refusal, std::string reason, bool ofTheVersion = true) {
    if (refusal != nullptr) {
        refusal->reason = std::move(reason);
        refusal->ofTheVersion = ofTheVersion;
    }
    return false;
}

// How much of a field of stated bytes the file holds.
template <class Fields>
std::string Holds(Fields& fields, std::uint32_t stated) {
    // Example: 3 bytes left for a stated length of 10 gives "3 of the 10 bytes it states".
    return std::to_string(fields.Left()) + " of the " + std::to_string(stated) + " bytes it states";
}

// The mark, the version and the header block, from bytes or from a file alike.
template <class Fields>
bool ReadHead(Fields& fields, std::uint32_t version, std::vector<std::uint8_t>* header, Refusal* refusal) {
    std::uint8_t magic[4];
    // An empty file is told apart from one that is cut inside the mark.
    if (fields.Left() == 0) {
        return Refuse(refusal, "cut short: the file is empty", false);
    }
    if (!fields.Take(4, magic)) {
        return Refuse(refusal, "cut short: it ends inside its \"GXRP\" mark", false);
    }
    if (std::memcmp(magic, kMagic, 4) != 0) {
        return Refuse(refusal, "not a replay: it does not begin with \"GXRP\"", false);
    }
    std::uint8_t zero = 0;
    std::uint32_t fileVersion = 0;
    if (!fields.Take(1, &zero) || !fields.U32(&fileVersion)) {
        return Refuse(refusal, "cut short: it ends inside its version", false);
    }
    if (zero != 0) {
        return Refuse(refusal, "damaged: the byte after \"GXRP\" is " + std::to_string(zero) + ", not 0", false);
    }
    // Only an exact version match is read.
    if (fileVersion != version) {
        return Refuse(refusal,
                      "the replay is of version " + std::to_string(fileVersion) + ", not the " +
                          std::to_string(version) + " asked for",
                      false);
    }
    std::uint32_t headerLength = 0;
    if (!fields.U32(&headerLength)) {
        return Refuse(refusal, "cut short: it ends inside its header length");
    }
    // Sized only once the file is known to hold it.
    if (fields.Left() < headerLength) {
        return Refuse(refusal, "cut short: it ends inside its header block, " + Holds(fields, headerLength));
    }
    header->resize(headerLength);
    if (!fields.Take(headerLength, header->data())) {
        // Cleared so that a failed read leaves no half-filled header.
        header->clear();
        return Refuse(refusal, "cut short: it ends inside its header block, " + Holds(fields, headerLength));
    }
    return true;
}

// An entry whose lengths have been checked, not yet inflated.
struct CheckedEntry {
    // Points into the bytes given to the Reader and is valid only while they are.
    std::span<const std::uint8_t> stream;  // empty for an empty entry
    // Zero when the packed length is 0, whatever raw the file states, so such an entry loads as
    // empty.
    std::uint32_t raw = 0;
};

class Reader {
public:
    Reader(std::span<const std::uint8_t> bytes, Refusal* refusal) : cursor_(bytes), refusal_(refusal) {}

    std::optional<Contents> Read(std::uint32_t version, bool headerOnly) {
        Contents contents;
        if (!ReadHead(version, &contents.header)) {
            return std::nullopt;
        }
        // With headerOnly, the entries and heldAtStart stay empty and the cursor stops after the
        // header block.
        if (headerOnly) {
            return contents;
        }
        std::vector<CheckedEntry> checked;
        // ReadHeld runs after CheckEntries because the held block follows the last entry's packed
        // bytes.
        if (!CheckEntries(&checked) || !ReadHeld(checked.size(), &contents.heldAtStart)) {
            return std::nullopt;
        }
        // Only now, with every claim checked, is anything inflated.
        contents.entries.resize(checked.size());
        for (std::size_t i = 0; i < checked.size(); ++i) {
            if (!Inflate(i, checked[i], &contents.entries[i])) {
                return std::nullopt;
            }
        }
        return contents;
    }

private:
    bool Refuse(std::string reason, bool ofTheVersion = true) {
        return ReplayFile::Refuse(refusal_, std::move(reason), ofTheVersion);
    }

    bool ReadHead(std::uint32_t version, std::vector<std::uint8_t>* header) {
        return ReplayFile::ReadHead(cursor_, version, header, refusal_);
    }

    // Every entry's lengths against the bytes there and the limits, inflating nothing.
    bool CheckEntries(std::vector<CheckedEntry>* checked) {
        std::uint32_t count = 0;
        if (!cursor_.U32(&count)) {
            return Refuse("cut short: it ends inside its entry count");
        }
        // Summed in 64 bits so that many entries near kMaxRawBytes cannot wrap before the total is
        // checked.
        std::uint64_t totalRaw = 0;
        // Grows with the entries found, so the count alone allocates nothing.
        for (std::uint32_t i = 0; i < count; ++i) {
            const auto entry = [i] { return "entry " + std::to_string(i); };
            std::uint32_t packed = 0;
            std::uint32_t raw = 0;
            if (!cursor_.U32(&packed) || !cursor_.U32(&raw)) {
                return Refuse("cut short: it ends inside the lengths of " + entry() + " of the " +
                              std::to_string(count) + " it states");
            }
            CheckedEntry next;
            // The packed bytes are claimed before any check on raw, so an entry that is cut short
            // is reported as cut short.
            if (!cursor_.Bytes(packed, &next.stream)) {
                return Refuse("cut short: it ends inside the packed words of " + entry() + ", " + Holds(packed));
            }
            // Packed length 0: an entry whose compression failed on saving, or an absent one.
            if (packed != 0) {
                // Words are two bytes each, so an odd raw length cannot be right.
                if (raw % 2 != 0) {
                    return Refuse("damaged: " + entry() + " states " + std::to_string(raw) +
                                  " bytes of words, an odd number");
                }
                if (raw > kMaxRawBytes) {
                    return Refuse("too large: " + entry() + " states " + std::to_string(raw) +
                                  " bytes of words, more than the " + std::to_string(kMaxRawBytes) +
                                  " an entry may hold");
                }
                // kMaxInflateRatio is 64-bit, so the product cannot overflow; for example, 10
                // packed bytes may state at most 10320 raw bytes.
                if (raw > kMaxInflateRatio * packed) {
                    return Refuse("damaged: " + entry() + " states " + std::to_string(raw) +
                                  " bytes of words, more than its " + std::to_string(packed) +
                                  " packed bytes inflate to");
                }
                next.raw = raw;
                totalRaw += raw;
            }
            checked->push_back(next);
        }
        if (totalRaw > kMaxTotalRawBytes) {
            return Refuse("too large: its entries state " + std::to_string(totalRaw) +
                          " bytes of words, more than the " + std::to_string(kMaxTotalRawBytes) + " a replay may hold");
        }
        return true;
    }

    // What each entry held at its start, when the block follows the entries. Other bytes there
    // are left alone, as before the block existed; the first bytes of its tag alone are a cut.
    bool ReadHeld(std::size_t count, std::vector<std::uint16_t>* heldAtStart) {
        // Every entry starts at 0, which is what a file without the block loads as.
        heldAtStart->assign(count, 0);
        const std::span<const std::uint8_t> rest = cursor_.Rest();
        // Only the bytes present are compared, so a file that ends in "HE" matches the start of
        // the tag and then fails below as cut short, while any other trailing bytes are ignored.
        const std::size_t tagBytes = std::min<std::size_t>(rest.size(), 4);
        if (tagBytes == 0 || std::memcmp(rest.data(), kHeldTag, tagBytes) != 0) {
            return true;
        }
        std::span<const std::uint8_t> tag;
        std::uint32_t heldCount = 0;
        if (!cursor_.Bytes(4, &tag) || !cursor_.U32(&heldCount)) {
            return Refuse("cut short: it ends inside its held-input block");
        }
        // The block must cover exactly the entries read, one word each.
        if (heldCount != count) {
            return Refuse("damaged: its held-input block is for " + std::to_string(heldCount) + " entries, not " +
                          std::to_string(count));
        }
        std::span<const std::uint8_t> held;
        if (!cursor_.Bytes(std::size_t{heldCount} * 2, &held)) {
            return Refuse("cut short: it ends inside its held-input block");
        }
        // Each word is stored low byte first, as Serialize writes it; bytes 0x41 and 0x00 give
        // 0x0041.
        for (std::uint32_t i = 0; i < heldCount; ++i) {
            (*heldAtStart)[i] = static_cast<std::uint16_t>(held[2 * i] | held[2 * i + 1] << 8);
        }
        return true;
    }

    bool Inflate(std::size_t index, const CheckedEntry& entry, std::vector<std::uint16_t>* words) {
        // Covers both an empty entry and one whose packed length was 0.
        if (entry.raw == 0) {
            return true;
        }
        // Inflated straight into the words, sized once from R: a file near the limit takes the
        // limit's memory, not twice it.
        words->resize(entry.raw / 2);
        const auto packed = static_cast<std::uint32_t>(entry.stream.size());
        // The bytes are inflated straight into the word array, with raw passed as the room
        // available.
        const InflateResult outcome = InflateInto(entry.stream.data(), packed, words->data(), entry.raw);
        // The packed length is all of the stream: bytes behind its end inside it are damage.
        if (outcome.bytesAfterEnd != 0) {
            *words = {};
            return Refuse("damaged: " + std::to_string(outcome.bytesAfterEnd) +
                          " bytes follow the end of the packed words of entry " + std::to_string(index));
        }
        if (!outcome.Whole() || outcome.produced != entry.raw) {
            *words = {};
            return Refuse("damaged: the packed words of entry " + std::to_string(index) + " do not inflate to the " +
                          std::to_string(entry.raw) + " bytes it states");
        }
        // Serialize writes each word low byte first, so on a big-endian host the inflated bytes
        // are swapped into native words.
        if constexpr (std::endian::native != std::endian::little) {
            for (std::uint16_t& word : *words) {
                word = static_cast<std::uint16_t>(word << 8 | word >> 8);
            }
        }
        return true;
    }

    std::string Holds(std::uint32_t stated) { return ReplayFile::Holds(cursor_, stated); }

    Cursor cursor_;
    Refusal* refusal_;
};

}  // namespace

std::vector<std::uint8_t> Serialize(std::uint32_t version, std::span<const std::uint8_t> header,
                                    const std::vector<Entry>& entries) {
    std::vector<std::uint8_t> out(kMagic, kMagic + 4);
    out.push_back(0);
    PutU32(out, version);
    PutU32(out, static_cast<std::uint32_t>(header.size()));
    out.insert(out.end(), header.begin(), header.end());
    PutU32(out, static_cast<std::uint32_t>(entries.size()));
    for (const Entry& entry : entries) {
        // An absent entry is written as two zero lengths and no bytes, which Parse reads as an
        // empty entry.
        if (!entry.present) {
            PutU32(out, 0);
            PutU32(out, 0);
            continue;
        }
        // Words are written low byte first whatever the host's byte order, matching the swap in
        // Inflate.
        const auto raw = static_cast<std::uint32_t>(entry.words.size() * 2);
        std::vector<std::uint8_t> rawBytes(raw);
        for (std::size_t i = 0; i < entry.words.size(); ++i) {
            rawBytes[2 * i] = static_cast<std::uint8_t>(entry.words[i]);
            rawBytes[2 * i + 1] = static_cast<std::uint8_t>(entry.words[i] >> 8);
        }
        std::vector<std::uint8_t> packed(std::size_t{raw} + kCompressSlack);
        // The return of Compress is taken as the packed length; a 0 here leaves the entry's words
        // out, and Parse then loads that entry as empty.
        const std::uint32_t packedLength =
            Compress(rawBytes.data(), raw, packed.data(), static_cast<std::uint32_t>(packed.size()));
        PutU32(out, packedLength);
        PutU32(out, raw);
        out.insert(out.end(), packed.begin(), packed.begin() + packedLength);
    }
    // The block is written only when some entry has held input, so a file without held input ends
    // after its entries.
    const bool anyHeld = std::any_of(entries.begin(), entries.end(), [](const Entry& e) { return e.heldAtStart != 0; });
    if (anyHeld) {
        out.insert(out.end(), kHeldTag, kHeldTag + 4);
        // The count is entries.size(), which ReadHeld requires to equal the entry count.
        PutU32(out, static_cast<std::uint32_t>(entries.size()));
        for (const Entry& entry : entries) {
            out.push_back(static_cast<std::uint8_t>(entry.heldAtStart));
            out.push_back(static_cast<std::uint8_t>(entry.heldAtStart >> 8));
        }
    }
    return out;
}

std::optional<Contents> Parse(std::span<const std::uint8_t> bytes, std::uint32_t version, bool headerOnly,
                              Refusal* refusal) {
    // The refusal is reset first, so a successful parse leaves an empty reason.
    if (refusal != nullptr) {
        *refusal = {};
    }
    return Reader(bytes, refusal).Read(version, headerOnly);
}

// Reads from the reader's current position and consumes only the head fields, leaving entries and
// heldAtStart empty.
std::optional<Contents> ParseHeader(FileReader& reader, std::uint32_t version, Refusal* refusal) {
    if (refusal != nullptr) {
        *refusal = {};
    }
    FileFields fields(reader);
    Contents contents;
    if (!ReadHead(fields, version, &contents.header, refusal)) {
        return std::nullopt;
    }
    return contents;
}

}  // namespace GX4::ReplayFile
