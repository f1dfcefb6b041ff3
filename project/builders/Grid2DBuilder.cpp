// The 2-D grid builder's two roads: an HDF5 grid group, and a node-centred GMS grid file of a
// text project (a cell-centred one goes on to Write_CellCent_File).
#include "project/builders/Grid2DBuilder.h"

#include <algorithm>
#include <cmath>

#include "converters/gms/Hdf5.h"
#include "converters/InputDamage.h"
#include "converters/ModelText.h"
#include "project/GMStoOXU.h"
#include "converters/HostHooks.h"
#include "project/OutputName.h"
#include "project/builders/BuilderSupport.h"
#include "converters/formats/FieldFile.h"
#include "converters/formats/SurfaceFiles.h"

namespace {

using oxu::model_word;
using oxu::read_model_line;
using oxu::builders::kGridKey;
using oxu::builders::kMaxGridNodes;
using oxu::builders::NameClaims;
using oxu::builders::OutputFile;
using oxu::formats::DataDef;
using oxu::formats::FieldFileWriter;
using oxu::formats::TextOut;

const char* const kWho = "2D Grid";

}  // namespace

// Takes one line per coordinate, so the reader must stand just before the first of them; callers
// read X and then Y, and only that order tells the two apart. A count of 0 reads nothing and
// succeeds. On false, `values` keeps what was read up to the failure.
bool oxu::builders::read_grid_lines(SkFileReader& in, int count, std::vector<double>& values, InputDamage& damage) {
  values.clear();
  // The count comes from the file, so the reservation is capped at 65536 entries; a longer list
  // grows as its lines are really found.
  values.reserve(static_cast<std::size_t>(std::min(count, 1 << 16)));
  for (int i = 0; i < count; ++i) {
    double v = 0.0;
    // The end of the file is tested first, so no word is asked of a line that was not read.
    if (read_model_line(in) < 0 || !oxu::read_number(in, 0, v, damage)) return false;
    values.push_back(v);
  }
  return true;
}

oxu::builders::OutputFile oxu::builders::grid_surface_file(const std::string& folder, NameClaims& claims,
                                                          const std::string& name) {
  // The callback builds the whole file name from a suffix, so another name can be formed when one
  // is taken. Names are kept apart only among calls that share `claims`, so one write must pass
  // the same object for all its data sets.
  return claims.one(folder, [&](const std::string& suffix) { return oxu::clean_output_name("2DG_" + name + suffix + ".gmf"); });
}

// Must run before node_position, which uses `transform` without testing it. Both text roads call
// it at the DIM line, so the ORIGIN and ROTZ lines have to come earlier in the file to count.
void GRID2Dbuilder::make_transform() {
  Sk4X4Matrix translation;
  translation.Translate(origin_x, origin_y, origin_z);
  Sk4X4Matrix rotation;
  rotation.ZRotDeg(rotation_z);
  // An existing matrix is overwritten in place; a new one is made on first use or after start_run
  // has dropped it.
  if (!transform) transform = std::make_unique<Sk4X4Matrix>();
  *transform = rotation * translation;
}

// Works on `grid_time_steps`, which the cell-centred road fills; while that list is empty the
// result is 0.0. The test on `index` is written as a negated "less than" so that a NaN fails it
// too, and its bound keeps the cast within long long. Truncation makes 7.9 read value 7.
double GRID2Dbuilder::cell_value(int d, double index) const {
  if (d < 0 || d >= static_cast<int>(grid_time_steps.size()) || !(std::fabs(index) < 9.0e18)) return 0.0;
  return oxu::builders::first_value(grid_time_steps[static_cast<std::size_t>(d)], static_cast<long long>(index));
}

