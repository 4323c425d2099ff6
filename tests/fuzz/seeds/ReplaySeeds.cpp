// Seeds that reach the refusals of the replay reader, written by the replay writer and then cut
// or changed.

#include "tests/fuzz/seeds/ReplaySeeds.h"

#include "core/files/LittleEndian.h"
#include "engine/replay/ReplayHeader.h"
#include "platform/input/ReplayFile.h"
#include "tests/fuzz/seeds/ScriptValues.h"

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace Seeds {
namespace {

// A replay of version 1 as the recorder writes it: the header block, a recorded entry, an
// absent one and one begun with something held, so that the held-input block follows.
Bytes WholeReplay(const Bytes& header)
{
    std::vector<GX4::ReplayFile::Entry> entries(3);
    entries[0].present = true;
    for (std::uint16_t tick = 0; tick < 120; ++tick)
        entries[0].words.push_back(static_cast<std::uint16_t>(tick / 10 % 2 == 0 ? 0x0012 : 0x0001));
    entries[2].present = true;
    entries[2].words = {0x0040, 0x0040, 0};
    entries[2].heldAtStart = 0x0040;
    return GX4::ReplayFile::Serialize(1, header, entries);
}

Bytes FirstBytes(const Bytes& bytes, std::size_t count)
{
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

// The replay's header cut inside each of its fields, and of another version or form: each a
// refusal of its own. Of version 1, which the targets ask for when an input's length is odd.
void ReplayHeadRefusalSeeds(SeedFolder& folder, const Bytes& replay)
{
    const std::size_t headerEnd = 13 + GX4::LoadU32(replay.data() + 9);
    const std::pair<const char*, std::size_t> cuts[] = {
        {"cut-in-mark", 3}, {"cut-in-version", 7}, {"cut-in-header-length", 11}, {"cut-in-header", headerEnd - 3},
    };
    for (const auto& [name, length] : cuts)
        folder.Write(std::string("refused-") + name, FirstBytes(replay, length));
    Bytes zeroByte = replay;
    zeroByte[4] = 1;
    folder.Write("refused-byte-after-mark", zeroByte);
    // Of odd length, so that the targets ask for version 1, not the version it states.
    Bytes otherVersion = replay;
    GX4::StoreU32(otherVersion.data() + 5, 2);
    if (otherVersion.size() % 2 == 0)
        otherVersion.push_back(0);
    folder.Write("refused-other-version", otherVersion);
}

}  // namespace

// Entries of a replay refused before anything is inflated, or by their stream, each for a reason
// of its own: cut in each field, odd or oversized claims, a broken stream, a held-input block
// cut or for another count, and entries that together claim more words than a replay may hold.
void ReplayEntryRefusalSeeds(SeedFolder& folder)
{
    const Bytes replay = WholeReplay({'h', 'e', 'r', 'o'});
    ReplayHeadRefusalSeeds(folder, replay);
    const std::size_t entriesStart = 13 + GX4::LoadU32(replay.data() + 9) + 4;
    const std::uint32_t packed = GX4::LoadU32(replay.data() + entriesStart);
    const std::size_t stream = entriesStart + 8;
    std::size_t heldStart = entriesStart;
    for (int i = 0; i < 3; ++i)
        heldStart += 8 + GX4::LoadU32(replay.data() + heldStart);
    const std::pair<const char*, std::size_t> cuts[] = {
        {"cut-in-entry-count", entriesStart - 2}, {"cut-in-entry-lengths", entriesStart + 5},
        {"cut-in-packed-words", stream + packed / 2}, {"cut-in-held-tag", heldStart + 2},
        {"cut-in-held-words", replay.size() - 1},
    };
    for (const auto& [name, length] : cuts)
        folder.Write(std::string("refused-") + name, FirstBytes(replay, length));
    const auto withRaw = [&](std::uint32_t raw) {
        Bytes changed = replay;
        GX4::StoreU32(changed.data() + entriesStart + 4, raw);
        return changed;
    };
    folder.Write("refused-odd-raw-length", withRaw(239));
    folder.Write("refused-raw-past-entry-limit", withRaw(GX4::ReplayFile::kMaxRawBytes + 2));
    folder.Write("refused-raw-past-what-packs", withRaw(packed * 1032 + 2));
    folder.Write("refused-raw-not-inflated", withRaw(242));
    Bytes broken = replay;
    broken[stream + packed / 2] ^= 0x55;
    folder.Write("refused-broken-stream", broken);
    // Seven bytes behind the first entry's stream, inside the packed length it states.
    Bytes trailing = replay;
    GX4::StoreU32(trailing.data() + entriesStart, packed + 7);
    trailing.insert(trailing.begin() + static_cast<std::ptrdiff_t>(stream + packed), 7, 0x11);
    folder.Write("refused-bytes-after-stream", trailing);
    Bytes heldCount = replay;
    GX4::StoreU32(heldCount.data() + heldStart + 4, 2);
    folder.Write("refused-held-count", heldCount);

    // Two entries of 128 MiB and one more word: each entry within its own limits, packed from
    // words that do not pack, together past the replay's.
    std::vector<GX4::ReplayFile::Entry> entries(3);
    std::uint32_t noise = 7;
    for (std::size_t e = 0; e < entries.size(); ++e) {
        entries[e].present = true;
        const std::size_t words = e < 2 ? 65024 : 1;
        for (std::size_t i = 0; i < words; ++i) {
            noise = noise * 1103515245u + 12345u;
            entries[e].words.push_back(static_cast<std::uint16_t>(noise >> 16));
        }
    }
    Bytes claim = GX4::ReplayFile::Serialize(1, {}, entries);
    std::size_t at = 17;
    for (int e = 0; e < 2; ++e) {
        const std::uint32_t entryPacked = GX4::LoadU32(claim.data() + at);
        if (std::uint64_t{entryPacked} * 1032 < GX4::ReplayFile::kMaxRawBytes)
            std::abort();  // it would be refused for its own claim, not for the sum
        GX4::StoreU32(claim.data() + at + 4, GX4::ReplayFile::kMaxRawBytes);
        at += 8 + entryPacked;
    }
    folder.Write("refused-claim-past-replay-limit", claim);
}

// The header-only reading of whole replays: one whose block unpacks and fills, one whose block
// is cut, and the header's refusals.
void ReplayFileHeaderSeeds(SeedFolder& folder)
{
    HSQOBJECT table = EvaluateScript("return {name = \"hero\", level = 3, speed = 1.5, alive = true, gone = null}");
    const auto block = Orrery::ReplayHeader::Pack(SeedMachine(), table);
    sq_release(SeedMachine(), &table);
    if (!block)
        std::abort();
    const Bytes replay = WholeReplay(*block);
    folder.Write("replay-whole", replay);
    folder.Write("replay-block-cut", WholeReplay(FirstBytes(*block, block->size() - 2)));
    ReplayHeadRefusalSeeds(folder, replay);
}

}  // namespace Seeds
