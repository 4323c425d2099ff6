#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/fxmfile/FxmWriter.h"

namespace Fixture::Fxm {

// Named model files for tests, the fuzz corpus and fxmgen; the invalid ones each break one rule
// of the format.
struct Recipe {
    std::string name;
    bool valid;
    std::function<std::vector<std::uint8_t>()> make;
};

const std::vector<Recipe>& Recipes();
// Empty when there is no such recipe.
std::vector<std::uint8_t> MakeRecipe(const std::string& name);

// Building blocks the recipes and tests share.
// A root node (kind 3, named "root") with the given children appended after it.
File OneNodeFile();
// A textured, vertex-coloured tag-7 quad of stride 36 (position, normal, colour, uv) spanning
// (x0, y0) - (x1, y1) at z = 0, named texture.
Mesh ColouredQuad(float x0, float y0, float x1, float y1, std::uint32_t colour, const std::u16string& texture);
// A scalar curve of linear keys (time, value).
Curve LinearCurve(const std::vector<std::pair<float, float>>& keys);

}  // namespace Fixture::Fxm
