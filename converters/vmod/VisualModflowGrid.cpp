// The grid and head readers of Visual_MODFLOW_Converter. The grid file lists, each item on
// lines of its own: the column count and the ncol + 1 column positions, the row count and the
// nrow + 1 row positions (the first is the top of the grid), the layer count and nlay + 1
// lines that are passed over, the cell statuses of each layer from the bottom layer up (one
// line per row), three lines that are passed over, and the elevations of each surface from
// the bottom surface up (one line per row). The head file holds, for each saved time step, one
// record per layer without record markers: a 44-byte header (KSTP, KPER, PERTIM, TOTIM, TEXT,
// NCOL, NROW, ILAY) and nrow x ncol single-precision heads.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "converters/ModelPath.h"
#include "converters/modflow/BinaryRecords.h"
#include "converters/InputDamage.h"
#include "converters/modflow/ModflowLimits.h"
#include "converters/ProjectConverters.h"
#include "converters/ModelText.h"
#include "converters/NonFiniteValues.h"
#include "converters/Reporter.h"
#include "converters/ShownText.h"
#include "foundation/CNumber.h"
#include "foundation/SkFileReader.h"

namespace {

constexpr int kHeaderBytes = 44;
constexpr float kDryCell = -888.0f;

// A count line: word 0, from 1 to the largest grid the converters take. A count with text after
// its number is told and read as that number; one out of range is refused as the file spells it.
bool read_count(SkFileReader& reader, const char* file, const char* what, int& count, oxu::InputDamage& damage) {
  const String word = oxu::read_model_line(reader) < 0 ? String() : reader.GetWord(0);
  if (word.GetLength() == 0) {
    oxu::Reporter::console().error(
        "Visual_MODFLOW_Converter : parseVMG - The grid file ends before its %s count: [%s].\n", what, file);
    return false;
  }
  int value = 0;
  const oxu::IntegerWord read = oxu::read_integer_word(word.c_str(), value);
  if (read == oxu::IntegerWord::kBeyond || !(value >= 1 && value <= oxu::kMaxGridCells)) {
    oxu::Reporter::console().error(
        "Visual_MODFLOW_Converter : parseVMG - The grid file [%s] gives %s as its %s count; it cannot be converted.\n",
        file, oxu::shown_word(word.c_str()).c_str(), what);
    return false;
  }
  // A fraction, or text after the number ("12x", "0x10"): told, and read as the whole number before it.
  if (read != oxu::IntegerWord::kWhole)
    damage.add("not a number", "value '" + oxu::shown_word(word.c_str()) + "' at line " +
                                   std::to_string(reader.CurrentLineNumber()) + " of [" + file + "] (the " + what +
                                   " count) read as " + std::to_string(value));
  count = value;
  return true;
}

}  // namespace

