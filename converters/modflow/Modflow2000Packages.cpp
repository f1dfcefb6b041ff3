// The discretisation and basic package readers of MODFLOW2000_Converter: grid size, units, cell
// widths, layer surfaces, stress periods and cell status with cropping. Items that MODFLOW reads
// as one line (the dimensions, the options, each stress period) are read as one line, so that
// text after their values is passed over; comment lines before them are skipped.
#include <strings.h>

#include <algorithm>
#include <string>
#include <vector>

#include "converters/modflow/FlowPackageTerms.h"
#include "converters/modflow/LayerSurfaces.h"
#include "converters/modflow/ModflowLimits.h"
#include "converters/ProjectConverters.h"
#include "converters/Reporter.h"
#include "converters/modflow/RecordWords.h"
#include "foundation/Sk4X4Matrix.h"

namespace {

// The next line of `f` that holds words ("#" starts a comment); none at the end of the file.
template <class ReadLine>
std::vector<std::string> next_record(ReadLine read_line) {
  for (;;) {
    String line;
    const int end = read_line(line);
    std::vector<std::string> words = oxu::SplitRecordWords(line);
    // A line cut for its length ends the search too: a file of no line ends has no next record.
    if (!words.empty() || end == 0 || end == oxu::kWordCut) return words;
  }
}

// The options line of a basic package: the first line that is no comment ("#" in its first
// column), blank or not.
template <class ReadLine>
std::vector<std::string> options_line(ReadLine read_line) {
  for (;;) {
    String line;
    const int end = read_line(line);
    if (end != 2 || line.GetLength() == 0 || line.c_str()[0] != '#') return oxu::SplitRecordWords(line);
  }
}

}  // namespace

void MODFLOW2000_Converter::parseDIS() {
  std::printf("MODFLOW2000_Converter parseDIS\n");
  FILE* f = dis_unit == -1 ? nullptr : unit_stream(dis_unit);
  if (f == nullptr) {
    oxu::Reporter::console().error("DIS file not detected.\n");
    return;
  }
  auto read_line = [&](String& line) { return read_word(f, line, true, false, false, 0); };
  auto record = [&]() { return next_record(read_line); };
  // Whether the model is in free format is the basic package's option, read before its
  // discretisation is: the options line is looked at and the basic package left where it was.
  FILE* bas = bas_unit == -1 ? nullptr : unit_stream(bas_unit);
  const long bas_at = bas != nullptr && bas != f ? std::ftell(bas) : -1;
  if (bas_at >= 0) {
    free_format =
        oxu::HoldsFreeOption(options_line([&](String& line) { return read_word(bas, line, true, false, false, 0); }));
    std::fseek(bas, bas_at, SEEK_SET);
  }

  oxu::InputDamage& damage = damage_in(stream_name(f));
  const std::vector<std::string> item1 = record();
  int sizes[4] = {};
  if (!oxu::ReadGridSizes(item1, damage, "DIS", sizes)) return;
  const int layers = sizes[0], rows = sizes[1], cols = sizes[2], periods_read = sizes[3];
  nlay = layers;
  nrow = rows;
  ncol = cols;
  nper = periods_read;
  static const char* const times[] = {"undefined", "seconds", "minutes", "hours", "days", "years"};
  static const char* const lengths[] = {"undefined", "feet", "meters", "centimeters"};
  const int itmuni = oxu::WordInt(oxu::WordOf(item1, 4), damage, "DIS : ITMUNI");
  const int lenuni = oxu::WordInt(oxu::WordOf(item1, 5), damage, "DIS : LENUNI");
  if (itmuni >= 0 && itmuni <= 5) time_units = times[itmuni];
  if (lenuni >= 0 && lenuni <= 3) length_units = lengths[lenuni];

  // LAYCBD: one flag per layer, on as many lines as they take. A layer with a confining bed
  // below it has one more bottom array.
  std::vector<int> laycbd;
  while (static_cast<int>(laycbd.size()) < nlay) {
    const std::vector<std::string> words = record();
    if (words.empty()) break;
    for (const std::string& w : words)
      if (static_cast<int>(laycbd.size()) < nlay)
        laycbd.push_back(oxu::WordInt(w, damage, "DIS : LAYCBD of layer " + std::to_string(laycbd.size() + 1)));
  }
  laycbd.resize(static_cast<std::size_t>(nlay), 0);
  // No confining bed lies below the model: MODFLOW takes the bottom layer's flag as 0, and so
  // does this reader, so that no bottom array is read from the stress periods' lines.
  if (!laycbd.empty() && laycbd.back() != 0) {
    tell_status(
        "DIS [%s]: LAYCBD of the bottom layer %d is %d; taken as 0, as MODFLOW takes it "
        "(no confining bed lies below the model).\n",
        stream_name(f).c_str(), nlay, laycbd.back());
    laycbd.back() = 0;
  }
  // A bed between two layers is drawn as part of the layer below it (whose top is the bottom of
  // the layer above); heads still go dry against each layer's own bottom.
  std::vector<int> beds;
  for (int k = 0; k + 1 < nlay; ++k)
    if (laycbd[static_cast<std::size_t>(k)] != 0) beds.push_back(k + 1);
  if (!beds.empty()) tell_status("DIS [%s]: %s", stream_name(f).c_str(), oxu::ConfiningBedNote(beds).c_str());

  read_cell_edges(f, ncol, col_edges, false, "DELR");
  // With the y axis reversed the rows are measured from the far end: row 0 lies at the largest y.
  read_cell_edges(f, nrow, row_edges, dir_y == -1, "DELC");

  const int plane = nrow * ncol;
  const int surfaces = nlay + 1;
  oxu::Allocated(elevations.SetDimensions(plane, 1, 1, surfaces, 0.0) && ibound.SetDimensions(plane, 1, 1, nlay, 0));
  Sk1DArray<double> values(plane, 0.0);
  oxu::Allocated(values.size == plane);
  int layer = 0;
  auto surface = [&](int m) {
    oxu::PassBlankLines(f);
    const std::string array = m == 0  ? std::string("TOP")
                              : m > 0 ? "BOTM of layer " + std::to_string(m)
                                      : "BOTM of the confining bed below layer " + std::to_string(layer + 1);
    parse_record(f, values, array.c_str(), ncol);
    if (m < 0) return;  // the bottom of a confining bed
    for (int i = 0; i < plane; ++i) elevations.data[i * surfaces + m] = values.data[i];
  };
  surface(0);
  for (int k = 0; k < nlay; ++k) {
    layer = k;
    surface(k + 1);
    if (laycbd[static_cast<std::size_t>(k)] != 0) surface(-1);
  }

  read_stress_periods(record, "DIS", stream_name(f));
}

