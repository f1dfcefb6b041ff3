#include "project/Geology.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "converters/ModelText.h"
#include "foundation/SkFileReader.h"
#include "platform/MessageBox.h"
#include "converters/formats/SurfaceFiles.h"
#include "converters/formats/TextOut.h"

namespace oxu {

namespace {

constexpr double kMissing = -1e9;
constexpr double kPinched = 1e9;

double geo_value(SkFileReader& in, int i) {
  double v = kMissing;
  in.WordToGeoValue(i, v);
  return v;
}

void show(const char* caption, const std::string& text) { platform::message_box(text.c_str(), caption); }

template <typename... Args>
std::string format(const char* fmt, Args... args) {
  const int n = std::snprintf(nullptr, 0, fmt, args...);
  std::string s(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
  if (n > 0) std::snprintf(s.data(), s.size() + 1, fmt, args...);
  return s;
}

std::string lf_text(double v) {
  std::string s;
  formats::append_lf(s, v);
  return s;
}

// Closes a written file; false, with the message box naming the file and the reason, when any
// of its bytes could not be written or the file could not be closed (it is then removed).
bool finish(formats::TextOut& out) {
  if (out.close()) return true;
  show("File_Error", "Error writing file " + out.error());
  return false;
}

}  // namespace

bool read_geology_header(SkFileReader& in, GeologyReader reader, GeologyHeader& header, std::string& error) {
  const bool gmf = reader == GeologyReader::Gmf;
  header = GeologyHeader{};
  std::vector<std::string> line1;
  int counted = 0;
  while (counted < 3) {
    // At the end of the file the reader returns lines without words; they count, so a short
    // file fails at header line 1 or 2.
    const int n = read_model_line(in);
    if (gmf && n > 0 && model_word(in, 0) == "#") continue;
    const int index = counted++;
    if (index == 0) continue;
    if (index == 1) {
      if (n <= 0) {
        error = gmf ? "GEOtoGMF - Error reading the Elevation/Depth keyword."
                    : "GEOtoPGF - Error reading file Elevation/Depth Specifiation.";
        return false;
      }
      for (int i = 0; i < n; ++i) line1.push_back(model_word(in, i));
      const std::string& mode = line1[0];
      const bool elevation = gmf ? strcasecmp(mode.c_str(), "Elevation") == 0 : mode == "Elevation";
      const bool depth = gmf ? strcasecmp(mode.c_str(), "Depth") == 0 : mode == "Depth";
      if (elevation)
        header.mode = 1;
      else if (depth)
        header.mode = -1;
      else if (!in.WordToInt(0, header.mode))
        header.mode = 0;
      continue;
    }
    // Header line 2: the line count and the surface count, then the material words. Only an
    // absent word fails; a present one reads as a number (non-numeric words as 0).
    if (n < 2) {
      if (gmf)
        error = "GEOtoGMF - Error reading the line and surface counts.";
      else
        error = n < 1 ? "GEOtoPGF - Error reading total line numbers" : "GEOtoPGF - Error reading total line numbers.";
      return false;
    }
    in.WordToInt(0, header.lineCount);
    in.WordToInt(1, header.surfaceCount);
    const int sc = header.surfaceCount;
    if (sc < 1 || sc > kMaxGeologySurfaces) {
      error = format("%s - The surface count %d is not between 1 and %d.", gmf ? "GEOtoGMF" : "GEOtoPGF", sc,
                     kMaxGeologySurfaces);
      return false;
    }
    header.names.resize(sc);
    header.materials.resize(sc);
    const int l1 = static_cast<int>(line1.size());
    const bool namesFromLine1 = n > 2 && (l1 == sc + 2 || l1 == sc + 1);
    for (int s = 0; s < sc; ++s) {
      header.names[s] = namesFromLine1 ? line1[s + 1] : format("material_%d", s);
      if (n > 2)
        header.materials[s] = s + 2 < n ? model_word(in, s + 2) : std::string();
      else
        header.materials[s] = s == 0 ? std::string("0") : format("%d", s - 1);
    }
    if (n > 2 && l1 == sc + 2) header.units = line1.back();
  }
  return true;
}

}  // namespace oxu

using oxu::GeologyHeader;
using oxu::GeologyReader;
using oxu::kMissing;
using oxu::kPinched;

extern "C" int GEOtoGMF(const char* geologyPath, const char* surfacePath) {
  const std::string geo = geologyPath != nullptr ? geologyPath : "";
  const std::string gmf = surfacePath != nullptr ? surfacePath : "";
  GeologyHeader header;
  {
    SkFileReader in;
    if (geo.empty() || !in.Open(geo.c_str())) {
      oxu::show("File_Error", oxu::format("Error Opening file %s", geo.c_str()));
      return -1;
    }
    std::string error;
    if (!oxu::read_geology_header(in, GeologyReader::Gmf, header, error)) {
      oxu::show("Data_Error", error);
      return -1;
    }
  }
  oxu::formats::TextOut out;
  if (gmf.empty() || !out.open(gmf, false)) {
    oxu::show("File_Error", oxu::format("Error Opening file %s", gmf.c_str()));
    return -1;
  }
  oxu::formats::GeoSurfaceWriter writer(out);
  writer.header(header.units);
  int withoutTop = 0;  // depths that could not be turned into elevations
  // The words of the longest data line, once a pass has read them all: a surface whose value
  // would stand beyond them has no point on any line, and its pass is left out (a header may
  // announce many more surfaces than its lines hold).
  int widest = -1;
  SkFileReader in;  // one reader for every pass: its buffer is made once
  for (int s = 0; s < header.surfaceCount; ++s) {
    writer.surface(header.materials[s], header.names[s]);
    if (widest >= 0 && s + 2 >= widest) continue;
    if (!in.Open(geo.c_str())) continue;  // every location of this surface is left out
    for (int i = 0; i < 3; ++i) oxu::read_model_line(in);
    int words = 0;
    for (int line = 0; line < header.lineCount; ++line) {
      // A data line missing at the end of the file has no value for any surface.
      const int n = oxu::read_model_line(in);
      if (n < 0) break;
      words = std::max(words, n);
      const double top = oxu::geo_value(in, 2);
      int from = s;
      double v = oxu::geo_value(in, s + 2);
      while (v == kPinched && from > 0) v = oxu::geo_value(in, --from + 2);
      if (v == kMissing) continue;
      if (header.mode == -1 && from != 0) {
        if (top == kMissing || top == kPinched) {
          ++withoutTop;
          continue;
        }
        v = top - v;
      }
      writer.point(oxu::model_word(in, 0), oxu::model_word(in, 1), v);
    }
    in.Close();
    if (widest < 0) widest = words;
  }
  writer.finish();
  if (!oxu::finish(out)) return -1;
  if (withoutTop > 0)
    oxu::show("Data_Error",
              oxu::format("GEOtoGMF - %d depth values stand where the first surface has no value; they were left out.",
                          withoutTop));
  return 0;
}

namespace {

// The temporary file of the first pass: a new file of its own beside the output, never a file
// that already exists.
bool make_temporary(const std::string& output, std::string& path) {
  const auto slash = output.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : output.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? output : output.substr(slash + 1);
  std::string pattern = folder + "." + base + ".XXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd < 0) {
    path = output + "1";
    return false;
  }
  close(fd);
  path = pattern;
  return true;
}

struct PgfPass {
  const GeologyHeader& header;
  oxu::formats::TextOut& out;
  long long rows = 0;
  int withoutTop = 0;