void Visual_MODFLOW_Converter::parseDIS() {
  std::printf("Visual_MODFLOW_Converter parseVMG\t\t\t\t\t\t\t\t\t\r");
  SkFileReader reader;
  if (!dis_file.FileExists() || !oxu::OpenModelReader(reader, dis_file.DiskPath())) {
    oxu::Reporter::console().error("%s", oxu::UnusableText("VMG file not detected.\n", dis_file).c_str());
    return;
  }
  const std::string pathText = dis_file.DiskPath();
  const char* path = pathText.c_str();
  oxu::InputDamage& damage = damage_in(pathText);
  // Damage that ends the grid: what was being read, the file and the line it stopped at.
  auto cut = [&](const char* prefix, const std::string& item) {
    oxu::Reporter::console().error("%s - Error reading %s of [%s] at line %d! \n%s\n", prefix, item.c_str(), path,
                                   reader.CurrentLineNumber(),
                                   oxu::shown_word(reader.CurrentLine().c_str(), 80).c_str());
  };

  auto next_line = [&] { return oxu::read_model_line(reader) >= 0; };
  // Word i of the current line as a number; false when the line has no word i. A word that is
  // not all number is told naming the line and `item`, and read as its leading number (else 0).
  auto number = [&](int i, const std::string& item, double& value) {
    const String word = reader.GetWord(i);
    if (word.GetLength() == 0) return false;
    if (oxu::read_number_word(word.c_str(), value) != oxu::NumberWord::kWhole)
      damage.add("not a number", "value '" + oxu::shown_word(word.c_str()) + "' at line " +
                                     std::to_string(reader.CurrentLineNumber()) + " of [" + pathText + "] (" + item +
                                     ") read as " + oxu::shown_number(value));
    return true;
  };

  // Positions are kept as they are read: a count larger than the file holds sizes nothing.
  std::vector<double> positions;
  auto keep = [&](Sk1DArray<double>& edges, bool reversed) {
    if (!edges.set_size(static_cast<int>(positions.size()), 0.0)) return;
    if (reversed) std::reverse(positions.begin(), positions.end());
    std::copy(positions.begin(), positions.end(), edges.data);
  };
  if (!read_count(reader, path, "column", ncol, damage)) return;
  for (int c = 0; c <= ncol; ++c) {
    double x = 0.0;
    if (!next_line() || !number(0, "column position " + std::to_string(c + 1), x)) {
      keep(col_edges, false);
      cut("Visual_MODFLOW_Converter : Write_File", "column coordinates");
      return;
    }
    positions.push_back(x);
  }
  keep(col_edges, false);

  // The first row position is the top of the grid: the last entry of row_edges.
  if (!read_count(reader, path, "row", nrow, damage)) return;
  positions.clear();
  for (int j = 0; j <= nrow; ++j) {
    double y = 0.0;
    if (!next_line() || !number(0, "row position " + std::to_string(j + 1), y)) {
      cut("MODFLOW : Write_File", "row coordinates");
      return;
    }
    positions.push_back(y);
  }
  keep(row_edges, true);

  if (!read_count(reader, path, "layer", nlay, damage)) return;
  if (!oxu::GridSizeAcceptable(nlay, nrow, ncol)) {
    oxu::Reporter::console().error(
        "Visual_MODFLOW_Converter : parseVMG - [%s]: a grid of %d columns, %d rows and %d "
        "layers cannot be converted.\n",
        path, ncol, nrow, nlay);
    return;
  }
  for (int l = 0; l <= nlay && next_line(); ++l) {
  }

  // Every value stands on the file with a delimiter after it (but for the last): a grid larger
  // than the file can hold is refused before anything is sized by it.
  const int plane = nrow * ncol;
  std::error_code size_error;
  const auto file_bytes = std::filesystem::file_size(dis_file.DiskPath(), size_error);
  auto holds = [&](long long values) {
    return !size_error && 2 * values - 1 <= static_cast<long long>(file_bytes);
  };
  auto too_short = [&] {
    oxu::Reporter::console().error(
        "Visual_MODFLOW_Converter : parseVMG - The grid file is too short for %d columns, %d "
        "rows and %d layers: [%s].\n",
        ncol, nrow, nlay, path);
  };
  if (!holds(static_cast<long long>(plane) * nlay)) return too_short();
  active_per_layer.set_size(0, 0);
  active_per_layer.set_size(nlay, 0);
  origin_z = 0.0;
  ibound.SetDimensions(plane, 1, 1, nlay, 0);

  // Statuses from the bottom layer up; -1 counts as active. Cropping follows, also after a
  // failure, for the layers read.
  bool complete = true;
  for (int l = nlay - 1; l >= 0 && complete; --l) {
    active_per_layer.data[l] = 0;
    for (int r = 0; r < nrow && complete; ++r) {
      const bool read = next_line();
      for (int c = 0; c < ncol; ++c) {
        double value = 0.0;
        if (!read || !number(c, "cell status of layer " + std::to_string(l + 1), value)) {
          cut("MODFLOW : Write_File", "cell status of layer " + std::to_string(l + 1));
          complete = false;
          break;
        }
        int status = oxu::truncate_to_int(value);
        if (status == -1) status = 1;
        ibound(r * ncol + c, 0, 0, l) = status;
        if (status == 1) ++active_per_layer.data[l];
      }
    }
  }
  crop_cells();
  if (!complete) return;

  for (int skipped = 0; skipped < 3; ++skipped) next_line();

  // Elevations from the bottom surface up.
  if (!holds(static_cast<long long>(plane) * (2LL * nlay + 1))) return too_short();
  elevations.SetDimensions(plane, 1, 1, nlay + 1, 0.0);
  for (int s = nlay; s >= 0; --s) {
    for (int r = 0; r < nrow; ++r) {
      const bool read = next_line();
      for (int c = 0; c < ncol; ++c) {
        double z = 0.0;
        if (!read || !number(c, "elevation of surface " + std::to_string(s + 1), z)) {
          cut("MODFLOW : Write_File", "cell elevation of surface " + std::to_string(s + 1));
          return;
        }
        elevations(r * ncol + c, 0, 0, s) = z;
      }
    }
  }
}