void MODFLOW2000_Converter::parseBA6() {
  std::printf("MODFLOW2000_Converter parseBA6\n");
  FILE* f = bas_unit == -1 ? nullptr : unit_stream(bas_unit);
  if (f == nullptr) {
    oxu::Reporter::console().error("BA6 file not found. Conversion cannot complete.\n");
    return;
  }
  const long long plane = static_cast<long long>(nrow) * ncol;
  if (!oxu::GridSizeAcceptable(nlay, nrow, ncol) || ibound.data == nullptr || ibound.count() != plane * nlay ||
      col_edges.size != ncol + 1 || row_edges.size != nrow + 1) {
    oxu::Reporter::console().error("BA6 : no grid to read the basic package for.\n");
    return;
  }
  active_per_layer.set_size(0, 0);
  oxu::Allocated(active_per_layer.set_size(nlay, 0));
  origin_z = 0.0;
  Sk4X4Matrix transform;
  transform.ZRotDeg(rot_z);
  transform.Translate(origin_x, origin_y, origin_z);

  auto read_line = [&](String& line) { return read_word(f, line, true, false, false, 0); };
  const std::vector<std::string> options = options_line(read_line);
  free_format = oxu::HoldsFreeOption(options);
  for (const std::string& option : options) {
    if (strcasecmp(option.c_str(), "XSECTION") == 0) {
      oxu::Reporter::console().error("MODFLOW2000-XSECTION option is not supported.\n");
      return;
    }
  }

  Sk1DArray<double> values(static_cast<int>(plane), 0.0);
  oxu::Allocated(values.size == plane);
  fixed_head_cells.clear();
  for (int l = 0; l < nlay; ++l) {
    oxu::PassBlankLines(f);
    parse_record(f, values, ("IBOUND of layer " + std::to_string(l + 1)).c_str(), ncol);
    for (int r = 0; r < nrow; ++r) {
      for (int c = 0; c < ncol; ++c) {
        const int i = r * ncol + c;
        int status = oxu::ValueInt(values.data[i]);
        if (status < 0) mark_fixed_head(i * nlay + l);
        if (status == -1) status = 1;
        if (status != 0) {
          double x = col_edges.data[c], y = row_edges.data[r], z = 0.0;
          transform.transformPoint(x, y, z);
          if (!check_extents(x, y)) status = 2;
        }
        ibound.data[i * nlay + l] = status;
        if (status == 1) ++active_per_layer.data[l];
      }
    }
  }
  // The head of no-flow cells, which the head readers do not take for a dry cell above.
  hnoflo_read = oxu::WordDouble(oxu::WordOf(next_record(read_line), 0), hnoflo);
}

void ConverterFactory::read_flow_package_terms() {
  layer_can_dry.clear();
  hdry_read = false;
  FILE* f = flow_unit == -1 ? nullptr : unit_stream(flow_unit);
  oxu::FlowPackage package = oxu::FlowPackage::kBcf6;
  if (f == nullptr || nlay < 1 || !oxu::FlowPackageOfType(flow_type, package) || std::fseek(f, 0, SEEK_SET) != 0)
    return;
  const oxu::FlowPackageTerms terms =
      oxu::ReadFlowPackageTerms(package, nlay, free_format, file_lines(f), damage_in(stream_name(f)));
  if (!terms.note.empty()) tell_status("%s", terms.note.c_str());
  if (!terms.complete) return;
  hdry = terms.hdry;
  hdry_read = true;
  layer_can_dry = terms.can_dry;
}

std::function<bool(std::string&)> ConverterFactory::file_lines(FILE* f) {
  return [this, f](std::string& line) {
    String text;
    const int end = read_word(f, text, true, false, false, 0);
    if (end == 0 && text.GetLength() == 0) return false;
    line = text.c_str();
    return true;
  };
}
