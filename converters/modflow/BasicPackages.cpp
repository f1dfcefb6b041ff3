// The basic package and block-centred flow package readers of a plain MODFLOW project: grid
// dimensions, cell status, stress periods, cell widths and layer elevations. Items that MODFLOW
// reads as one line (dimensions, unit list, flags, layer types, stress periods) are read as one
// line here, so that a short line never takes its missing items from the next one.
#include <strings.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "converters/ConverterFactory.h"
#include "converters/modflow/FlowPackageTerms.h"
#include "converters/modflow/LayerSurfaces.h"
#include "converters/InputDamage.h"
#include "converters/ModelPath.h"
#include "converters/modflow/ModflowLimits.h"
#include "converters/Reporter.h"
#include "converters/modflow/RecordWords.h"
#include "converters/TimeUnits.h"
#include "converters/ShownText.h"
#include "foundation/Sk4X4Matrix.h"

void ConverterFactory::parseBA6() {
  std::printf("Generic parseBAS\n");
  FILE* f = bas_unit == -1 ? nullptr : unit_stream(bas_unit);
  if (f == nullptr) {
    oxu::Reporter::console().error("BAS file not found. Conversion cannot complete.\n");
    return;
  }
  // One record line, whole; its words.
  auto record_line = [&]() {
    String line;
    read_word(f, line, true, false, false, 0);
    return oxu::SplitRecordWords(line);
  };

  active_per_layer.set_size(nlay > 0 ? nlay : 0, 0);
  origin_z = 0.0;

  String heading;
  read_word(f, heading, true, false, false, 0);
  read_word(f, heading, true, false, false, 0);

  oxu::InputDamage& damage = damage_in(stream_name(f));
  const std::vector<std::string> dims = record_line();
  int sizes[4] = {};
  if (!oxu::ReadGridSizes(dims, damage, "BAS", sizes)) {
    nlay = nrow = ncol = nper = 0;
    return;
  }
  const int layers = sizes[0], rows = sizes[1], cols = sizes[2], periods_read = sizes[3];
  nlay = layers;
  nrow = rows;
  ncol = cols;
  nper = periods_read;
  if (const char* unit = oxu::ItmuniUnit(oxu::WordInt(oxu::WordOf(dims, 4), damage, "BAS : ITMUNI")))
    time_units = unit, time_units_file = stream_name(f);

  const std::vector<std::string> options = record_line();
  const std::string option = oxu::WordOf(options, 0);
  free_format = oxu::HoldsFreeOption(options);
  if (strcasecmp(option.c_str(), "CHTOCH") == 0) {
    oxu::Reporter::console().error("CHTOCH option is ignored.\n");
  } else if (strcasecmp(option.c_str(), "XSECTION") == 0) {
    oxu::Reporter::console().error("XSECTION option is not supported.\n");
    return;
  } else if (!option.empty() && strcasecmp(option.c_str(), "FREE") != 0 && !nam_file.FileExists()) {
    // The unit list of a package without a name file: the first unit is the block-centred flow
    // package, named after the project like the head file.
    const int unit = oxu::WordInt(option, damage, "BAS : the flow package's unit");
    if (!oxu::UnitNumberAcceptable(unit)) {
      oxu::Reporter::console().error("BAS : unit number %s of the flow package is not usable, BCF data not used.\n",
                                     oxu::printable_text(option.c_str()).c_str());
    } else {
      bcf_unit = unit;
      const String folder = oxu::DiskFolder(project_file);
      const String title = project_file.GetFileTitle();
      String name;
      name.Format("%s.BCF", title.c_str());
      const SkFile bcf = oxu::ResolveModelPath(folder, name.c_str());
      if (!set_unit_stream(bcf_unit, oxu::OpenModelFile(bcf, false)))
        oxu::Reporter::console().error("Error opening [%s], BCF data not used.\n", bcf.DiskPath());
      head_unit = 99;
      name.Format("%s.hed", title.c_str());
      const SkFile hed = oxu::ResolveModelPath(folder, name.c_str());
      if (!set_unit_stream(head_unit, oxu::OpenModelFile(hed, true)))
        oxu::Reporter::console().error("Error opening [%s], HEAD data not used.\n", hed.DiskPath());
    }
  }
  record_line();  // the two start flags

  const int plane = nrow * ncol;
  oxu::Allocated(ibound.SetDimensions(plane, 1, 1, nlay, 0) && active_per_layer.resize(nlay, 0));
  Sk1DArray<double> values(plane, 0.0);
  oxu::Allocated(values.size == plane);
  fixed_head_cells.clear();
  for (int k = 0; k < nlay; ++k) {
    oxu::PassBlankLines(f);
    parse_record(f, values, ("IBOUND of layer " + std::to_string(k + 1)).c_str(), ncol);
    for (int i = 0; i < plane; ++i) {
      int status = oxu::ValueInt(values.data[i]);
      if (status < 0) mark_fixed_head(i * nlay + k);
      if (status == -1) status = 1;
      ibound.data[i * nlay + k] = status;
      if (status == 1) ++active_per_layer.data[k];
    }
  }

  // The head of no-flow cells, which the head readers do not take for a dry cell above.
  hnoflo_read = oxu::WordDouble(oxu::WordOf(record_line(), 0), hnoflo);
  for (int k = 0; k < nlay; ++k) {
    oxu::PassBlankLines(f);
    parse_record(f, values, ("STRT of layer " + std::to_string(k + 1)).c_str(), ncol);
  }

  const int most_steps = read_stress_periods(record_line, "BAS", stream_name(f));
  std::printf("setting time conversion size to %d stress_per, %d max_steps\n", nper, most_steps);
  step_times.SetDimensions(nper, most_steps, 1, 1, -1.0);
}