  void row(SkFileReader& in, const std::string& z, const std::string& material, const std::string& label) {
    oxu::formats::write_geo_pgf_row(out, oxu::model_word(in, 0), oxu::model_word(in, 1), z, material, label);
    ++rows;
  }

  // One data line: the location's boring, cut where a surface is missing.
  void location(SkFileReader& in, double& top) {
    const int sc = header.surfaceCount;
    const bool elevations = header.mode == 1;
    in.WordToDouble(2, top);
    // Without a first surface the boring has no top to start from, and depths no reference.
    if (oxu::geo_value(in, 2) == kMissing) {
      ++withoutTop;
      return;
    }
    const std::string word = oxu::model_word(in, sc + 2);
    std::string label = word;
    int splits = 0;
    std::string topMaterial = header.materials[0];
    if (sc >= 2 && oxu::geo_value(in, 3) == kPinched) {
      if (sc <= 2) return;
      topMaterial = header.materials[2];
    }
    const int lastWord = in.WordsFound() - 1;
    for (int i = 0; i < sc; ++i) {
      const double v = oxu::geo_value(in, i + 2);
      if (v == kPinched) continue;
      if (v != kMissing) {
        const std::string z = elevations || i == 0 ? oxu::model_word(in, i + 2) : oxu::lf_text(top - v);
        row(in, z, i == 0 ? topMaterial : header.materials[i], label);
        continue;
      }
      // Missing here: close the boring under the nearest surface above that is present.
      double above = kPinched;
      for (int k = i - 1; k >= 0 && above == kPinched; --k) above = oxu::geo_value(in, k + 2);
      if (above == kPinched || above == kMissing) continue;
      const double closing = elevations ? above - (top - above) / 1000.0 : (top - above) - above / 1000.0;
      row(in, oxu::lf_text(closing), header.materials[i], label);
      ++splits;
      label = oxu::format("%s_SPLIT%d", word.c_str(), splits);
      if (i == sc - 1) continue;
      // Open a new boring just above the next surface present below; the search stays among the
      // surfaces' own words, so a label can never be taken for a surface.
      const int lastSurfaceWord = std::min(lastWord - 1, sc + 1);
      for (int w = i + 3; w <= lastSurfaceWord; ++w) {
        const double b = oxu::geo_value(in, w);
        if (b == kPinched || b == kMissing) continue;
        const double opening = elevations ? b + 0.00001 : (top - b) + 0.00001;
        row(in, oxu::lf_text(opening), header.materials[w - 2], label);
        break;
      }
    }
  }
};

// The surfaces' names ordered by their material words read as the numbers 0 .. surface count
// (as "%d" writes them), surfaces of one number in file order; a surface whose word is no such
// number is left out. One sort, not a search of every surface for every number: the surface
// count of a file may be large.
std::vector<std::string> names_by_material(const GeologyHeader& header) {
  std::vector<std::pair<int, int>> keyed;  // (number, surface)
  for (int s = 0; s < header.surfaceCount; ++s) {
    const std::string& word = header.materials[s];
    const bool plain = !word.empty() && word.size() <= 9 && word.find_first_not_of("0123456789") == std::string::npos &&
                       (word.size() == 1 || word[0] != '0');
    if (!plain) continue;
    const int number = std::atoi(word.c_str());
    if (number <= header.surfaceCount) keyed.emplace_back(number, s);
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> names;
  names.reserve(keyed.size());
  for (const auto& k : keyed) names.push_back(header.names[k.second]);
  return names;
}

void replace_all(std::string& s, std::string_view what, const std::string& with) {
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
    s.replace(at, what.size(), with);
}

}  // namespace

extern "C" int GEOtoPGF(const char* geologyPath, const char* pgfPath) {
  const std::string geo = geologyPath != nullptr ? geologyPath : "";
  const std::string pgf = pgfPath != nullptr ? pgfPath : "";
  SkFileReader in;
  if (geo.empty() || !in.Open(geo.c_str())) {
    oxu::show("File_Error", oxu::format("Error Opening file %s.", geo.c_str()));
    return -1;
  }
  GeologyHeader header;
  std::string error;
  if (!oxu::read_geology_header(in, GeologyReader::Pgf, header, error)) {
    oxu::show("Data_Error", error);
    return -1;
  }
  std::string temporary;
  oxu::formats::TextOut out;
  if (pgf.empty() || !make_temporary(pgf, temporary) || !out.open(temporary, false)) {
    if (!temporary.empty() && temporary != pgf + "1") std::remove(temporary.c_str());
    oxu::show("File_Error", oxu::format("Error Opening file %s.", temporary.c_str()));
    return -1;
  }
  // Pass 1: the rows, under a count line that holds a placeholder until the count is known.
  oxu::formats::write_geo_pgf_head(out, names_by_material(header), header.units);
  PgfPass pass{header, out};
  double top = 0.0;
  for (int line = 0; line < header.lineCount; ++line) {
    if (oxu::read_model_line(in) < 0) {
      out.discard();
      std::remove(temporary.c_str());
      oxu::show("Data_Error", "Error reading in correct number of lines.");
      return -1;
    }
    if (oxu::model_word(in, 0) == "#") {
      out.text(in.CurrentLine().c_str()).end();
      continue;
    }
    pass.location(in, top);
  }
  in.Close();
  if (!oxu::finish(out)) {
    std::remove(temporary.c_str());
    return -1;
  }
  // Pass 2: the final file, with every "$$" replaced by the row count.
  SkFileReader back;
  if (!back.Open(temporary.c_str())) {
    std::remove(temporary.c_str());
    oxu::show("File_Error", oxu::format("Error opening temporary file %s.", temporary.c_str()));
    return -1;
  }
  oxu::formats::TextOut final;
  if (!final.open(pgf, false)) {
    back.Close();
    std::remove(temporary.c_str());
    oxu::show("File_Error", oxu::format("Error opening file %s for output.", pgf.c_str()));
    return -1;
  }
  const std::string count = oxu::format("%lld", pass.rows);
  while (oxu::read_model_line(back) >= 0) {
    std::string text = back.CurrentLine().c_str();
    replace_all(text, "$$", count);
    final.text(text).end();
  }
  final.end();
  back.Close();
  std::remove(temporary.c_str());
  if (!oxu::finish(final)) return -1;
  if (pass.withoutTop > 0)
    oxu::show("Data_Error",
              oxu::format("GEOtoPGF - %d locations have no first surface value and were left out.",
                          pass.withoutTop));
  return 0;
}
