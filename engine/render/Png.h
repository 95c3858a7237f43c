#pragma once
// PNG encoding of 8-bit pictures (screenshots, charts).

#include <cstdint>
#include <vector>

namespace engine {

// Encodes a picture of `channels` (3: RGB, 4: RGBA) bytes a pixel whose first row (the top of the
// picture) starts at `firstRow`, the next one `stride` bytes further (negative for pictures stored
// bottom up). False when the encoder fails; `png` then holds nothing useful.
bool EncodePng(const uint8_t* firstRow, int width, int height, int channels, int stride,
               std::vector<uint8_t>& png);

}  // namespace engine
