// The cell-centred road of the 2-D grid builder: the grid file is read again from its start,
// node values are estimated from the cell values by inverse-distance weighting of the cell
// centres, and the grid is written as surface files of the active nodes and a field file of
// quadrilateral cells.
#include <sys/stat.h>

#include <cmath>

#include "converters/InputDamage.h"
#include "converters/ModelText.h"
#include "project/GMStoOXU.h"
#include "converters/HostHooks.h"
#include "project/OutputName.h"
#include "project/builders/BuilderSupport.h"
#include "project/builders/Grid2DBuilder.h"
#include "project/builders/PlanarInterpolator.h"
#include "converters/formats/FieldFile.h"
#include "converters/formats/StagedFile.h"
#include "converters/formats/SurfaceFiles.h"

namespace {

using oxu::model_word;
using oxu::read_model_line;
using oxu::builders::kGridKey;
using oxu::builders::OutputFile;
using oxu::formats::DataDef;

#define CC_PREFIX "2D Grid : Write_CellCent_File - "
const char* const kWho = "2D Grid";

// What the grid file says.
struct CellGrid {
  int ni = 0, nj = 0;
  int ydir = 1;
  std::vector<double> X, Y;
  Sk1DArray<int> status{0, 1};
  bool linesTold = false;  // grid lines beyond the DIM counts were told
};

bool fail(const char* message) {
  report_error("%s", message);
  return false;
}

// Reads the grid file; the grid's data sets and their time steps are chosen at the first "DIM"
// line. False after a reported failure. Words that are no numbers read as 0 and go to `damage`.
bool read_grid(GRID2Dbuilder& b, SkFileReader& in, CellGrid& g, oxu::InputDamage& damage) {
  bool dimensioned = false;
  // Coordinate lines beyond a DIM line's counts are told; the values read are those counted.
  oxu::builders::SurplusRows surplus(damage, "coordinate lines");
  for (int words = read_model_line(in); words >= 0; words = read_model_line(in)) {
    const std::string key = model_word(in, 0);
    if (surplus.take(key)) continue;
    if (key == "IJ") {
      if (model_word(in, 2) == "-x") return fail("Negative X directions are not currently supported\n");
      if (model_word(in, 1) == "-y") g.ydir = -1;
    } else if (key == "ORIGIN") {
      if (!oxu::read_number(in, 1, b.origin_x, damage) || !oxu::read_number(in, 2, b.origin_y, damage) ||
          !oxu::read_number(in, 3, b.origin_z, damage))
        return fail(CC_PREFIX "Error reading coordinates from file.");
    } else if (key == "ROTZ") {
      if (!oxu::read_number(in, 1, b.rotation_z, damage)) return fail(CC_PREFIX "Error reading rotation values from file.");
    } else if (key == "DIM") {
      // A size beyond what an int holds, or holding no number at all ("nan"), is named as the
      // file spells it (and told once: not as a word read as 0 besides).
      const bool beyond = oxu::builders::dimension_unsound(in, 1) || oxu::builders::dimension_unsound(in, 2);
      if (!beyond && (!oxu::read_number(in, 1, g.ni, damage) || !oxu::read_number(in, 2, g.nj, damage)))
        return fail(CC_PREFIX "Error reading grid dimensions.");
      if (beyond || g.ni < 0 || g.nj < 0 || static_cast<long long>(g.ni) * g.nj > oxu::builders::kMaxGridNodes) {
        report_error(CC_PREFIX "Invalid grid dimensions [%s %s].\n",
                     beyond ? model_word(in, 1).c_str() : std::to_string(g.ni).c_str(),
                     beyond ? model_word(in, 2).c_str() : std::to_string(g.nj).c_str());
        return false;
      }
      const int n = b.converter->count_datasets_with_id(kGridKey);
      if (n == 0) {
        report_error(CC_PREFIX "No data set of the grid %s: nothing converted.\n", damage.named().c_str());
        return false;
      }
      // A further "DIM" line keeps the time steps chosen at the first.
      if (b.grid_datasets.empty()) {
        b.grid_dataset_count = n;
        for (int d = 0; d < n; ++d) {
          oxu::GMSDataSet* set = b.converter->find_dataset_by_id(d, kGridKey);
          b.grid_datasets.push_back(set);
          b.grid_time_steps.push_back(set->next_time_step());
        }
      }
      b.make_transform();
      const bool dimSound = oxu::is_number(model_word(in, 1).c_str()) && oxu::is_number(model_word(in, 2).c_str());
      const std::string dimLine =
          "DIM " + std::to_string(g.ni) + " " + std::to_string(g.nj) + " at line " + std::to_string(in.CurrentLineNumber());
      if (!oxu::builders::read_grid_lines(in, g.ni, g.X, damage))
        return fail(CC_PREFIX "Error reading x grid definitions.");
      if (!oxu::builders::read_grid_lines(in, g.nj, g.Y, damage))
        return fail(CC_PREFIX "Error reading y grid definitions.");
      if (dimSound) surplus.expect(static_cast<long long>(g.ni) + g.nj, dimLine);
      dimensioned = true;
    } else if (key == "ACTIVE") {
      const int count = read_model_line(in);
      if (count < 0) break;
      g.status.set_size(count, 1);
      for (int i = 0; i < count; ++i) oxu::read_number(in, i, g.status.data[i], damage);
    }
  }
  if (!dimensioned) return fail(CC_PREFIX "Error reading grid dimensions.");
  surplus.tell();
  g.linesTold = surplus.surplus_told();
  return true;
}

// Releases the builder's per-write lists on every way out.
struct WriteScope {
  GRID2Dbuilder& b;
  ~WriteScope() {
    b.grid_datasets.clear();
    b.grid_time_steps.clear();
  }
};

}  // namespace