// Nodes run from 0 to nrows and 0 to ncols, one more each way than the cells, so a node touches up
// to four cells. With nrows 2 and ncols 3, node (1, 1) looks at cells (1, 1), (0, 1), (0, 0) and
// (1, 0), whose statuses are at 1, 4, 3 and 0.
bool grid_node_active(Sk1DArray<int>& status, int nrows, int row, int col, int ncols) {
  auto active = [&](int r, int c) { return status[(nrows - 1 - r) * ncols + c] == 1; };
  // The bounds tests must come before each lookup, because a column off the grid would land on
  // another row's status: with 2 by 3 cells, cell (1, 3) would give index 3, which belongs to cell
  // (0, 0).
  if (row < nrows && col < ncols && active(row, col)) return true;
  if (row > 0 && col < ncols && active(row - 1, col)) return true;
  if (row > 0 && col > 0 && active(row - 1, col - 1)) return true;
  if (row < nrows && col > 0 && active(row, col - 1)) return true;
  return false;
}

bool GRID2Dbuilder::Write_File() {
  if (converter == nullptr) return false;
  oxu::builders::report_banner("Converting 2D Grid data to GMF and OXU Field files.\n\n");
  const std::string folder = converter->output_folder("GRID2D");
  return converter->hdf5_project ? write_hdf5(folder) : write_text(folder);
}

// Coordinates and data sets are all read before the first output file is opened, so a failed read
// ends the run ahead of any writing. Coordinates go out as stored: origin, rotation and
// `transform` play no part on this road.
bool GRID2Dbuilder::write_hdf5(const std::string& folder) {
  namespace h5 = oxu::h5;
  const std::int64_t group = converter->hdf5_group;
  // HDF5 identifiers are negative when invalid.
  if (group < 0) {
    report_status("Invalid 2D Grid in Group.\n");
    return false;
  }
  std::vector<double> ci, cj;
  std::vector<oxu::builders::Hdf5Values> sets;
  std::string what, why;
  // Shares `why` with the readers by reference, so it reports the reason the last failed call left
  // there. It returns false so that callers can report and leave in one statement.
  auto unreadable = [&](const std::string& object) {
    why = oxu::builders::named_failure(group, object, why);
    report_error("2D Grid : Write_File - Cannot read [%s]: %s\n", object.c_str(), why.c_str());
    return false;
  };
  const h5::ArrayLimits limits{-1, oxu::builders::kMaxHdf5Elements};
  if (!h5::ReadDoubles(group, "2DGrid/CoordsI", ci, limits, why)) return unreadable("2DGrid/CoordsI");
  if (!h5::ReadDoubles(group, "2DGrid/CoordsJ", cj, limits, why)) return unreadable("2DGrid/CoordsJ");
  // The product is taken in long long and checked before ni * nj is used as the expected data
  // length. The limit is 16777216 nodes: 4096 by 4096 passes, 4097 by 4096 does not.
  if (static_cast<long long>(ci.size()) * static_cast<long long>(cj.size()) > kMaxGridNodes) {
    why = "the grid has more than " + std::to_string(kMaxGridNodes) + " nodes";
    return unreadable("2DGrid");
  }
  const std::size_t ni = ci.size(), nj = cj.size();
  if (!oxu::builders::read_hdf5_data_sets(group, "2DGrid/Datasets", ni * nj, sets, what, why)) return unreadable(what);
  const bool compress = converter->compress;
  // This is the field file, opened only after the surface files are done. The loop over the data
  // sets has its own `f`, which hides this one inside the loop.
  const OutputFile f = oxu::builders::output_file(folder, compress ? "2DG_elevation.efz" : "2DG_elevation.eff");
  // Data sets shorter or longer than the grid are told naming the project file.
  oxu::InputDamage damage(converter->project_file.DiskPath());
  for (auto [coords, path] : {std::pair{&ci, "2DGrid/CoordsI"}, std::pair{&cj, "2DGrid/CoordsJ"}})
    if (const std::string told = oxu::builders::zero_nonfinite(*coords, group, path); !told.empty())
      damage.add(path, told);
  NameClaims claims;

  for (const auto& set : sets) {
    oxu::builders::check_hdf5_values(set, ni * nj, "nodes of the grid", damage);
    // Data sets whose names print alike get files of different names.
    const OutputFile f = claims.one(folder, [&](const std::string& suffix) {
      return oxu::builders::output_file_name("2DG_" + set.name + suffix + ".gmf", true);
    });
    TextOut out;
    if (!out.open(f.path, false)) {
      report_error("2D Grid : Write_File - Cannot open %s for writing: %s.\n", f.path.c_str(), out.reason().c_str());
      return false;
    }
    oxu::formats::write_surface_head(out);
    for (std::size_t j = 0; j < nj; ++j)
      for (std::size_t i = 0; i < ni; ++i) oxu::formats::write_surface_point(out, ci[i], cj[j], set.at(i * nj + j));
    if (!oxu::builders::close_output(out, kWho)) return false;
    report_status("   %s", f.name.c_str());
  }

  FieldFileWriter field;
  if (!field.open(f.path, compress)) {
    report_error("2D Grid : Write_File - Cannot open %s for writing: %s.\n", f.path.c_str(), field.reason().c_str());
    return false;
  }
  String units;
  converter->lookup_property("Units", "Length Units", units);
  field.comment("# GMStoOXU generated .eff file");
  field.line("DEFINITION Mesh_Struct+Node_Data");
  field.line("NSPACE 2");
  field.structured_2d(static_cast<int>(ni), static_cast<int>(nj), units.c_str());
  field.count("NUM_NODE_DATA", static_cast<int>(sets.size()));
  field.line("NODES IN_FILE");
  for (std::size_t j = 0; j < nj; ++j)
    for (std::size_t i = 0; i < ni; ++i) field.lf(ci[i]).blank().lf(cj[j]).text(" 0.0").end();
  for (std::size_t d = 0; d < sets.size(); ++d)
    field.data_def("NODE_DATA_DEF", static_cast<int>(d),
                   DataDef::InFile(sets[d].name, std::string("Linear_") + units.c_str()));
  field.line("NODE_DATA_START");
  // Rows must follow the same node order as the coordinates above, with the values in the order of
  // the NODE_DATA_DEF lines, since a row carries no node number or data set name.
  for (std::size_t j = 0; j < nj; ++j) {
    for (std::size_t i = 0; i < ni; ++i) {
      for (const auto& set : sets) field.lf(set.at(i * nj + j)).blank();
      field.end();
    }
  }
  if (!oxu::builders::close_output(field, kWho)) return false;
  report_status("   %s", f.name.c_str());
  return true;
}

