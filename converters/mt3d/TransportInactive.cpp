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
#include "converters/modflow/WordArray.h"

namespace oxu {
namespace {

// One field of a fixed-column record (blank past the record's end).
std::string_view Field(const std::string& line, std::size_t at, std::size_t width) {
  return at < line.size() ? std::string_view(line).substr(at, width) : std::string_view();
}

// The items of an MT3D array control record: IREAD (I10), CNSTNT (F10) and FMTIN (A20) by their
// columns, or by words (the format glued to the constant or the word after it) where the columns
// hold no such items or the first ten hold more than one word ("0 10" is a constant of 10, not
// unit 10).
struct ArrayControl {
  int iread = 0;
  double constant = 0.0;
  std::string format;
};

bool ControlByColumns(const std::string& line, ArrayControl& control) {
  const std::string_view locator = Field(line, 0, 10);
  const std::size_t first = locator.find_first_not_of(" \t");
  if (first != std::string_view::npos && locator.find_first_of(" \t", first) != std::string_view::npos &&
      locator.find_first_not_of(" \t", locator.find_first_of(" \t", first)) != std::string_view::npos)
    return false;
  double code = 0.0, constant = 0.0;
  if (!ReadFortranField(Field(line, 0, 10), true, 0, 0, false, code) ||
      !ReadFortranField(Field(line, 10, 10), false, 0, 0, false, constant))
    return false;
  control.iread = ValueInt(code);
  control.constant = constant;
  control.format = std::string(Field(line, 20, 20));
  return true;
}

bool ControlByWords(const std::string& line, ArrayControl& control) {
  const std::vector<std::string> words = SplitRecordWords(line.c_str());
  if (words.empty() || read_integer_word(words[0].c_str(), control.iread) != IntegerWord::kWhole) return false;
  control.constant = 0.0;
  control.format.clear();
  if (words.size() > 1) {
    const std::size_t paren = words[1].find('(');
    if (!words[1].empty() && paren != 0 && !WordDouble(words[1].substr(0, paren), control.constant)) return false;
    const std::size_t at = line.find('(');
    if (at != std::string::npos) control.format = line.substr(at);
    else if (words.size() > 2) control.format = words[2];
  }
  return true;
}

bool ReadControl(const std::string& line, ArrayControl& control) {
  return ControlByColumns(line, control) || ControlByWords(line, control);
}

}  // namespace

bool TransportRecords::next(std::string& line) {
  bool cut = false;
  return ReadRecord(file_, line, &cut);
}

// Values of a list-directed read (ReadWordArray). Words that are no numbers are told only where
// the values are kept: passed over, they are no matter. MT3D stops at an array it cannot finish,
// so one that ends with the file, or holds a word no array holds, ends the package here.
bool TransportRecords::listed(double* values, long long count, double multiplier, const char* name,
                              std::string& why) {
  const WordArrayTeller teller{values != nullptr ? damage_ : nullptr, source_, name};
  const WordArrayRead read = ReadWordArray(file_, values, count, multiplier, teller.not_a_number());
  teller.tell(read, count, nullptr);
  if (read.end == WordsEnd::kEnd) why = std::string("it ends inside the array ") + name;
  if (read.end == WordsEnd::kLongWord)
    why = std::string("the array ") + name + " holds a word of more than " + std::to_string(kMaxWordLength) +
          " characters";
  return read.end == WordsEnd::kDone;
}

// Rows of `columns` values, each row one READ under `format` (list-directed where the format
// reads words).
bool TransportRecords::rows(const std::string& format, int nrows, int columns, double* values, double multiplier,
                            const char* name, std::string& why) {
  FortranFormat fields;
  std::string bad;
  switch (fields.parse(format, bad)) {
    case FortranFormat::Kind::kFields: break;
    case FortranFormat::Kind::kBinary:
      why = std::string("the array ") + name + " is binary (" + fields.text() + "), which is not read as text";
      return false;
    default: return listed(values, 1LL * nrows * columns, multiplier, name, why);
  }
  std::vector<double> row(static_cast<std::size_t>(columns));
  const FortranFormat::RecordSource source = [this](std::string& line, bool& cut) {
    return ReadRecord(file_, line, &cut);
  };
  for (int r = 0; r < nrows; ++r) {
    int done = 0;
    bool damaged = false;
    if (fields.read(source, row.data(), columns, multiplier, done, [&](const FortranFormat::BadField&) {
          damaged = true;
        }) == FortranFormat::Read::kEnd) {
      why = std::string("it ends inside the array ") + name;
      return false;
    }
    // A field that is no number fails a read of the values; passed over, it is no matter.
    if (damaged && values != nullptr) {
      why = std::string("the array ") + name + " holds a field that is no number under " + fields.text();
      return false;
    }
    if (values != nullptr) std::copy(row.begin(), row.end(), values + static_cast<std::size_t>(r) * columns);
  }
  return true;
}

bool TransportRecords::array(int nrows, int columns, const char* name, double* values, std::string& why,
                             bool* elsewhere) {
  if (elsewhere != nullptr) *elsewhere = false;
  std::string line;
  if (!next(line)) {
    why = std::string("it ends before the array ") + name;
    return false;
  }
  ArrayControl control;
  if (!ReadControl(line, control)) {
    why = std::string("the array control record of ") + name + " holds no reading code";
    return false;
  }
  const long long cells = 1LL * nrows * columns;
  // A multiplier of 0 leaves the values as they stand.
  const double multiplier = control.constant == 0.0 ? 1.0 : control.constant;
  // The file's own unit: the values follow as under 100.
  const int iread = control.iread == unit_ && unit_ > 0 ? 100 : control.iread;
  switch (iread) {
    case 0:
      if (values != nullptr) std::fill(values, values + cells, control.constant);
      return true;
    case 100: return this->rows(control.format, nrows, columns, values, multiplier, name, why);
    case 103: return listed(values, cells, multiplier, name, why);
    case 101:
    case 102: {
      if (!next(line)) break;
      double number = 0.0;
      const std::vector<std::string> words = SplitRecordWords(line.c_str());
      if (words.empty() || !WordDouble(words[0], number) || number < 0 || number > 1e6) {
        why = std::string("the array ") + name + " gives no count of its blocks or zones";
        return false;
      }
      const long long n = static_cast<long long>(number);
      std::vector<double> items(static_cast<std::size_t>(iread == 101 ? 5 * n : n));
      // Blocks: I1 I2 J1 J2 and a value each; zones: their values, then the zone of every cell.
      if (!listed(items.data(), static_cast<long long>(items.size()), 1.0, name, why)) return false;
      if (iread == 101) {
        for (long long b = 0; b < n && values != nullptr; ++b) {
          const double* block = items.data() + 5 * b;
          for (int r = std::max(1, ValueInt(block[0])); r <= std::min(nrows, ValueInt(block[1])); ++r)
            for (int c = std::max(1, ValueInt(block[2])); c <= std::min(columns, ValueInt(block[3])); ++c)
              values[static_cast<std::size_t>(r - 1) * columns + (c - 1)] = block[4] * multiplier;
        }
        return true;
      }
      std::vector<double> zones(static_cast<std::size_t>(cells));
      if (!this->rows(control.format, nrows, columns, zones.data(), 1.0, name, why)) return false;
      for (long long i = 0; i < cells && values != nullptr; ++i) {
        const int zone = ValueInt(zones[static_cast<std::size_t>(i)]);
        values[i] = zone >= 1 && zone <= n ? items[static_cast<std::size_t>(zone - 1)] * multiplier : 0.0;
      }
      return true;
    }
    default:
      // Values in a file of their own.
      if (elsewhere != nullptr) *elsewhere = true;
      return true;
  }
  why = std::string("it ends inside the array ") + name;
  return false;
}

bool TransportRecords::heading(int nlay, int nrow, int ncol, int& species, std::string& why) {
  std::string line;
  // Two heading lines, then NLAY NROW NCOL NPER NCOMP MCOMP (6I10, or words).
  if (!next(line) || !next(line) || !next(line)) {
    why = "it ends before its sizes";
    return false;
  }
  double sizes[5] = {};
  bool fixed = true;
  for (int i = 0; i < 5 && fixed; ++i)
    fixed = ReadFortranField(Field(line, static_cast<std::size_t>(i) * 10, 10), true, 0, 0, false, sizes[i]);
  if (!fixed || sizes[0] != nlay || sizes[1] != nrow || sizes[2] != ncol) {
    const std::vector<std::string> words = SplitRecordWords(line.c_str());
    bool listed = words.size() >= 3;
    for (std::size_t i = 0; i < 5 && listed; ++i) {
      int n = 0;
      listed = i >= words.size() || read_integer_word(words[i].c_str(), n) == IntegerWord::kWhole;
      sizes[i] = i < words.size() ? n : 0;
    }
    if (!listed && !fixed) {
      why = "its sizes are no numbers";
      return false;
    }
  }
  if (sizes[0] != nlay || sizes[1] != nrow || sizes[2] != ncol) {
    why = "its grid is not the model's";
    return false;
  }
  species = std::clamp(static_cast<int>(sizes[4]), 1, 1000);
  // Units, the transport options, the layer types (40I2).
  for (int i = 0; i < 2 + (nlay + 39) / 40; ++i)
    if (!next(line)) {
      why = "it ends before its arrays";
      return false;
    }
  return true;
}

bool ReadTransportInactive(FILE* file, int nlay, int nrow, int ncol, double& cinact, std::string& why, int unit) {
  TransportRecords records(file, unit);
  int species = 1;
  if (!records.heading(nlay, nrow, ncol, species, why)) return false;
  // DELR, DELC, HTOP, then DZ, PRSITY and ICBUND of every layer and SCONC of every layer of every
  // species.
  if (!records.array(1, ncol, "DELR", nullptr, why) || !records.array(1, nrow, "DELC", nullptr, why) ||
      !records.array(nrow, ncol, "HTOP", nullptr, why))
    return false;
  for (const char* name : {"DZ", "PRSITY", "ICBUND"})
    for (int k = 0; k < nlay; ++k)
      if (!records.array(nrow, ncol, name, nullptr, why)) return false;
  for (int s = 0; s < species; ++s)
    for (int k = 0; k < nlay; ++k)
      if (!records.array(nrow, ncol, "SCONC", nullptr, why)) return false;
  // CINACT THKMIN (2F10).
  std::string line;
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

// The package (word 2) on the first line of type `type` of name file `nam`, or ""; `unit` (when
// given) gets the unit on that line (-1: none).
std::string NameFileEntry(const SkFile& nam, const char* type, int* unit = nullptr) {
  if (unit != nullptr) *unit = -1;
  FILE* f = OpenModelFile(nam, false);
  if (f == nullptr) return std::string();
  std::string line, entry;
  for (int i = 0; i < 1000 && entry.empty() && ReadRecord(f, line); ++i) {
    const std::vector<std::string> words = SplitRecordWords(line.c_str());
    if (words.size() >= 3 && strcasecmp(words[0].c_str(), type) == 0) {
      entry = words[2];
      int n = 0;
      if (unit != nullptr && read_integer_word(words[1].c_str(), n) == IntegerWord::kWhole) *unit = n;
    }
  }
  std::fclose(f);
  return entry;
}

}  // namespace

SkFile FindTransportPackage(const String& folder, const String& title, int* unit, const SkFile& name_file,
                            const std::string& link_file) {
  if (unit != nullptr) *unit = -1;
  // The model's own name file, when it lists the transport package.
  if (name_file.GetFilePath().GetLength() > 0 && name_file.FileExists()) {
    const std::string btn = NameFileEntry(name_file, "BTN", unit);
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
  std::vector<int> units;         // and the units they open them on
  for (const std::string& name : names) {
    const SkFile nam = ResolveModelPath(folder, name.c_str());
    int listed_unit = -1;
    const std::string btn = NameFileEntry(nam, "BTN", &listed_unit);
    if (btn.empty()) continue;
    const SkFile package = ResolveModelPath(DiskFolder(nam), btn.c_str());
    const std::string ftl = NameFileEntry(nam, "FTL");
    if (!link_file.empty() && !ftl.empty() &&
        strcasecmp(ResolveModelPath(DiskFolder(nam), ftl.c_str()).DiskPath(), link_file.c_str()) == 0) {
      if (unit != nullptr) *unit = listed_unit;
      return package;
    }
    transport.push_back(package);
    units.push_back(listed_unit);
  }
  if (transport.size() == 1) {
    if (unit != nullptr) *unit = units.front();
    return transport.front();
  }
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
  int unit = -1;
  const SkFile btn = FindTransportPackage(folder, title, &unit, name_file, link_file);
  if (!btn.FileExists()) return markers;
  std::string why;
  FILE* f = OpenModelFile(btn, false, &why);
  if (f != nullptr) {
    markers.known = ReadTransportInactive(f, nlay, nrow, ncol, markers.cinact, why, unit);
    std::fclose(f);
  }
  if (!markers.known)
    unread = "[" + std::string(btn.DiskPath()) + "] gives no CINACT (" + (why.empty() ? "it cannot be opened" : why) +
             "); only concentrations beyond 1e29 are taken for cells without transport";
  return markers;
}

}  // namespace oxu
