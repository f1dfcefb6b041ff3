#include "kit/gd/gd_text.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <map>

#include "kit/kernel/err.h"

namespace gd {
namespace {

// Faces by font name, loaded once per process (all drawing runs on the kernel's thread).
struct Fonts {
  FT_Library lib = nullptr;
  std::map<std::string, FT_Face> faces;
  Fonts() {
    if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
  }
  ~Fonts() {
    for (auto& [name, face] : faces)
      if (face) FT_Done_Face(face);
    if (lib) FT_Done_FreeType(lib);
    if (used_fontconfig) FcFini();  // fontconfig keeps its configuration until then
  }
  bool used_fontconfig = false;
  FT_Face face(const std::string& name) {
    auto it = faces.find(name);
    if (it != faces.end()) return it->second;
    FT_Face face = nullptr;
    if (lib && FcInit()) {
      used_fontconfig = true;
      FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(name.c_str()));
      if (pat) {
        FcConfigSubstitute(nullptr, pat, FcMatchPattern);
        FcDefaultSubstitute(pat);
        FcResult res;
        FcPattern* match = FcFontMatch(nullptr, pat, &res);
        FcChar8* file = nullptr;
        int index = 0;
        if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
          FcPatternGetInteger(match, FC_INDEX, 0, &index);
          if (FT_New_Face(lib, reinterpret_cast<const char*>(file), index, &face) != 0) face = nullptr;
        }
        if (match) FcPatternDestroy(match);
        FcPatternDestroy(pat);
      }
    }
    if (!face) ERRverror("GD", ERR_NOTICE, "no font for \"%.100s\": text is marked by a point", name.c_str());
    faces[name] = face;
    return face;
  }
};

Fonts& fonts() {
  static Fonts f;
  return f;
}

// Code points of UTF-8 text; a byte that starts no valid sequence stands for itself.
std::vector<unsigned> code_points(const std::string& s) {
  std::vector<unsigned> out;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int n = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    unsigned cp = n ? c & (0x3F >> n) : c;
    bool ok = i + std::size_t(n) < s.size() + (n ? 0 : 1);
    for (int k = 1; ok && k <= n; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + std::size_t(k)]);
      if ((d & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (d & 0x3F);
    }
    if (!ok) cp = c, n = 0;
    out.push_back(cp);
    i += std::size_t(n) + 1;
  }
  return out;
}

}  // namespace

bool rasterise_text(const std::string& text, const char* font, int pixels, const float rgb[3], TextImage& out) {
  out = TextImage{};
  if (text.empty()) return false;
  FT_Face face = fonts().face(font && *font ? font : "sans-serif");
  if (!face || FT_Set_Pixel_Sizes(face, 0, FT_UInt(std::clamp(pixels, 4, 256))) != 0) return false;
  // The glyphs along the baseline from pen position 0, each kept with its place; the picture spans
  // the advances with one pixel either side and the face's ascender and descender, grown to every
  // glyph's ink (a first glyph that reaches left of its pen, a last one past its advance, marks
  // above the ascender), so that no glyph is cut.
  struct Glyph {
    long x, top;  // left column and top row of the bitmap, from the pen's start on the baseline
    unsigned width, rows;
    std::vector<unsigned char> cover;
  };
  std::vector<Glyph> glyphs;
  long pen = 0;
  long left = -1, ink_right = 0, above = long(face->size->metrics.ascender >> 6),
       below = long(-(face->size->metrics.descender >> 6));
  for (unsigned cp : code_points(text)) {
    if (FT_Load_Char(face, cp, FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot g = face->glyph;
    const FT_Bitmap& bm = g->bitmap;
    Glyph gl{pen + g->bitmap_left, g->bitmap_top, bm.width, bm.rows, {}};
    gl.cover.resize(std::size_t(bm.width) * bm.rows);
    for (unsigned r = 0; r < bm.rows; ++r)
      for (unsigned c = 0; c < bm.width; ++c)
        gl.cover[std::size_t(r) * bm.width + c] = bm.buffer[long(r) * bm.pitch + long(c)];
    pen += g->advance.x >> 6;
    if (bm.width > 0 && bm.rows > 0) {
      left = std::min(left, gl.x - 1);
      ink_right = std::max(ink_right, gl.x + long(bm.width) + 1);
      above = std::max(above, gl.top);
      below = std::max(below, long(bm.rows) - gl.top);
    }
    if (pen > 4096) return false;
    glyphs.push_back(std::move(gl));
  }
  long width = std::max(pen + 1, ink_right) - left;
  long height = above + below;
  if (pen <= 0 || width > 4096 || height <= 0 || height > 1024) return false;
  std::vector<unsigned char> cover(std::size_t(width) * std::size_t(height), 0);  // top row first
  for (const Glyph& g : glyphs)
    for (unsigned r = 0; r < g.rows; ++r)
      for (unsigned c = 0; c < g.width; ++c) {
        long x = g.x - left + long(c), y = above - g.top + long(r);
        if (x < 0 || x >= width || y < 0 || y >= height) continue;
        unsigned char& dst = cover[std::size_t(y) * std::size_t(width) + std::size_t(x)];
        dst = std::max(dst, g.cover[std::size_t(r) * g.width + c]);
      }
  out.width = int(width);
  out.height = int(height);
  out.rgba.resize(std::size_t(width) * std::size_t(height) * 4);
  unsigned char col[3];
  for (int k = 0; k < 3; ++k) col[k] = static_cast<unsigned char>(std::lround(std::clamp(rgb[k], 0.0f, 1.0f) * 255));
  for (int y = 0; y < height; ++y)
    for (long x = 0; x < width; ++x) {
      unsigned char* o = &out.rgba[(std::size_t(height - 1 - y) * std::size_t(width) + std::size_t(x)) * 4];
      o[0] = col[0], o[1] = col[1], o[2] = col[2];
      o[3] = cover[std::size_t(y) * std::size_t(width) + std::size_t(x)];
    }
  return true;
}

}  // namespace gd
