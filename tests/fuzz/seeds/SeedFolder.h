#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Seeds {

using Bytes = std::vector<std::uint8_t>;

// The folder one fuzz target's seeds go to. Every seed is a file named after what it holds; a
// target that reads a mode byte (or a few leading bytes) before its data gets them as a prefix.
class SeedFolder {
public:
    explicit SeedFolder(std::string path) : path_(std::move(path)) {}

    void Write(const std::string& name, const Bytes& bytes);
    void Write(const std::string& name, const std::string& text) { Write(name, Bytes(text.begin(), text.end())); }
    void Write(const std::string& name, const Bytes& prefix, const Bytes& bytes);

    // Seeds written so far; false once one could not be written.
    int Count() const { return count_; }
    bool Ok() const { return ok_; }

private:
    std::string path_;
    int count_ = 0;
    bool ok_ = true;
};

// A file whose zlib stream runs from streamAt to its end, with the stream's length as a u32 at
// lengthAt: the same file with its stream cut in half, and with bytes after its stream inside
// the stated length (both forms the readers refuse whole).
Bytes WithStreamCut(const Bytes& file, std::size_t lengthAt, std::size_t streamAt);
Bytes WithBytesAfterStream(const Bytes& file, std::size_t lengthAt, std::size_t streamAt);

// The seeds of one fuzz target, by the target's name.
struct SeedSet {
    const char* target;
    void (*write)(SeedFolder& folder);
};

// Each file of writers contributes its sets; main.cpp lists them all.
const std::vector<SeedSet>& ImageSeeds();
const std::vector<SeedSet>& DataSeeds();
const std::vector<SeedSet>& ModelSeeds();
const std::vector<SeedSet>& EffectSeeds();
const std::vector<SeedSet>& ZanSeeds();
const std::vector<SeedSet>& NetworkSeeds();
const std::vector<SeedSet>& LockstepSeeds();
const std::vector<SeedSet>& TextSeeds();
const std::vector<SeedSet>& AnimationSeeds();
const std::vector<SeedSet>& KeyboardSeeds();

}  // namespace Seeds
