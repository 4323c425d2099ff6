/*
 * The bytes are relocated as an image and every record, name list and image parameter is walked.
 * The results are summed, and a second relocation must leave the bytes and record count unchanged.
 */
#include "effect/runtime/fxsln/Image.h"

#include <cstdlib>

// An image that relocates must be safe to walk: every record lies in the file with its kind's
// size, children follow their parent in pre-order, and every accessor stays inside the buffer
// (the sanitizers watch the reads). A second pass must change nothing.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using pfx::fxsln::Image;
    Image image(std::vector<std::uint8_t>(data, data + size));
    if (!image.Relocate()) {
        return 0;
    }
    // Snapshot after the first relocation, compared against the second pass at the end.
    const std::vector<std::uint8_t> once = image.Bytes();
    const std::size_t records = image.Records().size();
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < image.Records().size(); ++i) {
        const Image::Record& record = image.Records()[i];
        const pfx::fxsln::KindLayout* layout = pfx::fxsln::FindKindLayout(record.kind);
        // Widening to 64 bits keeps offset plus size from wrapping: offset 0xFFFFFFF0 with size
        // 0x20 would wrap to 0x10 in 32 bits and pass.
        if (!layout || record.size < layout->minimumBytes || std::uint64_t{record.offset} + record.size > size) {
            std::abort();
        }
        for (const std::uint32_t child : image.Children(record)) {
            // A child must come strictly after its parent i and index an existing record.
            if (child <= i || child >= image.Records().size()) {
                std::abort();
            }
        }
        for (const std::uint32_t field : layout->stringFields) {
            sum += image.StringField(record, field).size();
        }
        for (const std::uint32_t field : layout->dataFields) {
            sum += image.DataField(record, field, 1);
        }
        for (const pfx::fxsln::Parameter& parameter : image.RecordParameters(record)) {
            sum += parameter.name.size() + static_cast<std::uint32_t>(parameter.value);
        }
        sum += static_cast<std::uint32_t>(image.Field(record, pfx::fxsln::kDrawKindField));
    }
    // Steps through each NameList from kTextures to kEffects inclusive as an int and casts it back
    // to the enum.
    for (int list = Image::kTextures; list <= Image::kEffects; ++list) {
        const auto which = static_cast<Image::NameList>(list);
        for (std::int32_t i = 0; i < image.NameCount(which); ++i) {
            sum += image.Name(which, i).size();
        }
    }
    for (const pfx::fxsln::Parameter& parameter : image.ImageParameters()) {
        sum += parameter.name.size();
    }
    sum += static_cast<std::uint32_t>(image.WarmUpSteps()) + static_cast<std::uint32_t>(image.EndFrame()) + image.SortByDepth() +
           image.StraightAlpha();
    if (!image.Relocate() || image.Bytes() != once || image.Records().size() != records) {
        std::abort();
    }
    // The return depends on sum, so every accessor's result stays in use; only a sum of all ones
    // returns 1.
    return sum == 0xFFFFFFFFFFFFFFFFull ? 1 : 0;
}
