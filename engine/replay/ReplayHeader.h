#pragma once

#include <squirrel.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Orrery {

// The header block the script input recorder keeps in its replays: P (u32, the packed length), R (u32,
// the serialised length), then P bytes of zlib stream of the serialised `userdata` value.
// Replays are exchanged between players, so a block is trusted only when it is whole. Any thread;
// Pack and Fill use the given machine, so they run on that machine's thread.
namespace ReplayHeader {

inline constexpr std::size_t kInitialBufferBytes = 131072;
inline constexpr std::uint32_t kPackingSlack = 1024;
inline constexpr std::uint32_t kMaxRawBytes = 1024000;
inline constexpr std::uint32_t kLengthFieldsBytes = 8;

// The block for value; nothing when the value cannot be serialised (a value the format cannot
// carry, or nested too deeply), its serialised form is larger than kMaxRawBytes, or it cannot be
// packed: refusal then says why.
std::optional<std::vector<std::uint8_t>> Pack(HSQUIRRELVM vm, const HSQOBJECT& value, std::string* refusal = nullptr);

// The serialised bytes of a block: nothing unless the block holds both lengths, its stream
// fits in it, R is at most kMaxRawBytes and the stream inflates to exactly R bytes (refusal then
// says which failed). An empty block (written by peers whose value was not a table) gives no bytes.
std::optional<std::vector<std::uint8_t>> Unpack(std::span<const std::uint8_t> block, std::string* refusal = nullptr);

// Fills target (a table) from serialised bytes. False, with target unchanged and the reason in
// refusal, when the reader refuses them (nesting deeper than it goes).
bool Fill(HSQUIRRELVM vm, const HSQOBJECT& target, const std::vector<std::uint8_t>& serialised,
          std::string* refusal = nullptr);

}  // namespace ReplayHeader
}  // namespace Orrery