bool Write_CellCent_File(GRID2Dbuilder& builder) {
  GMStoOXU* converter = builder.converter;
  if (converter == nullptr) return false;
  const std::string folder = converter->output_folder("GRID2D");
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) {
    report_error(CC_PREFIX "[%s] Invalid Directory Name!\n", folder.c_str());
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    report_error(CC_PREFIX "[%s] Path leads to file, not directory!\n", folder.c_str());
    return false;
  }
  if (builder.files.empty()) return fail(CC_PREFIX "GRID2D file_list is Empty!\n");
  const SkFile gridFile(builder.files.front().c_str());
  SkFileReader in;
  if (!in.Open(gridFile.DiskPath())) {
    report_error(CC_PREFIX "Error opening grid file [%s]: %s!\n", gridFile.DiskPath(),
                 oxu::builders::read_failure(gridFile).c_str());
    return false;
  }
  WriteScope scope{builder};
  builder.grid_datasets.clear();
  builder.grid_time_steps.clear();
  oxu::InputDamage damage(gridFile.DiskPath());
  CellGrid g;
  if (!read_grid(builder, in, g, damage)) return false;
  in.Close();

  const int ni = g.ni, nj = g.nj, ydir = g.ydir;
  const int cols = std::max(ni - 1, 0), rows = std::max(nj - 1, 0);
  const int cells = cols * rows;
  const std::size_t nodes = static_cast<std::size_t>(ni) * static_cast<std::size_t>(nj);
  const int n = static_cast<int>(builder.grid_datasets.size());

  // Node positions, and the largest grid-line spacings.
  double maxdx = 0.0, maxdy = 0.0;
  for (int i = 0; i + 1 < ni; ++i) maxdx = std::max(maxdx, std::fabs(g.X[i + 1] - g.X[i]));
  for (int j = 0; j + 1 < nj; ++j) maxdy = std::max(maxdy, std::fabs(g.Y[j + 1] - g.Y[j]));
  auto position = [&](std::size_t k, double& x, double& y) {
    builder.node_position(g.X, g.Y, k % static_cast<std::size_t>(ni), k / static_cast<std::size_t>(ni), x, y);
  };
  auto px = [&](int i, int j) {
    double x = 0.0, y = 0.0;
    position(static_cast<std::size_t>(j) * ni + i, x, y);
    return x;
  };
  auto py = [&](int i, int j) {
    double x = 0.0, y = 0.0;
    position(static_cast<std::size_t>(j) * ni + i, x, y);
    return y;
  };

  // A status list shorter than the cells leaves the cells beyond it active.
  if (g.status.size < cells) g.status.resize(cells, 1);
  auto cell_active = [&](int c, int r) { return g.status.data[(rows - 1 - r) * cols + c] == 1; };
  auto data_index = [&](int c, int r) { return (ydir == 1 ? r : rows - 1 - r) * cols + c; };

  // One interpolation point per cell, inactive ones too; the search is built once.
  oxu::builders::PlanarInterpolator search(3.0 * std::sqrt(maxdx * maxdx + maxdy * maxdy));
  search.reserve(static_cast<std::size_t>(cells));
  for (int c = 0; c < cols; ++c)
    for (int r = 0; r < rows; ++r)
      search.add_point((px(c, r) + px(c + 1, r)) / 2.0, (py(c, r) + py(c, r + 1)) / 2.0, data_index(c, r));

  const bool compress = converter->compress;
  const OutputFile fieldFile = oxu::builders::output_file(
      folder, oxu::clean_output_name(std::string("2DG_") + gridFile.GetFileTitle().c_str() + (compress ? ".efz" : ".eff")));
  // The surface files are created with their head lines first; their rows follow the estimates.
  std::vector<OutputFile> surfaces;
  oxu::builders::NameClaims claims;
  for (std::size_t d = 0; d < builder.grid_datasets.size(); ++d) {
    const oxu::GMSDataSet* set = builder.grid_datasets[d];
    oxu::builders::check_length(*set, builder.grid_time_steps[d], static_cast<std::size_t>(cells), "cells of the grid",
                                damage, g.linesTold);
    const OutputFile f =
        oxu::builders::grid_surface_file(folder, claims, oxu::formats::clean_file_name(set->name, false));
    oxu::formats::TextOut out;
    if (!out.open(f.path, false)) {
      report_error(CC_PREFIX "Cannot open %s for writing: %s, exiting GRID2D build.\n", f.path.c_str(), out.reason().c_str());
      return false;
    }
    oxu::formats::write_surface_head(out);
    if (!oxu::builders::close_output(out, kWho)) return false;
    surfaces.push_back(f);
  }

  // Node values, n per node; only active nodes are estimated.
  std::vector<double> table(nodes * static_cast<std::size_t>(n), 0.0);
  std::vector<char> nodeActive(nodes, 0);
  GMS_StartProgress(0, static_cast<int>(nodes));
  std::vector<oxu::builders::PlanarInterpolator::Weighted> found;
  for (int j = 0, k = 0; j < nj; ++j) {
    for (int i = 0; i < ni; ++i, ++k) {
      if (k % 100 == 0) GMS_SetProgress(k);
      report_status("For node %d\n", k);
      if (!grid_node_active(g.status, rows, j, i, cols)) continue;
      nodeActive[static_cast<std::size_t>(k)] = 1;
      search.project_point(px(i, j), py(i, j), found);
      double* values = table.data() + static_cast<std::size_t>(k) * n;
      for (const auto& p : found)
        for (int d = 0; d < n; ++d) values[d] += p.weight * builder.cell_value(d, p.tag);
    }
  }
  for (int d = 0; d < n; ++d) {
    oxu::formats::TextOut out;
    const std::string& path = surfaces[static_cast<std::size_t>(d)].path;
    // The surface file headed above takes its rows now: the same file, written whole.
    oxu::formats::OutputRun::rewrite(path);
    if (!out.open(path, false)) {
      report_error(CC_PREFIX "Cannot open %s for writing: %s, exiting GRID2D build.\n", path.c_str(), out.reason().c_str());
      return false;
    }
    oxu::formats::write_surface_head(out);
    for (std::size_t k = 0; k < nodes; ++k)
      if (nodeActive[k]) {
        double x = 0.0, y = 0.0;
        position(k, x, y);
        oxu::formats::write_surface_point(out, x, y, table[k * n + d]);
      }
    if (!oxu::builders::close_output(out, kWho)) return false;
  }

  // The field file.
  oxu::formats::FieldFileWriter field;
  if (!field.open(fieldFile.path, compress)) {
    report_error(CC_PREFIX "Cannot open %s for writing: %s, exiting GRID2D build.\n", fieldFile.path.c_str(), field.reason().c_str());
    return false;
  }
  char units[20] = {};
  converter->lookup_units("Length Units", "ft", units, sizeof units);
  const std::string linear = std::string("Linear_") + units;
  int f = 0;
  while (f < n && !builder.grid_datasets[static_cast<std::size_t>(f)]->has_activity) ++f;
  if (f == n) f = 0;
  int activeCells = 0;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) activeCells += cell_active(c, r);

  field.comment("# GMStoOXU generated field file");
  field.definition(true, true);
  field.line("NSPACE 3");
  field.count("NNODES", static_cast<int>(nodes));
  field.count("NUM_NODE_DATA", n);
  field.count("NUM_CELL_DATA", n);
  field.count("NCELL_SETS", 1);
  field.line("NODES IN_FILE");
  for (std::size_t k = 0; k < nodes; ++k) {
    double x = 0.0, y = 0.0;
    position(k, x, y);
    field.lf(x).blank().lf(y).blank().lf(table[k * n + f]).end();
  }
  for (int d = 0; d < n; ++d)
    field.data_def("NODE_DATA_DEF", d, DataDef::InFile(builder.grid_datasets[static_cast<std::size_t>(d)]->name, linear));
  field.line("NODE_DATA_START");
  for (std::size_t k = 0; k < nodes; ++k) {
    for (int d = 0; d < n; ++d) field.lf(table[k * n + d]).blank();
    field.end();
  }
  field.cell_set_in_file(0, activeCells, "Quad", "TIN");
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      if (!cell_active(c, r)) continue;
      const int corners[4] = {r * ni + c, r * ni + c + 1, (r + 1) * ni + c + 1, (r + 1) * ni + c};
      field.connectivity_row(corners);
    }
  }
  for (int d = 0; d < n; ++d)
    field.data_def("CELL_DATA_DEF", d, DataDef::InFile(builder.grid_datasets[static_cast<std::size_t>(d)]->name, linear));
  field.line("CELL_DATA_START");
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      if (!cell_active(c, r)) continue;
      for (int d = 0; d < n; ++d) field.lf(builder.cell_value(d, data_index(c, r))).blank();
      field.end();
    }
  }
  field.line("END");
  if (!oxu::builders::close_output(field, kWho)) return false;
  report_status("   %s", fieldFile.name.c_str());
  for (const OutputFile& s : surfaces) report_status("   %s", s.name.c_str());
  return true;
}
