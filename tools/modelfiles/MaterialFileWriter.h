#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Fixture {

struct MaterialFileSpec {
    std::uint32_t version = 17;
    std::array<std::string, 5> names;  // version 11 and below store names[1] only
    std::array<float, 16> colors{};    // version 13 stores each as a byte (value x 255)
    std::array<std::uint32_t, 3> values{};
    std::uint32_t lastValue = 0;
};

// A ".mat" file laid out for its version.
std::vector<std::uint8_t> WriteMaterialFile(const MaterialFileSpec& recipe);

}  // namespace Fixture
