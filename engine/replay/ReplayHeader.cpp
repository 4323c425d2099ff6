/*
 * Packs a script value into a replay header block and reads one back. Pack serialises the value,
 * checks it against the size limit and compresses it behind the two length fields. Unpack checks
 * both lengths against the block and the limit before inflating, and Fill turns the serialised
 * bytes into a table's contents. Unpack and Fill are separate steps, so a block is checked whole
 * before any script value changes.
 */
#include "engine/replay/ReplayHeader.h"

#include "core/files/Compression.h"
#include "core/files/LittleEndian.h"
#include "core/files/data/ScriptBlob.h"

#include <string>


namespace Orrery::ReplayHeader {

std::optional<std::vector<std::uint8_t>> Pack(HSQUIRRELVM vm, const HSQOBJECT& value, std::string* refusal)
{
    GX4::BlobWriter serialised(kInitialBufferBytes);
    if (!GX4::WriteScriptValue(serialised, vm, value, refusal))
        return std::nullopt;
    // A block its own reader would refuse is not written: the replay could not be loaded.
    if (serialised.Size() > kMaxRawBytes) {
        if (refusal)
            *refusal = "the value takes " + std::to_string(serialised.Size()) + " bytes, more than the " +
                       std::to_string(kMaxRawBytes) + " a replay's header holds";
        return std::nullopt;
    }
    // The cast cannot lose bits: the size was just checked to be at most kMaxRawBytes.
    const auto raw = static_cast<std::uint32_t>(serialised.Size());
    // Compressing can make data slightly larger, so the output room is R plus kPackingSlack; with
    // R of 2,000 the stream may take up to 3,024 bytes.
    const std::uint32_t room = raw + kPackingSlack;
    std::vector<std::uint8_t> block(kLengthFieldsBytes + room);
    const std::uint32_t packed =
        GX4::Compress(serialised.Data(), raw, block.data() + kLengthFieldsBytes, room);
    // A packed length of 0 is taken as failure, so no block written here carries a P of 0.
    if (packed == 0) {
        if (refusal)
            *refusal = "the value of " + std::to_string(raw) + " bytes could not be compressed";
        return std::nullopt;
    }
    GX4::StoreU32(block.data(), packed);
    GX4::StoreU32(block.data() + 4, raw);
    // Trims the vector to the eight length bytes plus the P bytes actually written.
    block.resize(kLengthFieldsBytes + packed);
    return block;
}

std::optional<std::vector<std::uint8_t>> Unpack(std::span<const std::uint8_t> block, std::string* refusal)
{
    const auto refuse = [refusal](const std::string& why) {
        if (refusal)
            *refusal = why;
        return std::nullopt;
    };
    if (block.empty())
        return std::vector<std::uint8_t>{};
    if (block.size() < kLengthFieldsBytes)
        return refuse("the header block is cut short");
    const std::uint32_t packed = GX4::LoadU32(block.data());
    const std::uint32_t raw = GX4::LoadU32(block.data() + 4);
    // Compared against the size minus eight, which the check above keeps from wrapping round, so a
    // huge P cannot pass: a 20-byte block allows a P of at most 12.
    if (packed > block.size() - kLengthFieldsBytes)
        return refuse("the header block's stream runs past its end");
    if (raw > kMaxRawBytes)
        return refuse("the header's value takes " + std::to_string(raw) + " bytes, more than the " +
                      std::to_string(kMaxRawBytes) + " a replay's header holds");
    // One byte more than R is allowed, so a stream longer than R is told from one of R bytes;
    // the stream must end properly too.
    std::vector<std::uint8_t> serialised;
    if (!GX4::UncompressGrowing(block.data() + kLengthFieldsBytes, packed, serialised, std::size_t{raw} + 1) ||
        serialised.size() != raw)
        return refuse("the header block's stream does not inflate to its stated " + std::to_string(raw) + " bytes");
    return serialised;
}

bool Fill(HSQUIRRELVM vm, const HSQOBJECT& target, const std::vector<std::uint8_t>& serialised, std::string* refusal)
{
    GX4::BlobReader reader(serialised.data(), serialised.size());
    return GX4::ReadScriptValue(reader, vm, target, refusal);
}

}  // namespace Orrery::ReplayHeader
