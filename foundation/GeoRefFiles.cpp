// The files of GeoRef: world files and ground-control-point files, written beside an image and
// read back as mappings.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "foundation/CNumber.h"
#include "foundation/GeoRef.h"
#include "foundation/SkFile.h"
#include "foundation/SkInputFile.h"
#include "foundation/TextHelpers.h"

namespace {

// World-file extensions, searched in this order; an entry serves an image whose extension
// starts with the entry's first letter.
const char* const kWorldExtensions[] = {"tfw", "tiw",  "tifw", "tiffw", "jpw", "jpgw", "jpegw",
                                        "jgw", "bpw",  "bmw",  "bmpw",  "pgw", "pngw", "pnw"};

constexpr int kMaxMappings = 100;
constexpr int kWorldValues = 6;
constexpr int kDefaultPathOut = 1024;

// "%lf" in the "C" locale: six decimals.
std::string six_decimals(double value) {
  // The largest double has 309 digits before the point, so with sign, point and six decimals the
  // longest finite text is 317 characters and fits.
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
  if (r.ec != std::errc()) return "0.000000";
  return std::string(buf, r.ptr);
}

// The shortest decimal text that reads back as exactly this value, in the "C" locale; plain
// decimals unless they would be very long.
std::string exact_decimal(double value) {
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  // Up to 40 characters stay in plain decimals, so 0.1 is written as 0.1; 1e-50 would need 52
  // characters and is written as 1e-50 instead.
  if (r.ec == std::errc() && r.ptr - buf <= 40) return std::string(buf, r.ptr);
  r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Offset of the file name in a path (after the last "/" or "\").
std::size_t name_start(const std::string& path) {
  // Walks back from the end, so the first separator met is the last one in the path; the result is
  // one past it, 2 for "a/b.tif".
  for (std::size_t i = path.size(); i > 0; --i)
    if (is_separator(path[i - 1])) return i;
  return 0;
}

struct ImageName {
  std::string stem;       // the path up to and including the name's last '.'
  std::string extension;  // what follows that '.', lower case
};

// The folder keeps the caller's case; the file name is lower-cased. A name without a '.' gets
// one, and no extension.
ImageName split_image_path(const char* imagePath) {
  std::string path = imagePath ? imagePath : "";
  const std::size_t start = name_start(path);
  // Only A to Z change, whatever the locale: "Data/Map.TIF" ends as stem "Data/map." and extension
  // "tif".
  for (std::size_t i = start; i < path.size(); ++i)
    if (path[i] >= 'A' && path[i] <= 'Z') path[i] = static_cast<char>(path[i] - 'A' + 'a');
  const std::size_t dot = path.rfind('.');
  // A dot in a folder name does not count: "v1.2/scan" gives the stem "v1.2/scan." and no
  // extension.
  if (dot == std::string::npos || dot < start) return {path + ".", ""};
  return {path.substr(0, dot + 1), path.substr(dot + 1)};
}

void copy_out(const std::string& text, char* out, int size) {
  if (out == nullptr || size <= 0) return;
  // One byte is kept for the NUL, so longer text is cut: a size of 4 leaves "a.t" of "a.tfw".
  const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size) - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

// The path of an existing file on disk (found with the caller's case first, then
// case-insensitively), or empty.
std::string existing_file(const std::string& name) {
  SkFile file(name.c_str());
  return file.FileExists() ? std::string(file.DiskPath()) : std::string();
}

// Reads the lines of a control-point or world file and hands the words of every mapping line
// (first word neither empty nor a comment) to take(), which returns false to stop. False, after
// the message, when the file cannot be opened.
template <typename Take>
bool read_mapping_lines(const std::string& name, Take take) {
  SkInputFile in;
  if (!in.Open(name.c_str())) {
    std::printf("Error: File [%s] does not exist or cannot be opened.\n", name.c_str());
    std::fflush(stdout);
    return false;
  }
  constexpr int kWords = 10;
  constexpr int kWordLength = 256;
  std::vector<char> words(kWords * kWordLength);
  String line;
  for (;;) {
    const int n = in.ReadLine(line, true);
    // Both conditions are needed: a zero count alone does not end the loop, and a last line that
    // runs up to the end of the file is still processed when its count is not zero.
    if (n == 0 && in.isEOF()) break;
    // A lone CR also ends a line.
    const char* text = line.c_str();
    bool more = true;
    while (more) {
      const char* cr = std::strchr(text, '\r');
      // Both text and more move on before the skip test below, so its continue goes to the next
      // piece. "1\r2" gives the pieces "1" and "2"; a CR at the end of the line leaves an empty
      // last piece.
      const std::string piece = cr ? std::string(text, cr) : std::string(text);
      text = cr ? cr + 1 : text;
      more = cr != nullptr;
      StrToWords(piece.c_str(), words.data(), kWords, kWordLength);
      if (words[0] == '\0' || words[0] == '#') continue;
      const char* word[4];
      // These pointers lead into the buffer that the next piece overwrites, so take() must convert
      // or copy the words before it returns.
      for (int w = 0; w < 4; ++w) word[w] = words.data() + w * kWordLength;
      // An early stop asked for by take() is still a success; false is kept for a file that did
      // not open.
      if (!take(word)) return true;
    }
  }
  return true;
}

// Rows of 4 doubles allocated with new[], as callers free them with delete[].
double** new_rows(const std::vector<std::vector<double>>& values) {
  double** rows = new (std::nothrow) double*[values.size()];
  if (rows == nullptr) return nullptr;
  for (std::size_t i = 0; i < values.size(); ++i) {
    rows[i] = new (std::nothrow) double[4];
    if (rows[i] == nullptr) {
      for (std::size_t k = 0; k < i; ++k) delete[] rows[k];
      delete[] rows;
      return nullptr;
    }
    for (int k = 0; k < 4; ++k) rows[i][k] = values[i][k];
  }
  return rows;
}

bool write_beside_image(GeoRef* handle, char* imagePath, int pathSize, bool world) {
  if (handle == nullptr || imagePath == nullptr) return false;
  const ImageName image = split_image_path(imagePath);
  std::string name;
  if (world) {
    if (image.extension.empty()) return false;  // no letters to name the world file by
    // "Maps/A.tif" gives "Maps/a.tfw" and "b.jpeg" gives "b.jgw"; a one-letter extension uses its
    // letter twice, so "m.z" gives "m.zzw".
    name = image.stem + image.extension.front() + image.extension.back() + "w";
  } else {
    name = image.stem + "gcp";
  }
  // This must come before the write, which opens the same name for output.
  BackupFile(name.c_str());
  const int written = world ? handle->write_world(name.c_str()) : handle->write_GCP(name.c_str());
  // Tested only after the write: when the name does not fit, the file is still on disk, the
  // caller's text stays as it was and the result is false.
  if (name.size() + 1 > static_cast<std::size_t>(pathSize)) return false;
  copy_out(name, imagePath, pathSize);
  return written == 1;
}

}  // namespace

int GeoRef::write_world(const char* path) const {
  const GeoRef inverse = corner_inverse();
  SkOutputFile out;
  if (path == nullptr || !out.Open(path, false, false)) {
    std::printf("The file %s could not be opened.\n", path ? path : "");
    return 0;
  }
  const double values[kWorldValues] = {
      inverse.xFit.return_elem(1, 3), inverse.yFit.return_elem(2, 3),
      inverse.xFit.return_elem(2, 3), inverse.yFit.return_elem(1, 3),
      inverse.xFit.return_elem(0, 3), inverse.yFit.return_elem(0, 3)};
  std::string text;
  // The blank line after each value does no harm on reading, because read_mapping_lines skips
  // pieces whose first word is empty.
  for (double v : values) text += exact_decimal(v) + "\n\n";
  out.Write(String(text.c_str()));
  out.Close();
  return 1;
}

int GeoRef::write_GCP(const char* path) const {
  SkOutputFile out;
  if (path == nullptr || !out.Open(path, false, false)) {
    std::printf("The file was not opened\n");
    return 0;
  }
  const double s = type <= 2 ? -1.0 : 1.0;
  std::string text;
  // Writes the column order parseGCPFile returns. With type 4, source (3, 4) and target (10, 20)
  // become 10.000000, -20.000000, 3.000000 and 4.000000, separated by tabs; with type 1 or 2 the
  // last one would be -4.000000.
  for (int i = 0; i < nGCP; ++i)
    text += six_decimals(targetX[i]) + "\t" + six_decimals(-targetY[i]) + "\t" +
            six_decimals(sourceX[i]) + "\t" + six_decimals(s * sourceY[i]) + "\n";
  out.Write(String(text.c_str()));
  out.Close();
  return 1;
}

String getWorldFile(const char* imagePath) {
  if (imagePath == nullptr || *imagePath == '\0') return String();
  const SkFile image(imagePath);
  const std::string extension = image.GetFileExtension().c_str();
  if (extension.empty()) return String();
  const std::string title = image.GetFileTitle().c_str();
  // Beside the image first, then in the current folder.
  const std::string disk = image.DiskPath();
  const std::size_t start = name_start(disk);
  std::vector<std::string> folders;
  // The folder keeps its trailing separator, so it can be joined to the title directly. Without a
  // folder in the path, only the current folder is searched.
  if (start > 0) folders.push_back(disk.substr(0, start));
  folders.push_back("");
  // Every matching extension is tried in one folder before the next, so a file beside the image
  // wins even when its extension stands later in the table.
  for (const std::string& folder : folders)
    for (const char* entry : kWorldExtensions) {
      if (entry[0] != extension[0]) continue;
      const std::string found = existing_file(folder + title + "." + entry);
      if (!found.empty()) return String(found.c_str());
    }
  return String();
}

int parseGCPFile(const char* stem, char* pathOut, double*** rows) {
  return parseGCPFile(stem, pathOut, kDefaultPathOut, rows);
}

// The stem must already end in its '.', because "gcp" is appended as it is. *rows is assigned only
// once all rows are allocated, so each failure leaves it untouched.
int parseGCPFile(const char* stem, char* pathOut, int pathOutSize, double*** rows) {
  if (stem == nullptr || rows == nullptr) return 0;
  const std::string name = existing_file(std::string(stem) + "gcp");
  if (name.empty()) return 0;
  std::vector<std::vector<double>> mappings;
  bool tooMany = false;
  const bool opened = read_mapping_lines(name, [&](const char* const* word) {
    // The check comes before the append, so exactly 100 mappings pass without a message, and the
    // 101st sets the flag and ends the reading.
    if (mappings.size() == static_cast<std::size_t>(kMaxMappings)) {
      tooMany = true;
      return false;
    }
    mappings.push_back({oxu::atof_c(word[0]), oxu::atof_c(word[1]), oxu::atof_c(word[2]),
                        oxu::atof_c(word[3])});
    return true;
  });
  if (!opened) return 0;
  if (tooMany)
    std::printf("parseGCPFile: GCP file [%s] holds more than %d mappings; the first %d are used.\n",
                name.c_str(), kMaxMappings, kMaxMappings);
  if (mappings.empty()) {
    std::printf("parseGCPFile: GCP file needs at least one mapping.\n");
    return 0;
  }
  double** result = new_rows(mappings);
  if (result == nullptr) return 0;
  *rows = result;
  copy_out(name, pathOut, pathOutSize);
  return static_cast<int>(mappings.size());
}

int parseWorldFile(const char* stem, char* pathOut, const char* imageExtension, double*** rows,
                   int width, int height) {
  return parseWorldFile(stem, pathOut, kDefaultPathOut, imageExtension, rows, width, height);
}

int parseWorldFile(const char* stem, char* pathOut, int pathOutSize, const char* imageExtension,
                   double*** rows, int width, int height) {
  if (stem == nullptr || rows == nullptr || imageExtension == nullptr) return 0;
  // The comparison is case-sensitive and the table is lower case, so the extension must be passed
  // in lower case. Only its first letter counts: "tif" can also find a "tiffw" file.
  const char first = imageExtension[0];
  if (first == '\0') return 0;
  std::string name;
  for (const char* entry : kWorldExtensions) {
    if (entry[0] != first) continue;
    name = existing_file(std::string(stem) + entry);
    if (!name.empty()) break;
  }
  if (name.empty()) return 0;
  std::vector<double> v;
  if (!read_mapping_lines(name, [&](const char* const* word) {
        v.push_back(oxu::atof_c(word[0]));
        // Only the first word of a line is used, and the sixth value ends the reading, so further
        // lines are ignored.
        return v.size() < static_cast<std::size_t>(kWorldValues);
      }))
    return 0;
  if (v.size() < static_cast<std::size_t>(kWorldValues)) {
    std::printf("parseWorldFile: world file [%s] needs six values.\n", name.c_str());
    return 0;
  }
  // The file order is a, d, b, e, c, f, for x = c + column * a + row * b and y = f + column * d +
  // row * e.
  const double a = v[0], d = v[1], b = v[2], e = v[3], c = v[4], f = v[5];
  const double w = static_cast<double>(width) - 1.0;
  const double h = static_cast<double>(height) - 1.0;
  // Rows are negated as target y, to match control-point files. With width 101, height 51, a = 2,
  // e = -2, b = d = 0, c = 500 and f = 900, the lower-right mapping is (100, -50, 700, 800) and
  // the lower-left (0, -50, 500, 800).
  double** result = new_rows({{0.0, 0.0, c, f},
                              {w, -h, c + w * a + h * b, f + w * d + h * e},
                              {0.0, -h, c + h * b, f + h * e}});
  if (result == nullptr) return 0;
  *rows = result;
  copy_out(name, pathOut, pathOutSize);
  return 3;
}

extern "C" {

void GeoRef_write_world(GeoRef* handle, char* imagePath) {
  if (imagePath == nullptr) return;
  // The text's length plus its NUL is all that is known of the buffer, so it serves as the size:
  // "m.zzw" cannot replace "m.z", though the file is written.
  write_beside_image(handle, imagePath, static_cast<int>(std::strlen(imagePath)) + 1, true);
}

void GeoRef_write_gcp(GeoRef* handle, char* imagePath) {
  if (imagePath == nullptr) return;
  write_beside_image(handle, imagePath, static_cast<int>(std::strlen(imagePath)) + 1, false);
}

int GeoRef_write_world_n(GeoRef* handle, char* imagePath, int pathSize) {
  return write_beside_image(handle, imagePath, pathSize, true) ? 1 : 0;
}

int GeoRef_write_gcp_n(GeoRef* handle, char* imagePath, int pathSize) {
  return write_beside_image(handle, imagePath, pathSize, false) ? 1 : 0;
}

int GeoRef_load_gcp_mappings(double*** rows, const char* imagePath, int width, int height) {
  if (rows == nullptr) return 0;
  *rows = nullptr;
  if (imagePath == nullptr) return 0;
  const ImageName image = split_image_path(imagePath);
  int n = parseGCPFile(image.stem.c_str(), nullptr, rows);
  // The world file is tried only when no control-point mapping was read, and needs an extension
  // because its first letter selects the candidates.
  if (n == 0 && !image.extension.empty())
    n = parseWorldFile(image.stem.c_str(), nullptr, image.extension.c_str(), rows, width, height);
  if (n == 0) *rows = nullptr;
  return n;
}

int GeoRef_get_gcp_mapping(double*** rows, int i, double& a, double& b, double& c, double& d) {
  // There is no upper check on i, as the array does not carry its length; callers keep it below
  // the count they got from loading.
  if (rows == nullptr || *rows == nullptr || i < 0 || (*rows)[i] == nullptr) return 0;
  a = (*rows)[i][0];
  b = (*rows)[i][1];
  c = (*rows)[i][2];
  d = (*rows)[i][3];
  return 1;
}

int GeoRef_free_gcp_mappings(double*** rows, int n) {
  if (rows == nullptr || *rows == nullptr) return 1;
  // n must be the count returned by the load: a smaller one leaks rows, a larger one reads past
  // the array. The pointer is nulled afterwards, so a repeated call does nothing.
  for (int i = 0; i < n; ++i) delete[] (*rows)[i];
  delete[] *rows;
  *rows = nullptr;
  return 1;
}

}  // extern "C"
