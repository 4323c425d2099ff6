#pragma once

#include <cstdint>
#include <string>

namespace GX4 {
class PackageFileReader;
}

namespace Orrery {

// The fields of an animation data file, read in order through the descrambling read. The first
// short read or out-of-bounds count marks the input failed; later reads then give 0, so the
// reader runs to a natural stop and the load answers false.
class AnimationFileInput {
public:
    explicit AnimationFileInput(GX4::PackageFileReader& reader) : reader_(reader) {}

    bool Failed() const { return failed_; }
    void Fail() { failed_ = true; }

    std::int8_t I8() { return static_cast<std::int8_t>(U8()); }
    std::uint8_t U8();
    std::int16_t I16();
    std::int32_t I32();
    std::uint32_t U32();
    float F32();
    void Skip(std::uint32_t n);
    // A fixed field of n bytes holding a NUL-terminated name; fails without a NUL.
    std::string FixedName(std::uint32_t n);
    // A 32-bit length and that many bytes.
    std::string LengthPrefixedName();
    // Fails unless count is non-negative and count records of at least minimumBytes each fit in
    // the bytes left.
    bool Fits(std::int64_t count, std::uint32_t minimumBytes);

    GX4::PackageFileReader& Reader() { return reader_; }

private:
    bool ReadBytes(void* destination, std::uint32_t n);

    GX4::PackageFileReader& reader_;
    bool failed_ = false;
};

}  // namespace Orrery