void ConverterFactory::parseBCF() {
  std::printf("Generic parseBCF\n");
  FILE* f = bcf_unit == -1 ? nullptr : unit_stream(bcf_unit);
  if (f == nullptr) {
    oxu::Reporter::console().error("BCF file not found. Conversion cannot complete.\n");
    return;
  }
  if (!oxu::GridSizeAcceptable(nlay, nrow, ncol)) {
    oxu::Reporter::console().error("BCF : no grid to read the flow package for.\n");
    return;
  }

  // Item 1 and the layer types, read as the model's run reads them (by columns outside free
  // format). ISS and IWDFLG decide which arrays follow.
  const oxu::FlowPackageTerms terms = oxu::ReadFlowPackageTerms(oxu::FlowPackage::kBcf, nlay, free_format,
                                                                file_lines(f), damage_in(stream_name(f)));
  if (!terms.note.empty()) tell_status("%s", terms.note.c_str());
  hdry = terms.hdry;
  hdry_read = terms.item1;
  const int steady = terms.iss;
  const int wetting = terms.iwdflg;
  const std::vector<int>& types = terms.layer_types;
  // Layers of type 1 and 3 can go dry; types 0 and 2 stay confined (their heads below the bottom
  // are heads).
  layer_can_dry = terms.can_dry;

  Sk1DArray<double> values(nlay, 0.0);
  oxu::PassBlankLines(f);
  parse_record(f, values, "TRPY");  // anisotropy

  read_cell_edges(f, ncol, col_edges, false, "DELR");
  read_cell_edges(f, nrow, row_edges, true, "DELC");

  const int plane = nrow * ncol;
  const int surfaces = nlay + 1;
  oxu::Allocated(elevations.SetDimensions(plane, 1, 1, surfaces, 0.0) && values.set_size(plane, 0.0));
  double* elev = elevations.data;
  int layer = 0;
  auto read_array = [&](const char* array) {
    oxu::PassBlankLines(f);
    parse_record(f, values, (std::string(array) + " of layer " + std::to_string(layer + 1)).c_str(), ncol);
  };
  // What each surface rests on: an array of the package, a stand-in 100 from one, or nothing.
  std::vector<char> source(static_cast<std::size_t>(surfaces), oxu::kSurfaceMissing);
  auto given = [&](int surface) { return source[static_cast<std::size_t>(surface)] == oxu::kSurfaceGiven; };
  auto store = [&](int surface) {
    for (int i = 0; i < plane; ++i) elev[i * surfaces + surface] = values.data[i];
    source[static_cast<std::size_t>(surface)] = oxu::kSurfaceGiven;
  };
  for (int k = 0; k < nlay; ++k) {
    layer = k;
    const int t = types[k];
    if (steady == 0) read_array("Sf1");                        // first storage
    if (t == 0 || t == 2) read_array("TRAN");                  // transmissivity
    if (t == 1 || t == 3) read_array("HY");                    // hydraulic conductivity
    if (t == 1 || t == 3) read_array("BOT"), store(k + 1);     // bottom
    if (k < nlay - 1) read_array("VCONT");                     // vertical conductance
    if (steady == 0 && (t == 2 || t == 3)) read_array("Sf2");  // second storage
    if (t == 2 || t == 3) {
      read_array("TOP");  // top
      // The top of a lower layer is the bottom of the one above, unless that one gave none.
      if (!given(k)) store(k);
    }
    // A layer's surface the package does not give stands 100 from the one it gives.
    if (t == 1 && !given(k)) {
      for (int i = 0; i < plane; ++i) elev[i * surfaces + k] = elev[i * surfaces + k + 1] + 100.0;
      source[static_cast<std::size_t>(k)] = oxu::kSurfaceStandIn;
    }
    if (t == 2 && !given(k + 1)) {
      for (int i = 0; i < plane; ++i) elev[i * surfaces + k + 1] = elev[i * surfaces + k] - 100.0;
      source[static_cast<std::size_t>(k + 1)] = oxu::kSurfaceStandIn;
    }
    if (wetting != 0 && (t == 1 || t == 3)) read_array("WETDRY");  // wetting
  }

  // Layers the package gives no elevation (LAYCON 0 gives neither surface) are drawn from the
  // nearest surfaces it gives, and named.
  const std::string missing = oxu::LayersNotGiven(source);
  if (!missing.empty()) {
    oxu::DrawMissingSurfaces(elev, static_cast<std::size_t>(plane), surfaces, source);
    tell_status(
        "BCF : [%s] gives no elevation of layer%s %s (LAYCON 0 gives no top and no bottom, 1 no top, 2 no bottom); "
        "drawn 100 from the surface a layer of type 1 or 2 gives, else from the nearest surfaces given\n",
        stream_name(f).c_str(), missing.find_first_of(",-") == std::string::npos ? "" : "s", missing.c_str());
  }

  for (int s = 0; s < surfaces; ++s) {
    std::printf("\nSurface %d\n", s);
    for (int r = 0; r < nrow; ++r) {
      for (int c = 0; c < ncol; ++c) std::printf("%lf ", elev[(r * ncol + c) * surfaces + s]);
      std::printf("\n");
    }
  }
}

