// The concentration MT3D writes into cells that take no part in transport (inactive, or dry in
// the flow model): CINACT of its basic transport package. The package is found through the MT3D
// name file beside the model (its BTN line), or by the model's title; its arrays are passed over
// as MT3D reads them, to the record that holds CINACT.
#include "converters/mt3d/TransportInactive.h"

#include <dirent.h>
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "converters/modflow/FortranFormat.h"
#include "converters/ModelPath.h"
#include "converters/modflow/RecordWords.h"

namespace oxu {
namespace {

// Records of the package, one at a time.
class Records {
 public:
  explicit Records(FILE* file) : file_(file) {}
  bool next(std::string& line) { return ReadRecord(file_, line); }
  FILE* file() const { return file_; }

 private:
  FILE* file_;
};

// One field of a fixed-column record (blank past the record's end).
std::string_view Field(const std::string& line, std::size_t at, std::size_t width) {
  return at < line.size() ? std::string_view(line).substr(at, width) : std::string_view();
}

// Passes over `count` values of a list-directed read: words apart by blanks or commas, "r*v"
// standing for r values, "/" ending the read; the rest of its last record is passed over.
bool PassListed(Records& records, long long count, std::string& why) {
  std::string line;
  while (count > 0) {
    if (!records.next(line)) {
      why = "it ends inside an array";
      return false;
    }
    for (const std::string& word : SplitRecordWords(line.c_str())) {
      if (word[0] == '/') return true;
      const std::size_t star = word.find('*');
      long long copies = 1;
      if (star != std::string::npos) {
        char* stop = nullptr;
        copies = std::strtoll(word.c_str(), &stop, 10);
        if (stop != word.c_str() + star || copies < 1) {
          why = "its value '" + word + "' is no repeat count";
          return false;
        }
      }
      count -= copies;
      if (count <= 0) break;
    }
  }
  return true;
}

// Passes over one array of `rows` x `columns` values as MT3D reads it: its control record
// (IREAD I10, CNSTNT F10, FMTIN A20, IPRN I10), then the values that stand in this file: none for
// a constant (0) or another unit, each row by FMTIN (100), blocks (101), zones and their row
// indicators (102), or all values in free format (103).
bool PassArray(Records& records, int rows, int columns, const char* name, std::string& why) {
  std::string control;
  if (!records.next(control)) {
    why = std::string("it ends before the array ") + name;
    return false;
  }
  double code = 0.0;
  if (!ReadFortranField(Field(control, 0, 10), true, 0, 0, false, code)) {
    why = std::string("the array control record of ") + name + " holds no reading code";
    return false;
  }
  const int iread = static_cast<int>(code);
  const std::string format(Field(control, 20, 20));
  auto rows_by_format = [&](int count) {
    FortranFormat fields;
    std::string bad;
    if (fields.parse(format, bad) != FortranFormat::Kind::kFields)
      return PassListed(records, 1LL * count * columns, why);
    std::vector<double> row(static_cast<std::size_t>(columns));
    for (int r = 0; r < count; ++r) {
      int done = 0;
      if (fields.read(records.file(), row.data(), columns, 1.0, done, nullptr) == FortranFormat::Read::kEnd) {
        why = std::string("it ends inside the array ") + name;
        return false;
      }
    }
    return true;
  };
  std::string line;
  switch (iread) {
    case 100: return rows_by_format(rows);
    case 103: return PassListed(records, 1LL * rows * columns, why);
    case 101:
    case 102: {
      if (!records.next(line)) break;
      double number = 0.0;
      const std::vector<std::string> words = SplitRecordWords(line.c_str());
      if (words.empty() || !WordDouble(words[0], number) || number < 0 || number > 1e6) {
        why = std::string("the array ") + name + " gives no count of its blocks or zones";
        return false;
      }
      const long long n = static_cast<long long>(number);
      // Blocks: I1 I2 J1 J2 and a value each; zones: their values, then the zone of every cell.
      if (iread == 101) return PassListed(records, 5 * n, why);
      return PassListed(records, n, why) && rows_by_format(rows);
    }
    default: return true;  // a constant, or values in a file of their own
  }
  why = std::string("it ends inside the array ") + name;
  return false;
}

}  // namespace

bool ReadTransportInactive(FILE* file, int nlay, int nrow, int ncol, double& cinact, std::string& why) {
  Records records(file);
  std::string line;
  // Two heading lines, then NLAY NROW NCOL NPER NCOMP MCOMP (6I10).
  if (!records.next(line) || !records.next(line) || !records.next(line)) {
    why = "it ends before its sizes";
    return false;
  }
  double sizes[5] = {};
  for (int i = 0; i < 5; ++i)
    if (!ReadFortranField(Field(line, static_cast<std::size_t>(i) * 10, 10), true, 0, 0, false, sizes[i])) {
      why = "its sizes are no numbers";
      return false;
    }
  if (sizes[0] != nlay || sizes[1] != nrow || sizes[2] != ncol) {
    why = "its grid is not the model's";
    return false;
  }
  const int species = std::clamp(static_cast<int>(sizes[4]), 1, 1000);
  // Units, the transport options, the layer types (40I2).
  for (int i = 0; i < 2 + (nlay + 39) / 40; ++i)
    if (!records.next(line)) {
      why = "it ends before its arrays";
      return false;
    }
  // DELR, DELC, HTOP, then DZ, PRSITY and ICBUND of every layer and SCONC of every layer of every
  // species.
  if (!PassArray(records, 1, ncol, "DELR", why) || !PassArray(records, 1, nrow, "DELC", why) ||
      !PassArray(records, nrow, ncol, "HTOP", why))
    return false;
  for (const char* name : {"DZ", "PRSITY", "ICBUND"})
    for (int k = 0; k < nlay; ++k)
      if (!PassArray(records, nrow, ncol, name, why)) return false;
  for (int s = 0; s < species; ++s)
    for (int k = 0; k < nlay; ++k)
      if (!PassArray(records, nrow, ncol, "SCONC", why)) return false;
  // CINACT THKMIN (2F10).
  if (!records.next(line)) {
    why = "it ends before CINACT";
    return false;
  }
  if (!ReadFortranField(Field(line, 0, 10), false, 0, 0, false, cinact)) {
    why = "its CINACT is no number";
    return false;
  }
  return true;
}

namespace {

// The package (word 2) on the first line of type `type` of name file `nam`, or "".
std::string NameFileEntry(const SkFile& nam, const char* type) {
  FILE* f = OpenModelFile(nam, false);
  if (f == nullptr) return std::string();
  Records records(f);
  std::string line, entry;
  for (int i = 0; i < 1000 && entry.empty() && records.next(line); ++i) {
    const std::vector<std::string> words = SplitRecordWords(line.c_str());
    if (words.size() >= 3 && strcasecmp(words[0].c_str(), type) == 0) entry = words[2];
  }
  std::fclose(f);
  return entry;
}

}  // namespace

SkFile FindTransportPackage(const String& folder, const String& title, const SkFile& name_file,
                            const std::string& link_file) {
  // The model's own name file, when it lists the transport package.
  if (name_file.GetFilePath().GetLength() > 0 && name_file.FileExists()) {
    const std::string btn = NameFileEntry(name_file, "BTN");
    if (!btn.empty()) return ResolveModelPath(DiskFolder(name_file), btn.c_str());
  }
  // Else an MT3D name file beside the model: the one that reads the model's link file, or the only
  // one there; among several that do not tell, none (a folder may hold several models).
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* e = ::readdir(dir)) {
      const std::size_t n = std::strlen(e->d_name);
      if (n > 4 && strcasecmp(e->d_name + n - 4, ".nam") == 0 && names.size() < 256) names.emplace_back(e->d_name);
    }
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end());
  std::vector<SkFile> transport;  // the MT3D name files' packages
  for (const std::string& name : names) {
    const SkFile nam = ResolveModelPath(folder, name.c_str());
    const std::string btn = NameFileEntry(nam, "BTN");
    if (btn.empty()) continue;
    const SkFile package = ResolveModelPath(DiskFolder(nam), btn.c_str());
    const std::string ftl = NameFileEntry(nam, "FTL");
    if (!link_file.empty() && !ftl.empty() &&
        strcasecmp(ResolveModelPath(DiskFolder(nam), ftl.c_str()).DiskPath(), link_file.c_str()) == 0)
      return package;
    transport.push_back(package);
  }
  if (transport.size() == 1) return transport.front();
  // Else the package named after the model.
  String name;
  name.Format("%s.btn", title.c_str());
  return ResolveModelPath(folder, name.c_str());
}