// Works in two stages: a scan for the lines that describe the grid, ended by DIM, then the DIM
// step, which reads the coordinates and writes the files. A project without grid files counts as
// success, and only the first file of the list is converted.
bool GRID2Dbuilder::write_text(const std::string& folder) {
  if (files.empty()) {
    report_status("Project contains no 2D_Grid data, conversion complete.\n");
    return true;
  }
  const SkFile gridFile(files.front().c_str());
  SkFileReader in;
  if (!in.Open(gridFile.DiskPath())) {
    report_error("2D Grid : Write_File - Error opening grid file [%s]: %s!\n", gridFile.DiskPath(),
                 oxu::builders::read_failure(gridFile).c_str());
    return false;
  }
  // Words that are no numbers read as 0 and are told when the grid is written or given up.
  oxu::InputDamage damage(gridFile.DiskPath());
  int ydir = 1;
  int words = read_model_line(in);
  report_status("Writing 2D_GRID Output files : \n");
  // `words` outlives the loop and tells how it ended: negative at the end of the file, otherwise
  // stopped on a DIM line.
  for (; words >= 0; words = read_model_line(in)) {
    const std::string key = model_word(in, 0);
    if (key == "TYPE") {
      int type = 0;
      // A TYPE whose word is no integer, or is other than 1, stays on the node-centred road.
      if (in.WordToInt(1, type) && type == 1) {
        // The cell-centred reader reads the file again from its start and tells its damage.
        damage.forget();
        in.Close();
        // The y direction found so far is a local and is not passed on; the other road finds the
        // IJ line for itself.
        return Write_CellCent_File(*this);
      }
    } else if (key == "IJ") {
      if (model_word(in, 2) == "-x") {
        report_error("2D Grid : Write_File - Negative X directions are not currently supported\n");
        return false;
      }
      if (model_word(in, 1) == "-y") ydir = -1;
    } else if (key == "ORIGIN") {
      if (!oxu::read_number(in, 1, origin_x, damage) || !oxu::read_number(in, 2, origin_y, damage) ||
          !oxu::read_number(in, 3, origin_z, damage)) {
        report_error("2D Grid : Write_File - Error reading coordinates from file.");
        return false;
      }
    } else if (key == "ROTZ") {
      if (!oxu::read_number(in, 1, rotation_z, damage)) {
        report_error("2D Grid : Write_File - Error reading coordinates from file.");
        return false;
      }
    } else if (key == "DIM") {
      // Leaves DIM as the reader's current line, because the sizes are taken from its words after
      // the loop.
      break;
    }
  }
  // A file of no "DIM" line (empty, binary, of other text) holds no grid: it fails as a missing
  // one does.
  if (words < 0) {
    damage.tell();
    report_error("2D Grid : Write_File - No grid in %s: it holds no DIM line, nothing converted.\n",
                 damage.named().c_str());
    return false;
  }

  // The DIM step.
  make_transform();
  int nx = 0, ny = 0;
  // Line number and soundness are noted now, since reading the coordinates moves the reader off
  // the DIM line.
  const int dimLine = in.CurrentLineNumber();
  const bool dimSound = oxu::is_number(model_word(in, 1).c_str()) && oxu::is_number(model_word(in, 2).c_str());
  // A size beyond what an int holds, or holding no number at all ("nan"), is named as the file
  // spells it (and told once: not as a word read as 0 besides).
  const bool beyond = oxu::builders::dimension_unsound(in, 1) || oxu::builders::dimension_unsound(in, 2);
  if (!beyond && (!oxu::read_number(in, 1, nx, damage) || !oxu::read_number(in, 2, ny, damage))) {
    report_error("2D Grid : Write_File - Error reading grid dimensions.");
    return false;
  }
  // Widening before the multiplication matters: 100000 by 100000 would overflow an int. A size of
  // 0 passes and gives files without node rows.
  if (beyond || nx < 0 || ny < 0 || static_cast<long long>(nx) * ny > kMaxGridNodes) {
    report_error("2D Grid : Write_File - Invalid grid dimensions [%s %s].\n",
                 beyond ? model_word(in, 1).c_str() : std::to_string(nx).c_str(),
                 beyond ? model_word(in, 2).c_str() : std::to_string(ny).c_str());
    return false;
  }
  std::vector<double> X, Y;
  if (!oxu::builders::read_grid_lines(in, nx, X, damage)) {
    report_error("2D Grid : Write_File - Error reading x grid definitions.");
    return false;
  }
  if (!oxu::builders::read_grid_lines(in, ny, Y, damage)) {
    report_error("2D Grid : Write_File - Error reading y grid definitions.");
    return false;
  }
  bool linesTold = false;  // the data sets of a grid told for its surplus lines are not told again
  // When a size was no number and was read as 0, the expected count means nothing, so surplus
  // lines are not looked for.
  if (dimSound) {
    // Coordinate lines beyond the DIM counts are told; the values read are those counted.
    oxu::builders::SurplusRows surplus(damage, "coordinate lines");
    surplus.expect(static_cast<long long>(nx) + ny, "DIM " + std::to_string(nx) + " " + std::to_string(ny) +
                                                        " at line " + std::to_string(dimLine));
    // Stops at the end of the file or at the first line that is not taken as a coordinate. That
    // line is used up, which does no harm because nothing more is read from the file.
    while (read_model_line(in) >= 0 && surplus.take(model_word(in, 0))) {
    }
    surplus.tell();
    linesTold = surplus.surplus_told();
  }
  in.Close();

  const std::size_t nodes = static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny);
  // The data index of node (a, b): rows of the data sets run from the last y line down when the
  // y direction is negative.
  auto data_index = [&](int a, int b) {
    // With nx 4 and ny 3, node (1, 0) has index 1 when y is positive, and 1 + 2 * 4 = 9 when it is
    // negative.
    return static_cast<long long>(a) + static_cast<long long>(ydir == 1 ? b : ny - 1 - b) * nx;
  };

  const int n = converter->count_datasets_with_id(kGridKey);
  grid_dataset_count = n;
  // Tested before the field file is opened, so a grid without data sets leaves no file begun.
  if (n == 0) {
    report_error("2D Grid : Write_File - No data set of the grid %s: nothing converted.\n", damage.named().c_str());
    return false;
  }
  const bool compress = converter->compress;
  const OutputFile fieldFile = oxu::builders::output_file(
      folder, oxu::clean_output_name(std::string("2DG_") + gridFile.GetFileTitle().c_str() + (compress ? ".efz" : ".eff")));
  FieldFileWriter field;
  if (!field.open(fieldFile.path, compress)) {
    report_error("2D Grid : Write_File - Could not open [%s] for output: %s\n", fieldFile.name.c_str(), field.reason().c_str());
    return false;
  }
  char units[20] = {};
  converter->lookup_units("Length Units", "", units, sizeof units);
  field.comment("# GMStoOXU generated field file");
  field.line("DEFINITION Mesh_Struct+Node_Data");
  field.line("NSPACE 2");
  field.structured_2d(nx, ny, units);
  field.count("NUM_NODE_DATA", n);
  field.line("NODES IN_FILE");
  // X runs fastest here, and the data rows at the end must keep to that order.
  for (std::size_t b = 0; b < Y.size(); ++b)
    for (std::size_t a = 0; a < X.size(); ++a) {
      double x = 0.0, y = 0.0;
      node_position(X, Y, a, b, x, y);
      field.lf(x).blank().lf(y).blank().lf(0.0).end();
    }

  grid_datasets.assign(static_cast<std::size_t>(n), nullptr);
  std::vector<std::string> surfaceNames;
  // Each exit from here on calls this, so that pointers to the converter's data sets do not stay
  // in the builder after the write.
  auto release = [&] { grid_datasets.clear(); };
  NameClaims claims;
  // One pass serves two outputs: the definition goes to the field file, which stays open, while
  // the data set's own surface file is opened, filled and closed.
  for (int d = 0; d < n; ++d) {
    oxu::GMSDataSet* set = converter->find_dataset_by_id(d, kGridKey);
    grid_datasets[static_cast<std::size_t>(d)] = set;
    const std::string name = oxu::formats::clean_file_name(set->name, false);
    field.data_def("NODE_DATA_DEF", d, DataDef::InFile(name, std::to_string(d)));
    const OutputFile f = oxu::builders::grid_surface_file(folder, claims, name);
    TextOut out;
    if (!out.open(f.path, false)) {
      report_error("2D Grid : Write_File - Could not open [%s] for output: %s\n", f.path.c_str(), out.reason().c_str());
      release();
      return false;
    }
    // A data set without a time step left gives 0.0 at every node.
    const oxu::TimeStep* step = set->next_time_step();
    oxu::builders::check_length(*set, step, nodes, "nodes of the grid", damage, linesTold);
    oxu::formats::write_surface_head(out);
    for (int b = 0; b < ny; ++b)
      for (int a = 0; a < nx; ++a) {
        double x = 0.0, y = 0.0;
        node_position(X, Y, static_cast<std::size_t>(a), static_cast<std::size_t>(b), x, y);
        oxu::formats::write_surface_point(out, x, y, oxu::builders::first_value(step, data_index(a, b)));
      }
    if (!oxu::builders::close_output(out, kWho)) {
      release();
      return false;
    }
    surfaceNames.push_back(f.name);
  }

  std::vector<const oxu::TimeStep*> steps;
  for (oxu::GMSDataSet* set : grid_datasets) {
    // The surface pass has already moved each data set on by one time step; without the rewind the
    // field file would take a later step. The steps are gathered together because a field row
    // needs the values of all data sets at one node.
    set->rewind();
    steps.push_back(set->next_time_step());
  }
  field.line("NODE_DATA_START");
  for (int b = 0; b < ny; ++b) {
    for (int a = 0; a < nx; ++a) {
      for (const oxu::TimeStep* step : steps) field.lf(oxu::builders::first_value(step, data_index(a, b))).blank();
      field.end();
    }
  }
  if (!oxu::builders::close_output(field, kWho)) {
    release();
    return false;
  }
  // Names are reported only once the field file has closed well, whereas the HDF5 road reports
  // each surface as it is finished.
  report_status("   %s", fieldFile.name.c_str());
  for (const std::string& name : surfaceNames) report_status("   %s", name.c_str());
  release();
  return true;
}
