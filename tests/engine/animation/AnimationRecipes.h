#pragma once

// Animation data files the reader tests share, built with the fixture writer.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/animfile/AnimationFileWriter.h"

namespace EngineTests {

Fixture::Animation::SpriteLayer Cell(std::int32_t texture, std::int16_t x, std::int16_t width, std::int16_t height,
                                     std::uint8_t type = 0);
Fixture::Animation::KeyFrame Frame(std::int16_t duration, std::vector<std::uint8_t> kinds,
                                   std::vector<Fixture::Animation::SpriteLayer> sprites);
Fixture::Animation::Take Motion(std::int32_t id, std::vector<Fixture::Animation::KeyFrame> keyFrames);
Fixture::Animation::Take Alias(std::int32_t alias, std::int32_t target);
// One file with every record kind the reader knows; RichFiles adds the pictures it names.
Fixture::Animation::File RichFile();
std::map<std::string, std::vector<std::uint8_t>> RichFiles();

}  // namespace EngineTests
