#pragma once

// The files the layout scripts (tests/scripts/zan/*.nut) find in the runner's archive:
// "data/test/player.zan", a document written with the test-side document writer, and its two
// pictures. The document ("suite", 1280 x 720, 16 ms a frame) has the images "image" (20 x 20
// red, id 1, "data/test/red.png") and "blue" (20 x 20 blue, id 2, "data/test/blue.png") and the
// layers, front to back: "a" (the red image at (100, 100)), "cursor" (the red image at (300, 100);
// its script notes "GetEnvTable" and "OnCancel" in the root slots "ok" and "cancel"), "parent"
// (the red image at (0, 300)) and its child "child" (the red image 50 to the right of it). The
// document's script counts its "Update" calls in the root slot "updates".

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace ScriptTests {

// Path in the archive and content; scratch is a folder for the pictures' encoding.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> LayoutSuiteFiles(const std::filesystem::path& scratch);

}  // namespace ScriptTests
