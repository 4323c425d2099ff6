#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace Tools {

// Encodes frames of float samples (-1..1) per channel as Ogg Vorbis (variable bit rate, quality
// 0.5). Throws std::runtime_error when the encoder refuses the format.
std::vector<std::uint8_t> EncodeOgg(int channels, long rate, std::size_t frames,
                                    const std::function<float(std::size_t frame, int channel)>& sample);

}  // namespace Tools
