// Text for the drawing code: FreeType rasterises a string in a font that fontconfig finds, with
// no need of a Qt application object.
#pragma once

#include <string>
#include <vector>

namespace gd {

struct TextImage {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgba;  // rows from the bottom up, R, G, B, A (coverage)
};

// Rasterises UTF-8 `text` at `pixels` pixels in the font named `font` (fontconfig's best match;
// an empty name takes "sans-serif") and colour `rgb`. False when no font can be had or the text
// is empty or wider than 4096 pixels.
bool rasterise_text(const std::string& text, const char* font, int pixels, const float rgb[3], TextImage& out);

}  // namespace gd