void ConverterFactory::crop_cells() {
  if (!crop || col_edges.size != ncol + 1 || row_edges.size != nrow + 1 || ibound.count() != nrow * ncol * nlay ||
      ibound.count() == 0)
    return;
  Sk4X4Matrix transform;
  transform.ZRotDeg(rot_z);
  transform.Translate(origin_x, origin_y, 0.0);
  for (int r = 0; r < nrow; ++r) {
    for (int c = 0; c < ncol; ++c) {
      double x = col_edges.data[c], y = row_edges.data[r], z = 0.0;
      transform.transformPoint(x, y, z);
      if (check_extents(x, y)) continue;
      for (int k = 0; k < nlay; ++k) {
        int& status = ibound.data[(r * ncol + c) * nlay + k];
        if (status == 0) continue;
        if (status == 1 && k < active_per_layer.size) --active_per_layer.data[k];
        status = 2;
      }
    }
  }
}

void ConverterFactory::read_cell_edges(FILE* file, int n, Sk1DArray<double>& edges, bool from_far_end,
                                       const char* array) {
  Sk1DArray<double> widths(n, 0.0);
  oxu::Allocated(widths.size == std::max(n, 0));
  oxu::PassBlankLines(file);
  parse_record(file, widths, array);
  edges.set_size(0, 0.0);
  oxu::Allocated(edges.set_size(n + 1, 0.0));
  if (from_far_end) {
    for (int i = n - 1; i >= 0; --i) edges.data[i] = edges.data[i + 1] + widths.data[i];
  } else {
    for (int i = 0; i < n; ++i) edges.data[i + 1] = edges.data[i] + widths.data[i];
  }
}

int ConverterFactory::read_stress_periods(const std::function<std::vector<std::string>()>& record, const char* package,
                                          const std::string& file) {
  // The table grows as the periods' lines arrive: NPER alone sizes nothing, so a file that
  // declares more periods than it holds ends at its last one.
  std::vector<StressPeriod> read;
  total_steps = 0;
  int most_steps = 0;
  for (int p = 0; p < nper; ++p) {
    const std::vector<std::string> period = record();
    bool beyond = false;
    const std::string nstpWord = oxu::WordOf(period, 1);
    const int nstp = oxu::WordInt(nstpWord, damage_in(file),
                                  package + std::string(" : NSTP of stress period ") + std::to_string(p + 1), &beyond);
    if (period.empty() || beyond || nstp < 1 || !oxu::StepTableAcceptable(p + 1, std::max(most_steps, nstp)) ||
        total_steps > oxu::kMaxStepEntries - nstp) {
      // The count as the file spells it.
      const std::string spelled = beyond ? oxu::shown_word(nstpWord) : std::to_string(nstp);
      oxu::Reporter::console().error(
          "%s : stress period %d has %s time steps; the periods from it on are not converted.\n", package, p + 1,
          spelled.c_str());
      nper = p;
      break;
    }
    double perlen = 0.0;
    if (oxu::read_number_word(period[0].c_str(), perlen) != oxu::NumberWord::kWhole)
      damage_in(file).add("PERLEN", package + std::string(" : PERLEN '") + oxu::shown_word(period[0]) +
                                        "' of stress period " + std::to_string(p + 1) + " in [" + file + "] read as " +
                                        oxu::shown_number(perlen));
    read.push_back(StressPeriod{perlen, nstp});
    most_steps = std::max(most_steps, nstp);
    total_steps += nstp;
  }
  oxu::Allocated(periods.set_size(static_cast<int>(read.size()), StressPeriod{}));
  std::copy(read.begin(), read.end(), periods.data);
  return most_steps;
}
