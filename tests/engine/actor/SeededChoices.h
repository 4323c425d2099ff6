#pragma once

#include <cmath>
#include <random>

namespace EngineTests {

// The seeded draws of the sweep tables' scenes: numbers in a range, on the quarter-pixel grid
// actors often keep (while snap_ is set) or off it, and picks among a count.
class SeededChoices {
protected:
    SeededChoices(unsigned seed, bool snap) : snap_(snap), random_(seed) {}

    float Snap(float value) const { return snap_ ? std::round(value * 4) / 4 : value; }
    float Uniform(float low, float high) { return std::uniform_real_distribution<float>(low, high)(random_); }
    int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }

    bool snap_;

private:
    std::mt19937 random_;
};

}  // namespace EngineTests
