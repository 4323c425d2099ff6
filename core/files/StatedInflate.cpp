/*
 * Inflates zlib bodies whose compressed length is stated, and turns each way a stream can fail
 * into a refusal string for the caller. InflateStated checks the claimed raw length against the
 * stream length before it allocates, then lets InflateInto fill a buffer of exactly that size.
 * InflateStatedStream instead lets UncompressGrowing grow the buffer up to a limit. Both share the
 * wording for trailing bytes and leave raw empty whenever they return false.
 */
#include "core/files/StatedInflate.h"

#include "core/files/Compression.h"

namespace GX4 {
namespace {

std::string BytesAfterTheEnd(std::uint32_t after)
{
    return "damaged: " + std::to_string(after) + " bytes follow the end of its stream";
}

}  // namespace

bool InflateStated(const void* stream, std::uint32_t streamLength, std::uint32_t rawLength,
                   std::vector<std::uint8_t>& raw, std::string& refusal)
{
    // Deflate cannot expand data more than about 1032 times: a longer claim is a lie and must not
    // size an allocation.
    constexpr std::uint64_t kMaxInflateRatio = 1032;
    const std::string stated = "its stated " + std::to_string(rawLength) + " bytes";
    raw.clear();
    if (rawLength == 0)
        return true;
    // Widened to 64 bits so the product cannot overflow; a 10-byte stream allows at most 10320 raw
    // bytes, so a claim of 20000 is refused here.
    if (rawLength > std::uint64_t{streamLength} * kMaxInflateRatio) {
        refusal = "damaged: " + stated + " are more than its " + std::to_string(streamLength) +
                  " compressed bytes can hold";
        return false;
    }
    raw.resize(rawLength);
    // A stream that inflates to more than the stated length is damaged, as is one that is not zlib.
    const InflateResult outcome = InflateInto(stream, streamLength, raw.data(), rawLength);
    // Trailing bytes are tested first, so a stream that ends early is reported as damaged even
    // when it produced the full length.
    if (outcome.bytesAfterEnd != 0) {
        refusal = BytesAfterTheEnd(outcome.bytesAfterEnd);
    } else if (outcome.damaged || outcome.produced == 0) {
        refusal = "damaged: its stream does not inflate to " + stated;
    } else if (outcome.produced != rawLength || !outcome.ended) {
        refusal = "cut short: its stream breaks off after " + std::to_string(outcome.produced) + " of " + stated;
    } else {
        return true;
    }
    raw.clear();
    return false;
}

bool InflateStatedStream(const void* stream, std::uint32_t streamLength, std::size_t maxRawLength,
                         std::vector<std::uint8_t>& raw, std::string& refusal)
{
    std::uint32_t after = 0;
    if (UncompressGrowing(stream, streamLength, raw, maxRawLength, &after))
        return true;
    // Same order as above: trailing bytes win over the size limit and truncation, and a stream
    // that produced nothing counts as damaged.
    if (after != 0)
        refusal = BytesAfterTheEnd(after);
    else if (raw.size() >= maxRawLength)
        refusal = "too large: its stream inflates past " + std::to_string(maxRawLength) + " bytes";
    else if (raw.empty())
        refusal = "damaged: its stream does not inflate";
    else
        refusal = "cut short: its stream breaks off after " + std::to_string(raw.size()) + " bytes";
    raw.clear();
    return false;
}

}  // namespace GX4
