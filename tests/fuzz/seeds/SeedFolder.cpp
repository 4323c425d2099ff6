/*
 * Writes seeds into one folder, counting every attempt and remembering any failed write, and
 * builds damaged copies of files that end in a compressed stream whose length sits in a four-byte
 * little-endian field.
 */
#include "tests/fuzz/seeds/SeedFolder.h"

#include "tools/bytewriter/ByteWriter.h"

namespace Seeds {

void SeedFolder::Write(const std::string& name, const Bytes& bytes)
{
    if (!Fixture::WriteFile(path_ + "/" + name, bytes))
        ok_ = false;
    ++count_;
}

void SeedFolder::Write(const std::string& name, const Bytes& prefix, const Bytes& bytes)
{
    Bytes joined = prefix;
    joined.insert(joined.end(), bytes.begin(), bytes.end());
    Write(name, joined);
}

namespace {

// Keeps the file up to streamAt + keep, appends `after`, and rewrites the length field as keep +
// after.size(), so the field must lie within the kept bytes.
Bytes WithStream(const Bytes& file, std::size_t lengthAt, std::size_t streamAt, std::size_t keep, const Bytes& after)
{
    Bytes changed(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(streamAt + keep));
    changed.insert(changed.end(), after.begin(), after.end());
    const auto length = static_cast<std::uint32_t>(keep + after.size());
    for (int i = 0; i < 4; ++i)
        changed[lengthAt + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (8 * i));
    return changed;
}

}  // namespace

Bytes WithStreamCut(const Bytes& file, std::size_t lengthAt, std::size_t streamAt)
{
    // A 20-byte stream at 10 keeps 10 of its bytes, and the length field states 10.
    return WithStream(file, lengthAt, streamAt, (file.size() - streamAt) / 2, {});
}

Bytes WithBytesAfterStream(const Bytes& file, std::size_t lengthAt, std::size_t streamAt)
{
    return WithStream(file, lengthAt, streamAt, file.size() - streamAt, {0x12, 0x34, 0x56, 0x78, 0x9A});
}

}  // namespace Seeds
