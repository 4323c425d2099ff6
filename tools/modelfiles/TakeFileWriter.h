#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Fixture {

// One curve: key frames and values (three floats, or x, y, z, w for rotations).
struct TakeCurveSpec {
    std::vector<std::uint32_t> frames;
    std::vector<std::array<float, 4>> values;
    // When set, the second key count differs from the first by this much.
    std::int32_t secondCountDelta = 0;
};

struct TakeClipCurves {
    TakeCurveSpec translation;
    TakeCurveSpec rotation;
    TakeCurveSpec scale;
};

struct TakeNodeSpec {
    std::string name;
    bool animated = false;
    std::vector<TakeClipCurves> clips;  // one entry per clip when animated
    std::vector<TakeNodeSpec> children;
};

struct TakeFileSpec {
    std::vector<std::pair<std::string, std::uint32_t>> clipNames;  // name and its value
    std::vector<std::uint32_t> clipLengths;
    TakeNodeSpec root;
};

// A take file: clip count, names with values, lengths, the root and its depth-first child lists.
std::vector<std::uint8_t> WriteTakeFile(const TakeFileSpec& recipe);

// A curve of constant-step keys: values[i] at frames[i].
TakeCurveSpec VectorCurve(std::vector<std::uint32_t> frames, std::vector<std::array<float, 3>> values);
TakeCurveSpec RotationCurve(std::vector<std::uint32_t> frames, std::vector<std::array<float, 4>> values);

}  // namespace Fixture
