// Geology files (.geo): layered geology as surfaces sampled at scattered locations, and the two
// converters that read them, GEOtoGMF (surface file) and GEOtoPGF (pre-geology file).
#pragma once

#include <string>
#include <vector>

class SkFileReader;

namespace oxu {

// The two converters read the header alike but for a few rules (keyword case, which lines count).
enum class GeologyReader { Gmf, Pgf };

struct GeologyHeader {
  int mode = 1;  // 1 elevations, -1 depths below the first surface, or the integer read
  int lineCount = 0;
  int surfaceCount = 0;
  std::vector<std::string> names;      // one per surface, in file order
  std::vector<std::string> materials;  // the material word of each surface
  std::string units;                   // empty when the header gives none
};

// Most surfaces a header may announce: each surface holds a name and a material word, and a
// data line one value per surface.
constexpr int kMaxGeologySurfaces = 100000;

// Reads the three header lines from an open reader. On failure returns false with the text of
// the "Data_Error" message box in `error`.
bool read_geology_header(SkFileReader& in, GeologyReader reader, GeologyHeader& header, std::string& error);

}  // namespace oxu

extern "C" {
// Converts a geology file into a surface file; 0 on success, -1 on failure (shown in a message
// box).
int GEOtoGMF(const char* geologyPath, const char* surfacePath);
// Converts a geology file into a pre-geology file; 0 on success, -1 on failure (shown in a
// message box).
int GEOtoPGF(const char* geologyPath, const char* pgfPath);
}