bool TransportMarkers::operator()(double v) const {
  return std::fabs(v) > 1e29 || (known && cinact != 0.0 && static_cast<float>(v) == static_cast<float>(cinact));
}

std::string TransportMarkers::text() const {
  char value[64] = "";
  if (known && cinact != 0.0) std::snprintf(value, sizeof value, "CINACT %g, ", cinact);
  return std::string(value) + "a marker beyond 1e29 or a cell marked inactive";
}

TransportMarkers TransportMarkersOf(const String& folder, const String& title, int nlay, int nrow, int ncol,
                                    std::string& unread, const SkFile& name_file, const std::string& link_file) {
  TransportMarkers markers;
  unread.clear();
  const SkFile btn = FindTransportPackage(folder, title, name_file, link_file);
  if (!btn.FileExists()) return markers;
  std::string why;
  FILE* f = OpenModelFile(btn, false, &why);
  if (f != nullptr) {
    markers.known = ReadTransportInactive(f, nlay, nrow, ncol, markers.cinact, why);
    std::fclose(f);
  }
  if (!markers.known)
    unread = "[" + std::string(btn.DiskPath()) + "] gives no CINACT (" + (why.empty() ? "it cannot be opened" : why) +
             "); only concentrations beyond 1e29 are taken for cells without transport";
  return markers;
}

}  // namespace oxu
