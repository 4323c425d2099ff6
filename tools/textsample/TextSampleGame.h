#pragma once

// The text sample game: a boot script that loads one layout document of five 32-pixel text
// layers in white on black, each at its own place on the 1280 x 720 screen (plain, edged (edge
// colour 0, 0, 255, which glyph pages show with red and blue swapped), sharp, vertical with "ー"
// and "。", and 漢字 with the ruby かんじ). Written as loose files for the archive tool to pack;
// what vireo-shot shows of it is the sample picture.

#include <filesystem>
#include <string>

namespace TextSample {

// "日本語の文字": six full-width characters.
inline const std::string kSampleText = "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x95\xB6\x8E\x9A";
constexpr int kFontHeight = 32;
// Where each layer stands (its layer position).
constexpr int kPlainX = 20, kPlainY = 20;
constexpr int kEdgedX = 20, kEdgedY = 80;
constexpr int kSharpX = 20, kSharpY = 140;
constexpr int kVerticalX = 600, kVerticalY = 20;
constexpr int kRubyX = 20, kRubyY = 240;
constexpr int kRubySize = 12;

// Writes data/script/boot.nut and data/layout/text_sample.zan under folder.
void WriteGame(const std::filesystem::path& folder);

}  // namespace TextSample