void Visual_MODFLOW_Converter::parseHED_datapos() {
  std::printf("Visual_MODFLOW_Converter parseHED_datapos\t\t\t\t\t\t\t\r");
  head_offsets_.clear();
  periods.set_size(0, StressPeriod{});
  FILE* f = head_unit >= 0 && head_unit < unit_files.size ? unit_files.data[head_unit] : nullptr;
  // The flow file's table of steps grows to the steps of the head file: a model that saved its
  // flows at fewer steps than its heads is sound.
  if (f != nullptr && oxu::StepTableAcceptable(nper, total_steps) && oxu::GridSizeAcceptable(nlay, nrow, ncol)) {
    int periods_held = nper, steps_held = total_steps;
    oxu::bin::RecordReader r(f);
    r.seek(int64_t{0});
    int32_t kstp = 0, kper = 0;
    char rest[kHeaderBytes - 8];
    while (r.read_int(kstp) && r.read_int(kper) && r.read(rest, sizeof rest)) {
      if (kper >= 1 && kstp >= 1) {
        periods_held = std::max(periods_held, static_cast<int>(kper));
        steps_held = std::max(steps_held, static_cast<int>(kstp));
      }
      if (!r.skip(4LL * nrow * ncol) || !r.skip((nlay - 1) * (kHeaderBytes + 4LL * nrow * ncol))) break;
    }
    if (oxu::StepTableAcceptable(periods_held, steps_held)) nper = periods_held, total_steps = steps_held;
  }
  const bool table = oxu::StepTableAcceptable(nper, total_steps);
  if (table) {
    periods.set_size(nper, StressPeriod{});
    head_positions.SetDimensions(nper, total_steps, 1, 1, -1);
    step_times.SetDimensions(nper, total_steps, 1, 1, -1.0);
    head_offsets_.assign(static_cast<std::size_t>(nper) * total_steps, -1);
  } else {
    head_positions.SetDimensions(0, 0, 0, 0, -1);
    step_times.SetDimensions(0, 0, 0, 0, -1.0);
  }
  if (f == nullptr) return;
  // Without a flow file (said) the model gives no steps.
  const bool flows = budget_unit >= 0 && budget_unit < unit_files.size && unit_files.data[budget_unit] != nullptr;
  if (!table && !flows) {
    index_step_times();
    return;
  }
  if (!table) {
    oxu::Reporter::console().error(
        "Visual_MODFLOW_Converter : parseHED_datapos - The head file [%s] is not read: "
        "the model gives no time steps to read it for.\n",
        hed_file.DiskPath());
    index_step_times();
    return;
  }
  if (!oxu::GridSizeAcceptable(nlay, nrow, ncol)) {
    oxu::Reporter::console().error(
        "Visual_MODFLOW_Converter : parseHED_datapos - No grid to read the head file [%s] for.\n",
        hed_file.DiskPath());
    return;
  }
  const int64_t values = 4LL * nrow * ncol;
  std::pair<int, int> twice{0, 0};  // the first step recorded twice (period, step)
  long more_twice = 0;
  oxu::bin::RecordReader r(f);
  r.seek(int64_t{0});
  oxu::NonFiniteTimes times;
  for (;;) {
    const int64_t offset = r.tell().offset;
    int32_t kstp = 0, kper = 0;
    float pertim = 0.0f, totim = 0.0f;
    char rest[kHeaderBytes - 16];
    if (!r.read_int(kstp)) break;
    if (!r.read_int(kper) || !r.read_float(pertim) || !r.read_float(totim) || !r.read(rest, sizeof rest)) {
      oxu::Reporter::console().error(
          "Visual_MODFLOW_Converter : parseHED_datapos - The head file [%s] ends inside a record header.\n",
          hed_file.DiskPath());
      break;
    }
    int i = 0, j = 0;
    if (!times.sound({pertim, totim}, kper, kstp)) {
      // A step whose time is no number: told once for the file, below.
    } else if (!table || !oxu::StepTableEntry(kper, kstp, nper, total_steps, i, j)) {
      // A step the flow-transport link file does not have; nothing to store it in.
      if (table)
        oxu::Reporter::console().error(
            "Visual_MODFLOW_Converter : parseHED_datapos - The head file [%s]: stress period %d, time step %d lies "
            "outside the %d periods of %d steps; step skipped\n",
            hed_file.DiskPath(), kper, kstp, nper, total_steps);
    } else {
      int64_t& at = head_offsets_[static_cast<std::size_t>(j) * nper + i];
      // A step recorded again replaces the first record, as on the other roads.
      if (at < 0) {
        ++periods.data[i].nstp;
      } else if (twice.first == 0) {
        twice = {kper, kstp};
      } else {
        ++more_twice;
      }
      step_times(i, j, 0, 0) = totim;
      periods.data[i].length = pertim;
      head_positions(i, j, 0, 0) = offset <= INT_MAX ? static_cast<int>(offset) : INT_MAX;
      at = offset;
    }
    if (!r.skip(values) || !r.skip((nlay - 1) * (kHeaderBytes + values))) break;
  }
  times.tell(oxu::Reporter::console(), "Head file [" + std::string(hed_file.DiskPath()) + "]");
  if (twice.first != 0)
    oxu::Reporter::console().error(
        "Visual_MODFLOW_Converter : parseHED_datapos - The head file [%s]: stress period %d, time step %d is recorded "
        "twice; its last record is converted%s\n",
        hed_file.DiskPath(), twice.first, twice.second,
        more_twice > 0 ? (" (and " + std::to_string(more_twice) + " more like it)").c_str() : "");
  index_step_times();
}

