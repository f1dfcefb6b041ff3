#include "converters/gms/GmsGridFiles.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "converters/gms/Hdf5.h"
#include "converters/modflow/FortranFormat.h"
#include "converters/InputDamage.h"
#include "converters/ModelPath.h"
#include "converters/modflow/LayerSurfaces.h"
#include "converters/modflow/ModflowLimits.h"
#include "converters/ModelText.h"
#include "converters/modflow/RecordWords.h"
#include "converters/modflow/WordArray.h"
#include "converters/ShownText.h"
#include "foundation/Sk4X4Matrix.h"
#include "foundation/SkFileReader.h"

namespace oxu::gms {
namespace {

int NextLine(SkFileReader& reader) { return oxu::read_model_line(reader); }

// The message for an array record that is no INTERNAL, CONSTANT or HDF5 record (`got` < 0: the
// file ended before it).
std::string UnknownRecord(int got, SkFileReader& reader, const std::string& what, const std::string& file,
                          const char* outcome) {
  if (got < 0) return "[" + file + "] ends before the array of " + what + "; " + outcome;
  return "array record '" + oxu::shown_word(reader.GetWord(0).c_str()) + "' of " + what + " at line " +
         std::to_string(reader.CurrentLineNumber()) + " of [" + file + "] is no INTERNAL, CONSTANT or HDF5 record; " +
         outcome;
}

// The array of an "HDF5" control line: at most `plane` values of the data set named by words 3
// and 4. A file or data set that cannot be read is reported, gives no values and false.
bool ReadHdf5Layer(SkFileReader& reader, const String& folder, const GridRules& rules, std::size_t plane,
                   std::vector<double>* reals, std::vector<int>* ints) {
  const SkFile file = ResolveModelPath(folder, reader.GetWord(3).c_str());
  const std::string path = reader.GetWord(4).c_str();
  std::string why;
  h5::Handle h5file;
  const h5::ArrayLimits limits{-1, plane};
  bool ok = false;
  if (reader.GetWord(3).GetLength() == 0 || path.empty()) {
    why = "the line names no file and data set";
  } else if (h5::OpenFile(file.DiskPath(), h5file, why)) {
    ok = reals != nullptr ? h5::ReadDoubles(h5file.get(), path, *reals, limits, why)
                          : h5::ReadInts(h5file.get(), path, *ints, limits, why);
  }
  if (!ok) {
    if (reals != nullptr) reals->clear();
    if (ints != nullptr) ints->clear();
    rules.report->error("%s : Write_File - Error reading HDF5 array [%s] of [%s]: %s\n", rules.texts.kind,
                        path.c_str(), file.DiskPath(), why.c_str());
  }
  return ok;
}

// Word i of the reader's line as a whole-number item (read_integer_word); false when the line has
// no word i. A word that is no whole number ("2.5", "10abc", "0x10", "1e-400") is told and read
// as its truncated number; one past int sets `beyond` (the caller refuses it as spelled).
bool ReadWhole(SkFileReader& reader, int i, int& value, InputDamage& damage, bool& beyond) {
  const String word = reader.GetWord(i);
  if (word.GetLength() == 0) return false;
  const IntegerWord read = read_integer_word(word.c_str(), value);
  beyond = beyond || read == IntegerWord::kBeyond;
  if (read != IntegerWord::kWhole && read != IntegerWord::kBeyond)
    damage.not_a_number(word.c_str(), reader.CurrentLineNumber(), value);
  return true;
}

// How the values of an INTERNAL array stand: by words (a blank format, "(FREE)", "*"), or by
// the fields of the format of its control line (the reader's current line). A binary array, or
// a format of no numbers (read by words), is told.
enum class ArrayForm { kWords, kFields, kBinary };
ArrayForm FormOf(SkFileReader& reader, FortranFormat& format, const std::string& what, const std::string& file,
                 InputDamage& damage) {
  const std::string line = reader.CurrentLine().c_str();
  const std::size_t paren = line.find('(');
  std::string why;
  switch (format.parse(paren == std::string::npos ? std::string_view() : std::string_view(line).substr(paren), why)) {
    case FortranFormat::Kind::kFields: return ArrayForm::kFields;
    case FortranFormat::Kind::kBinary:
      damage.add("binary array", "the array of " + what + " at line " + std::to_string(reader.CurrentLineNumber()) +
                                     " of [" + file + "] is binary (" + oxu::shown_word(format.text()) +
                                     "), which is not read as text; its values are read as 0");
      return ArrayForm::kBinary;
    case FortranFormat::Kind::kBad:
      damage.add("format", "the format '" + oxu::shown_word(format.text()) + "' of " + what + " at line " +
                               std::to_string(reader.CurrentLineNumber()) + " of [" + file +
                               "] is no format of numbers (" + why + "); the values read as words");
      return ArrayForm::kWords;
    case FortranFormat::Kind::kWords: break;
  }
  return ArrayForm::kWords;
}

// The reader's next lines as they stand (not trimmed), their ends left out.
FortranFormat::RecordSource LinesOf(SkFileReader& reader) {
  return [&reader](std::string& line, bool&) {
    if (reader.ReadLine(oxu::model_text_delimiters(), false, false, false) < 0) return false;
    line = reader.CurrentLine().c_str();
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    return true;
  };
}

// Reads `columns` values of one row of an INTERNAL array under `format` (one READ) from the
// reader's next lines, as they stand (not trimmed). A field that is no number reads 0 and is
// told; false when the file ends first.
bool ReadRowFields(SkFileReader& reader, const FortranFormat& format, int columns, double* out,
                   const std::string& what, const std::string& file, InputDamage& damage) {
  const FortranFormat::RecordSource source = LinesOf(reader);
  int done = 0;
  const FortranFormat::Read read =
      format.read(source, out, columns, 1.0, done, [&](const FortranFormat::BadField& f) {
        damage.add("not a number", "field '" + oxu::shown_word(f.field) + "' of " + what + " at line " +
                                       std::to_string(reader.CurrentLineNumber()) + ", column " +
                                       std::to_string(f.column) + " of [" + file + "] is no number under " +
                                       oxu::shown_word(format.text()) + "; read as 0");
      });
  return read != FortranFormat::Read::kEnd;
}

// Reads `columns` values of row `row` (from 0) of an INTERNAL array by words (ReadWordArray)
// from the reader's next lines. GMS writes each row on a line of its own and the model's run
// reads it as one READ, which passes over the rest of the row's last line. A word that is not
// all number is told with its line and read as its leading number; one that spells no finite
// number reads 0 and is told. Values not read are 0. False when the file ends first or holds a
// word no array holds; the number and text of the last line read go to `last_number` and
// `last_line` (when given).
bool ReadRowWords(SkFileReader& reader, int columns, int row, double* out, const std::string& what,
                  const std::string& file, InputDamage& damage, int* last_number = nullptr,
                  std::string* last_line = nullptr) {
  std::fill(out, out + columns, 0.0);
  const FortranFormat::RecordSource lines = LinesOf(reader);
  const FortranFormat::RecordSource source = [&](std::string& line, bool& cut) {
    if (!lines(line, cut)) return false;
    if (last_number != nullptr) *last_number = reader.CurrentLineNumber();
    if (last_line != nullptr) *last_line = line;
    return true;
  };
  const WordArrayRead read = ReadWordArray(source, out, columns, 1.0,
                                           [&](std::string_view word, long long, double read_as) {
                                             damage.not_a_number(word, reader.CurrentLineNumber(), read_as);
                                           });
  if (read.nonfinite.any())
    damage.add("no number", read.nonfinite.message("row " + std::to_string(row + 1) + " of " + what + " in [" +
                                                   file + "]"));
  return read.end == WordsEnd::kDone;
}

}  // namespace

DisStage ReadDis(const SkFile& dis, const GridRules& rules, DisGrid& g) {
  const Reporter& report = *rules.report;
  const GridTexts& t = rules.texts;
  g.reached = DisStage::kNotOpened;
  g.hdf5_failed = false;
  SkFileReader reader;
  if (!oxu::OpenModelReader(reader, dis.DiskPath())) {
    if (t.dis_open_failed != nullptr) report.error("%s", UnusableText(t.dis_open_failed, dis).c_str());
    return g.reached;
  }
  g.reached = DisStage::kOpened;
  // Words where numbers stand read as their number prefix and are told.
  InputDamage damage(dis.DiskPath(), report);
  auto fail = [&](const char* message, const char* text) {
    damage.tell();
    report.error(message, text);
    reader.Close();
    return g.reached;
  };

  // Heading: NLAY NROW NCOL NPER.
  int words = NextLine(reader);
  while (words >= 0 && reader.GetWord(0) == "#") words = NextLine(reader);
  // A size past what an int holds is refused as the file spells it.
  int dims[4] = {};
  bool beyond = false;
  for (int i = 0; i < 4; ++i)
    if (!ReadWhole(reader, i, dims[i], damage, beyond)) return fail(t.heading_error, reader.CurrentLine().c_str());
  if (beyond || !GridSizeAcceptable(dims[0], dims[1], dims[2]) || dims[3] < 0 || dims[3] > kMaxStepEntries) {
    // A size that is no number was told as such: the refusal follows from it.
    if (damage.any()) {
      damage.tell();
      reader.Close();
      return g.reached;
    }
    std::string words[4];
    for (int i = 0; i < 4; ++i) words[i] = oxu::shown_word(reader.GetWord(i).c_str());
    report.error("%s : Write_File - Grid of %s layers, %s rows, %s columns and %s stress periods cannot be "
                 "converted.\n",
                 t.kind, words[0].c_str(), words[1].c_str(), words[2].c_str(), words[3].c_str());
    reader.Close();
    return g.reached;
  }
  g.nlay = dims[0];
  g.nrow = dims[1];
  g.ncol = dims[2];
  g.nper = dims[3];
  g.reached = DisStage::kHeading;
  if (rules.after_heading) rules.after_heading(g.nlay, g.nrow, g.ncol);

  // The confining-bed flags (LAYCBD), one per layer: a layer flagged above the bottom one has a
  // bed below it, whose bottom array follows the layer's own. MODFLOW takes the bottom layer's
  // flag as 0.
  NextLine(reader);
  std::vector<char> bed_below(static_cast<std::size_t>(g.nlay), 0);
  g.bed_layers.clear();
  g.bottom_bed_flag = false;
  for (int l = 0; l < g.nlay && l < reader.WordsFound(); ++l) {
    int flag = 0;
    read_number(reader, l, flag, damage);
    if (flag == 0) continue;
    if (l + 1 == g.nlay) {
      g.bottom_bed_flag = true;
    } else {
      bed_below[static_cast<std::size_t>(l)] = 1;
      g.bed_layers.push_back(l + 1);
    }
  }
  // Column widths: the third line, all on it.
  for (int i = 0; i < 2; ++i) NextLine(reader);
  std::vector<double> widths(static_cast<std::size_t>(g.ncol));
  for (int c = 0; c < g.ncol; ++c)
    if (!read_number(reader, c, widths[c], damage)) return fail(t.column_error, reader.CurrentLine().c_str());
  g.col_edges.assign(static_cast<std::size_t>(g.ncol) + 1, 0.0);
  for (int c = 0; c < g.ncol; ++c) g.col_edges[c + 1] = g.col_edges[c] + widths[c];
  g.reached = DisStage::kColumns;

  // Row widths: the second line after that.
  for (int i = 0; i < 2; ++i) NextLine(reader);
  widths.assign(static_cast<std::size_t>(g.nrow), 0.0);
  for (int r = 0; r < g.nrow; ++r)
    if (!read_number(reader, r, widths[r], damage)) return fail(t.row_error, reader.CurrentLine().c_str());
  g.row_edges.assign(static_cast<std::size_t>(g.nrow) + 1, 0.0);
  if (rules.rows_from_top) {
    for (int r = g.nrow - 1; r >= 0; --r) g.row_edges[r] = g.row_edges[r + 1] + widths[r];
  } else {
    for (int r = 0; r < g.nrow; ++r) g.row_edges[r + 1] = g.row_edges[r] + widths[r];
  }

  const std::size_t plane = static_cast<std::size_t>(g.nrow) * g.ncol;
  const int surfaces = g.nlay + 1;
  g.elevations.assign(plane * surfaces, 0.0);
  g.periods.clear();  // grown as the periods' lines arrive
  g.reached = DisStage::kSized;
  const String folder = oxu::DiskFolder(dis);
  std::vector<double> values, bed;
  // Reads the next array into at(cell): false after a failure (reported).
  auto read_array = [&](const std::function<double&(std::size_t)>& at, const std::string& what) {
    const int got = NextLine(reader);
    const String control = reader.GetWord(0);
    if (control == "HDF5" && rules.hdf5_arrays) {
      if (!ReadHdf5Layer(reader, folder, rules, plane, &values, nullptr)) g.hdf5_failed = true;
      for (std::size_t i = 0; i < values.size(); ++i) at(i) = values[i];
    } else if (control == "INTERNAL") {
      FortranFormat format;
      const ArrayForm form = FormOf(reader, format, what, dis.DiskPath(), damage);
      std::vector<double> row(static_cast<std::size_t>(g.ncol));
      for (int r = 0; r < g.nrow && form != ArrayForm::kBinary; ++r) {
        if (form == ArrayForm::kFields) {
          if (!ReadRowFields(reader, format, g.ncol, row.data(), what, dis.DiskPath(), damage)) {
            fail(t.elevation_error, "");
            return false;
          }
          for (int c = 0; c < g.ncol; ++c) at(static_cast<std::size_t>(r) * g.ncol + c) = row[c];
          continue;
        }
        // The cells read before a failure keep their values.
        const bool read = ReadRowWords(reader, g.ncol, r, row.data(), what, dis.DiskPath(), damage);
        for (int c = 0; c < g.ncol; ++c) at(static_cast<std::size_t>(r) * g.ncol + c) = row[c];
        if (!read) {
          fail(t.elevation_error, "");
          return false;
        }
      }
    } else if (control == "CONSTANT") {
      double value = 0.0;
      if (!read_number(reader, 1, value, damage)) {
        fail(t.elevation_error, reader.GetWord(1).c_str());
        return false;
      }
      for (std::size_t i = 0; i < plane; ++i) at(i) = value;
    } else {
      // The surface stays at 0: a record of no known form, or the file's end, is damage.
      damage.add("surface record", UnknownRecord(got, reader, what, dis.DiskPath(), "elevations are read as 0"));
    }
    return true;
  };
  for (int s = 0; s < surfaces; ++s) {
    if (!read_array([&](std::size_t cell) -> double& { return g.elevations[cell * surfaces + s]; },
                    "surface " + std::to_string(s + 1)))
      return g.reached;
    // The bottom of a confining bed below this layer: read past (the mesh has no surface for it).
    if (s > 0 && bed_below[static_cast<std::size_t>(s - 1)]) {
      bed.assign(plane, 0.0);
      if (!read_array([&](std::size_t cell) -> double& { return bed[cell]; },
                      "the confining bed below layer " + std::to_string(s)))
        return g.reached;
    }
  }
  // A surface whose array could not be read would place the grid on a zero surface: the later
  // surfaces were read (so that every such array is named), the periods are not.
  if (g.hdf5_failed) {
    report.error("%s : Write_File - The layer surfaces of [%s] could not all be read; the model is not "
                 "converted.\n",
                 t.kind, dis.DiskPath());
    reader.Close();
    return g.reached;
  }
  g.reached = DisStage::kElevations;

  // Stress periods: PERLEN and NSTP; a missing word leaves its member at 0.
  long long total = 0;
  int most = 0;
  g.total_length = 0.0;
  for (int p = 0; p < g.nper; ++p) {
    if (NextLine(reader) < 0) {
      if (t.periods_ended != nullptr) {
        report.error(t.periods_ended, g.nper);
        reader.Close();
        return g.reached;
      }
      // The periods the file does not hold have no time steps: the model has those it holds.
      g.nper = p;
      break;
    }
    Period& period = g.periods.emplace_back();
    read_number(reader, 0, period.length, damage);
    bool past = false;
    ReadWhole(reader, 1, period.nstp, damage, past);
    if (past) {
      damage.tell();
      report.error("%s : Write_File - Stress period %d has %s time steps and cannot be converted.\n", t.kind, p + 1,
                   oxu::shown_word(reader.GetWord(1).c_str()).c_str());
      reader.Close();
      return g.reached;
    }
    if (period.nstp < 0) period.nstp = 0;
    g.total_length += period.length;
    total += period.nstp;
    if (period.nstp > most) most = period.nstp;
  }
  reader.Close();
  if (total > kMaxStepEntries || static_cast<long long>(g.nper) * most > kMaxStepEntries) {
    report.error("%s : Write_File - %d stress periods of up to %d time steps cannot be converted.\n", t.kind,
                 g.nper, most);
    return g.reached;
  }
  g.total_steps = static_cast<int>(total);
  g.most_steps = most;
  g.reached = DisStage::kComplete;
  return g.reached;
}

BasResult ReadBas6(const SkFile& bas, const GridRules& rules, const BasGrid& grid, BasStatus& out) {
  const Reporter& report = *rules.report;
  const GridTexts& t = rules.texts;
  SkFileReader reader;
  if (!oxu::OpenModelReader(reader, bas.DiskPath())) {
    if (t.bas_open_failed != nullptr) report.error("%s", UnusableText(t.bas_open_failed, bas).c_str());
    return BasResult::kNotOpened;
  }
  InputDamage damage(bas.DiskPath(), report);
  const int nlay = grid.nlay, nrow = grid.nrow, ncol = grid.ncol;
  const bool sized = GridSizeAcceptable(nlay, nrow, ncol) && grid.col_edges != nullptr &&
                     grid.row_edges != nullptr && grid.col_edges->size() == static_cast<std::size_t>(ncol) + 1 &&
                     grid.row_edges->size() == static_cast<std::size_t>(nrow) + 1;
  out.active.assign(sized ? static_cast<std::size_t>(nlay) : 0, 0);
  out.status.clear();
  out.hdf5_failed = false;
  out.has_no_flow = false;
  out.no_flow = 0.0;
  if (!sized) {
    // No grid at all (the discretisation file was not read): nothing to read.
    if (nlay == 0 && nrow == 0 && ncol == 0) {
      reader.Close();
      return BasResult::kDone;
    }
    report.error("%s : Write_File - No grid to read the cell status for.\n", t.kind);
    reader.Close();
    return BasResult::kStopped;
  }
  const std::size_t plane = static_cast<std::size_t>(nrow) * ncol;
  out.status.assign(plane * nlay, 0);

  Sk4X4Matrix transform;
  transform.ZRotDeg(grid.rot_z);
  transform.Translate(grid.origin_x, grid.origin_y, 0.0);
  out.fixed_head.clear();
  auto settle = [&](int r, int c, int l, int v) {
    if (v < 0) {
      if (out.fixed_head.empty()) out.fixed_head.assign(plane * nlay, 0);
      out.fixed_head[(static_cast<std::size_t>(r) * ncol + c) * nlay + l] = 1;
    }
    if (v == -1) v = 1;
    if (v != 0) {
      double x = (*grid.col_edges)[c], y = (*grid.row_edges)[r], z = 0.0;
      transform.transformPoint(x, y, z);
      if (grid.inside && !grid.inside(x, y)) v = 2;
    }
    out.status[(static_cast<std::size_t>(r) * ncol + c) * nlay + l] = v;
    if (v == 1) ++out.active[l];
  };

  int words = NextLine(reader);
  while (words >= 0 && reader.GetWord(0) != "FREE") words = NextLine(reader);
  out.free_format = words >= 0;
  if (words < 0 && t.bas_no_free != nullptr) {
    report.error(t.bas_no_free, bas.DiskPath());
    reader.Close();
    return BasResult::kStopped;
  }

  const String folder = oxu::DiskFolder(bas);
  std::vector<int> values;
  // The line named is the current one, or the last line of a row that the file's end cut short.
  int lastNumber = 0;
  std::string lastLine;
  auto fail = [&]() {
    damage.tell();
    if (lastNumber > 0)
      report.error(t.status_error, lastNumber, lastLine.c_str());
    else
      report.error(t.status_error, reader.CurrentLineNumber(), reader.CurrentLine().c_str());
    reader.Close();
    return BasResult::kStopped;
  };
  for (int l = 0; l < nlay; ++l) {
    out.active[l] = 0;
    const int got = NextLine(reader);
    const String control = reader.GetWord(0);
    if (control == "HDF5" && rules.hdf5_arrays) {
      if (!ReadHdf5Layer(reader, folder, rules, plane, nullptr, &values)) out.hdf5_failed = true;
      for (int r = 0; r < nrow; ++r)
        for (int c = 0; c < ncol; ++c) {
          const std::size_t i = static_cast<std::size_t>(r) * ncol + c;
          settle(r, c, l, i < values.size() ? values[i] : 0);
        }
    } else if (control == "INTERNAL") {
      const std::string what = "layer " + std::to_string(l + 1);
      FortranFormat format;
      const ArrayForm form = FormOf(reader, format, what, bas.DiskPath(), damage);
      std::vector<double> row(static_cast<std::size_t>(ncol));
      for (int r = 0; r < nrow && form != ArrayForm::kBinary; ++r) {
        if (form == ArrayForm::kFields) {
          if (!ReadRowFields(reader, format, ncol, row.data(), what, bas.DiskPath(), damage)) return fail();
          for (int c = 0; c < ncol; ++c) settle(r, c, l, ValueInt(row[c]));
          continue;
        }
        // The cells read before a failure count.
        const bool read = ReadRowWords(reader, ncol, r, row.data(), what, bas.DiskPath(), damage, &lastNumber,
                                       &lastLine);
        for (int c = 0; c < ncol; ++c) settle(r, c, l, truncate_to_int(row[c]));
        if (!read) return fail();
        lastNumber = 0;
      }
    } else if (control == "CONSTANT") {
      int v = 0;
      if (!read_number(reader, 1, v, damage)) return fail();
      for (int r = 0; r < nrow; ++r)
        for (int c = 0; c < ncol; ++c) settle(r, c, l, v);
    } else if (t.bas_other_word != nullptr) {
      report.error("%s", t.bas_other_word);
    } else {
      // The layer's cells stay inactive: a record of no known form, or the file's end, is damage.
      damage.add("status record", UnknownRecord(got, reader, "layer " + std::to_string(l + 1), bas.DiskPath(),
                                                "its cells are read as inactive"));
    }
  }
  if (out.hdf5_failed) {
    report.error("%s : Write_File - The cell statuses of [%s] could not all be read; the model is not "
                 "converted.\n",
                 t.kind, bas.DiskPath());
    reader.Close();
    return BasResult::kStopped;
  }
  // HNOFLO, the head of no-flow cells, on the line after the statuses (the starting heads that
  // follow are not read).
  if (NextLine(reader) > 0) {
    double value = 0.0;
    if (WordDouble(reader.GetWord(0).c_str(), value)) {
      out.has_no_flow = true;
      out.no_flow = value;
    }
  }
  reader.Close();
  return BasResult::kDone;
}

void TellConfiningBeds(const DisGrid& grid, const SkFile& dis, const std::function<void(const std::string&)>& tell) {
  const std::string named = std::string("DIS [") + dis.DiskPath() + "]: ";
  if (grid.bottom_bed_flag)
    tell(named + "LAYCBD of the bottom layer " + std::to_string(grid.nlay) +
         " is not 0; taken as 0, as MODFLOW takes it (no confining bed lies below the model).\n");
  if (!grid.bed_layers.empty()) tell(named + ConfiningBedNote(grid.bed_layers));
}

bool ReadFlowTerms(const SkFile& file, const std::string& type, int nlay, bool free_format, const Reporter& report,
                   FlowPackageTerms& terms, std::string& why) {
  why.clear();
  terms = FlowPackageTerms{};
  FlowPackage package = FlowPackage::kBcf6;
  if (file.GetFilePath().GetLength() == 0 || !FlowPackageOfType(type, package)) return false;
  FILE* f = OpenModelFile(file, false, &why);
  if (f == nullptr) {
    if (why.empty()) why = "it cannot be opened";
    return false;
  }
  // Lines with their columns as the file has them: CR LF, CR and LF each end one.
  auto next_line = [f](std::string& line) {
    line.clear();
    int c = std::fgetc(f);
    if (c == EOF) return false;
    for (; c != EOF && c != '\n' && c != '\r'; c = std::fgetc(f))
      if (line.size() < static_cast<std::size_t>(kMaxLineLength)) line += static_cast<char>(c);
    if (c == '\r') {
      c = std::fgetc(f);
      if (c != '\n' && c != EOF) std::ungetc(c, f);
    }
    return true;
  };
  InputDamage damage(file.DiskPath(), report);
  terms = ReadFlowPackageTerms(package, nlay, free_format, next_line, damage);
  std::fclose(f);
  return true;
}

}  // namespace oxu::gms
