/*
 * Writes a complete MODFLOW model to disk, with results computed from simple formulas so that a
 * reader's output can be checked against them. WriteModflowModel writes the text files first,
 * using Array for each grid array, and then the binary heads and budget, whose headers take their
 * times from ModflowStepTimes. Cells are numbered by layer, then row, then column throughout, and
 * steps count from 1 in the value functions. The two project writers only list file names and do
 * not check that the files exist.
 */
#include "tools/project/ModflowModelFixture.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include "tools/hdf5/h5_fixture.h"

namespace oxu::fixtures {
namespace {

// Lets File close its handle at the end of the block that opened it, so the head file is closed
// before the budget file is opened.
struct Closer {
  void operator()(FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};
using File = std::unique_ptr<FILE, Closer>;

void PutInt(FILE* f, int32_t v) { std::fwrite(&v, 4, 1, f); }
void PutFloat(FILE* f, float v) { std::fwrite(&v, 4, 1, f); }
// Labels are exactly 16 characters, blank-padded and without a terminator: "STORAGE" is followed
// by nine blanks, and longer text is cut.
void PutLabel(FILE* f, const char* text) {
  char label[16];
  std::memset(label, ' ', sizeof label);
  std::memcpy(label, text, std::min<std::size_t>(std::strlen(text), sizeof label));
  std::fwrite(label, 1, sizeof label, f);
}

// With no statuses every cell is active (1), but a list that is too short gives 0 to the cells
// past its end: two entries for three cells leave the third 0.
int Status(const ModflowModel& m, long long n) {
  return m.status.empty() ? 1 : (n < static_cast<long long>(m.status.size()) ? m.status[static_cast<std::size_t>(n)] : 0);
}

// One array of a text file: its control line and, for INTERNAL, one line per row. `value` gives
// cell (r, c); HDF5 arrays are stored as data set `set` of the array file.
template <class Value>
std::string Array(const ModflowModel& m, bool integers, const std::string& set, h5fix::File* h5, Value value) {
  std::string text;
  char number[64];
  auto put = [&](double v) {
    if (integers)
      std::snprintf(number, sizeof number, "%d", static_cast<int>(v));
    else
      std::snprintf(number, sizeof number, "%.6g", v);
    text += number;
  };
  // One value stands for the whole array, so cell (0, 0) speaks for every cell and differences
  // between cells are not written.
  if (m.arrays == ModflowArrays::kConstant) {
    text += "CONSTANT ";
    put(value(0, 0));
    return text + "\n";
  }
  // The values go to the array file row by row, and the text gets only a line pointing to them.
  // The file name in that line must match the one WriteModflowModel opens. Without an open file
  // the array falls back to INTERNAL lines.
  if (m.arrays == ModflowArrays::kHdf5 && h5 != nullptr) {
    std::vector<double> values;
    for (int r = 0; r < m.nrow; ++r)
      for (int c = 0; c < m.ncol; ++c) values.push_back(value(r, c));
    if (integers) {
      h5->ints("Arrays/" + set, std::vector<int>(values.begin(), values.end()));
    } else {
      h5->doubles("Arrays/" + set, values);
    }
    return "HDF5 1.0 0 " + m.title + "_arrays.h5 Arrays/" + set + "\n";
  }
  text += integers ? "INTERNAL 1 (FREE) -1\n" : "INTERNAL 1.0 (FREE) -1\n";
  for (int r = 0; r < m.nrow; ++r) {
    for (int c = 0; c < m.ncol; ++c) {
      if (c > 0) text += ' ';
      put(value(r, c));
    }
    text += '\n';
  }
  return text;
}

}  // namespace

double ModflowSurface(int k) { return 100.0 - 10.0 * k; }
// The cell part repeats every 1000 cells, so heads stay within 249.75 of 50 + s however large the
// grid: cell 1001 at step 1 has 50 + 1 + 0.25 = 51.25.
double ModflowHead(int s, long long n) { return 50.0 + s + 0.25 * static_cast<double>(n % 1000); }
double ModflowFlow(int s, int face, long long n) {
  if (face == 3) return n % 2 == 1 ? s : 0.0;
  return static_cast<double>(s) * (face + 1);
}

std::vector<float> ModflowStepTimes(const ModflowModel& m) {
  std::vector<float> times;
  double elapsed = 0.0;
  for (const auto& [length, steps] : m.periods)
    for (int i = 0; i < steps; ++i) {
      elapsed += length / steps;
      times.push_back(static_cast<float>(elapsed));
    }
  return times;
}

bool WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  return static_cast<bool>(out);
}

// The folder must already exist, since opening a file does not create it. After a failure `ok`
// stays false and the text files that follow are skipped; files already written remain, even
// though the result is "".
std::string WriteModflowModel(const ModflowModel& m) {
  const std::string base = m.folder + "/" + m.title;
  bool ok = WriteFileBytes(base + ".mfs", "MFS\nNAME 1 " + m.title + ".mfn\n" + m.superfile_lines);
  ok = ok && WriteFileBytes(base + ".mfn", "DIS 29 " + m.title + ".dis\nBAS6 1 " + m.title + ".ba6\nDATA(BINARY) 30 " +
                                               m.title + ".hed\nDATA(BINARY) 40 " + m.title + ".ccf\n");
  std::unique_ptr<h5fix::File> h5;
  // Opened before the .dis text is built and closed after the .ba6 text, because both add data
  // sets to it.
  if (m.arrays == ModflowArrays::kHdf5) h5 = std::make_unique<h5fix::File>(base + "_arrays.h5");

  std::string dis = "# MODFLOW DIS\n" + std::to_string(m.nlay) + " " + std::to_string(m.nrow) + " " +
                    std::to_string(m.ncol) + " " + std::to_string(m.periods.size()) + " 4 2\n0\nINTERNAL 1.0 (FREE) -1\n";
  char number[64];
  for (int c = 0; c < m.ncol; ++c) {
    std::snprintf(number, sizeof number, "%s%g", c > 0 ? " " : "", m.col_width);
    dis += number;
  }
  dis += "\nINTERNAL 1.0 (FREE) -1\n";
  for (int r = 0; r < m.nrow; ++r) {
    std::snprintf(number, sizeof number, "%s%g", r > 0 ? " " : "", m.row_width);
    dis += number;
  }
  dis += "\n";
  // There is one surface more than there are layers, the top and then each layer's bottom: two
  // layers give 100, 90 and 80.
  for (int k = 0; k <= m.nlay; ++k)
    dis += Array(m, false, "surface" + std::to_string(k), h5.get(), [&](int, int) { return ModflowSurface(k); });
  for (const auto& [length, steps] : m.periods) {
    std::snprintf(number, sizeof number, "%g %d 1.0 TR\n", length, steps);
    dis += number;
  }
  ok = ok && WriteFileBytes(base + ".dis", dis);

  std::string bas = "# MODFLOW BAS6\nFREE\n";
  const long long plane = static_cast<long long>(m.nrow) * m.ncol;
  for (int l = 0; l < m.nlay; ++l)
    bas += Array(m, true, "status" + std::to_string(l), h5.get(),
                 [&](int r, int c) { return static_cast<double>(Status(m, l * plane + r * m.ncol + c)); });
  bas += m.hnoflo + "\n";
  ok = ok && WriteFileBytes(base + ".ba6", bas);
  if (h5) {
    ok = ok && h5->ok();
    h5->close();
  }

  const std::vector<float> times = ModflowStepTimes(m);
  // The stress period and the time step in it (both from 1) of every step, as MODFLOW names them.
  std::vector<std::pair<int32_t, int32_t>> numbers;
  // Runs over periods and steps in the same order as ModflowStepTimes, so one index serves both
  // lists. Periods of 2 and 1 steps give (1, 1), (1, 2) and (2, 1).
  for (std::size_t p = 0; p < m.periods.size(); ++p)
    for (int k = 1; k <= m.periods[p].second; ++k) numbers.emplace_back(static_cast<int32_t>(p + 1), k);
  std::vector<float> values;
  // A header's time (step s from 0), as the model asks it written.
  const auto time = [&m](std::size_t s, int face, const char* field, float written) {
    return m.header_time ? static_cast<float>(m.header_time(static_cast<int>(s + 1), face, field, written)) : written;
  };
  if (m.heads) {
    File f(std::fopen((base + ".hed").c_str(), "wb"));
    ok = ok && f != nullptr;
    values.resize(static_cast<std::size_t>(plane));
    // Calling an empty std::function throws, so the default formula is put in its place once,
    // before the loops.
    const auto head = m.head ? m.head : [](int s, long long n) { return ModflowHead(s, n); };
    for (std::size_t s = 0; f && s < times.size(); ++s)
      for (int l = 0; l < m.nlay; ++l) {
        // The header names the step before the period, the reverse of the order in `numbers`. Each
        // layer of each step has its own header and record.
        PutInt(f.get(), numbers[s].second);
        PutInt(f.get(), numbers[s].first);
        PutFloat(f.get(), time(s, -1, "PERTIM", times[s]));
        PutFloat(f.get(), time(s, -1, "TOTIM", times[s]));
        PutLabel(f.get(), "            HEAD");
        PutInt(f.get(), m.ncol);
        PutInt(f.get(), m.nrow);
        PutInt(f.get(), l + 1);
        for (long long i = 0; i < plane; ++i)
          values[static_cast<std::size_t>(i)] = static_cast<float>(head(static_cast<int>(s + 1), l * plane + i));
        std::fwrite(values.data(), 4, values.size(), f.get());
      }
    ok = ok && f && std::ferror(f.get()) == 0;
  }
  if (m.budget) {
    File f(std::fopen((base + ".ccf").c_str(), "wb"));
    ok = ok && f != nullptr;
    const long long cells = plane * m.nlay;
    // A budget record spans all layers, so the buffer grows from one layer to the whole grid.
    values.resize(static_cast<std::size_t>(cells));
    const char* labels[4] = {"FLOW RIGHT FACE", "FLOW FRONT FACE", "FLOW LOWER FACE", "STORAGE"};
    for (std::size_t s = 0; f && s < times.size(); ++s)
      for (int face = 0; face < 4; ++face) {
        if (!m.all_faces && face != 0) continue;
        PutInt(f.get(), numbers[s].second);
        PutInt(f.get(), numbers[s].first);
        PutLabel(f.get(), labels[face]);
        PutInt(f.get(), m.ncol);
        PutInt(f.get(), m.nrow);
        // The negative layer count marks a compact budget record: it tells the reader that a
        // method code and the three times come before the values. Method 1 means a full array, one
        // value for every cell.
        PutInt(f.get(), -m.nlay);
        PutInt(f.get(), 1);
        PutFloat(f.get(), time(s, face, "DELT", 1.0f));
        PutFloat(f.get(), time(s, face, "PERTIM", times[s]));
        PutFloat(f.get(), time(s, face, "TOTIM", times[s]));
        for (long long n = 0; n < cells; ++n)
          values[static_cast<std::size_t>(n)] =
              static_cast<float>(m.flow ? m.flow(static_cast<int>(s + 1), face, n)
                                        : ModflowFlow(static_cast<int>(s + 1), face, n));
        std::fwrite(values.data(), 4, values.size(), f.get());
      }
    ok = ok && f && std::ferror(f.get()) == 0;
  }
  return ok ? base + ".mfs" : std::string();
}

bool WriteModflowTextProject(const std::string& path, const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& n : names) {
    // For a name without a dot the search yields npos, and adding 1 wraps to 0, so the whole name
    // is compared. The match is case-sensitive: "a.mts" gets MT3DSOL, "a.MTS" gets MODFLOW.
    const std::string extension = n.substr(n.find_last_of('.') + 1);
    text += (extension == "mts" ? "MT3DSOL " : extension == "ptk" ? "PTK " : "MODFLOW ") + n + "\n";
  }
  return WriteFileBytes(path, text);
}

// The names are stored as given, without the keyword by extension that the text project puts
// before them.
bool WriteModflowHdf5Project(const std::string& path, const std::vector<std::string>& names) {
  h5fix::File f(path);
  f.strings("Solutions/Solution Type", {"MODFSOL"});
  f.strings("Model Files/Model Files", names, 256);
  return f.ok();
}

}  // namespace oxu::fixtures