void Visual_MODFLOW_Converter::parseHED_data() {
  std::printf("Visual_MODFLOW_Converter parseHED_data\t\t\t\t\t\t\t\t\r");
  FILE* f = head_unit >= 0 && head_unit < unit_files.size ? unit_files.data[head_unit] : nullptr;
  if (f == nullptr || nper < 1) return;
  int i = 0, j = 0;
  if (!find_step(i, j)) return;
  const std::size_t entry = static_cast<std::size_t>(j) * nper + i;
  if (head_positions.data == nullptr || head_positions.count() == 0 || entry >= head_offsets_.size() ||
      head_offsets_[entry] < 0 || !oxu::GridSizeAcceptable(nlay, nrow, ncol)) {
    oxu::Reporter::console().error(
        "Visual_MODFLOW_Converter : parseHED_data - Head data not found in [%s] for stress period %d, time step %d.\n",
        hed_file.DiskPath(), i + 1, j + 1);
    return;
  }
  oxu::bin::RecordReader r(f);
  if (!r.seek(head_offsets_[entry])) {
    oxu::Reporter::console().error(
        "Visual_MODFLOW_Converter : parseHED_data - Head data not found in [%s] for stress period %d, time step %d: "
        "its record cannot be reached.\n",
        hed_file.DiskPath(), i + 1, j + 1);
    return;
  }
  const int plane = nrow * ncol;
  heads.set_size(0, 0.0f);
  heads.set_size(plane * nlay, 0.0f);
  if (heads.data == nullptr) return;
  std::vector<float> skipped;
  // Layers the step does not hold, and values that are no numbers, are written as inactive.
  std::vector<char> filled(static_cast<std::size_t>(nlay), 0);
  for (int l = 0; l < nlay; ++l) {
    int32_t header[4];
    char text[16];
    int32_t ilay = 0;
    if (!r.read_ints(header, 4) || !r.read(text, sizeof text) || !r.read_ints(header, 2) || !r.read_int(ilay)) {
      oxu::Reporter::console().error(
          "Visual_MODFLOW_Converter : parseHED_data - The head file [%s] ends inside layer %d of the step "
          "at time %g.\n",
          hed_file.DiskPath(), l + 1, current_time);
      break;
    }
    // Records in another order are placed by their layer number: traced, nothing is lost.
    if (ilay != l + 1) std::printf("Layer check failed\n");
    float* out = nullptr;
    if (ilay >= 1 && ilay <= nlay) {
      out = heads.data + static_cast<std::size_t>(ilay - 1) * plane;
    } else {
      oxu::Reporter::console().error(
          "Visual_MODFLOW_Converter : parseHED_data - The head file [%s]: a record names layer %d of %d; its heads "
          "are skipped.\n",
          hed_file.DiskPath(), ilay, nlay);
      skipped.resize(static_cast<std::size_t>(plane));
      out = skipped.data();
    }
    if (!r.read_reals(out, plane)) {
      oxu::Reporter::console().error(
          "Visual_MODFLOW_Converter : parseHED_data - The head file [%s] ends inside layer %d of the step "
          "at time %g.\n",
          hed_file.DiskPath(), l + 1, current_time);
      break;
    }
    if (out == skipped.data()) continue;
    filled[static_cast<std::size_t>(ilay - 1)] = 1;
    // A dry cell takes the bottom of its layer (0.0 when the grid file held no elevations).
    const bool bottoms = elevations.data != nullptr && elevations.ni == plane && elevations.nv == nlay + 1;
    for (int n = 0; n < plane; ++n) {
      if (out[n] != kDryCell) continue;
      out[n] = bottoms ? static_cast<float>(elevations.data[static_cast<std::size_t>(n) * elevations.nv + ilay]) : 0.0f;
    }
  }
  mark_unread_heads(heads.data, filled, i + 1, j + 1);
}
