// GRID2Dbuilder: the 2-D grid of a project as one surface file per data set and one structured
// field file. Node-centred text grids and HDF5 grids are written by Write_File itself; a text
// grid declared cell-centred ("TYPE 1") is handed to Write_CellCent_File, which estimates node
// values from the cells.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/Sk1DArray.h"
#include "foundation/SkFileReader.h"
#include "foundation/Sk4X4Matrix.h"
#include "project/FileBuilder.h"
#include "project/GMSDataSet.h"
#include "project/builders/BuilderSupport.h"

class GRID2Dbuilder : public FileBuilder {
 public:
  bool Write_File() override;
  // Forgets the placement and data sets of an earlier conversion.
  void start_run() {
    origin_x = origin_y = origin_z = rotation_z = 0.0;
    transform.reset();
    grid_datasets.clear();
    grid_time_steps.clear();
    grid_dataset_count = 0;
  }

  // The first component of value `index` (truncated) of data set d's chosen time step; 0.0 when
  // that step holds no such value.
  double cell_value(int d, double index) const;

  // Grid origin and rotation (degrees about z) last read; they stay for the next grid file.
  double origin_x = 0.0, origin_y = 0.0, origin_z = 0.0;
  double rotation_z = 0.0;
  // Grid to world: the rotation after the translation by the origin.
  std::unique_ptr<Sk4X4Matrix> transform;
  // The grid's data sets (owned by the converter) and their chosen time steps, during one write.
  std::vector<oxu::GMSDataSet*> grid_datasets;
  std::vector<const oxu::TimeStep*> grid_time_steps;
  int grid_dataset_count = 0;

  // Sets `transform` from the origin and rotation (created when there is none).
  void make_transform();
  // x and y of node (a, b) of the grid lines X and Y through `transform`: computed where it is
  // written, since a table of every node would outweigh the grid's data.
  void node_position(const std::vector<double>& X, const std::vector<double>& Y, std::size_t a, std::size_t b,
                     double& x, double& y) const {
    double z = 0.0;
    x = X[a], y = Y[b];
    transform->transformPoint(x, y, z);
  }

 private:
  bool write_hdf5(const std::string& folder);
  bool write_text(const std::string& folder);
};

// Whether grid node (row, col) is a corner of a cell whose status is 1. Cell (r, c) of a grid of
// nrows by ncols cells has its status at (nrows - 1 - r) * ncols + c; a status list shorter
// than that grows with its fill value.
bool grid_node_active(Sk1DArray<int>& status, int nrows, int row, int col, int ncols);

// The cell-centred road of a text grid: reads the builder's grid file again from its start.
bool Write_CellCent_File(GRID2Dbuilder& builder);

namespace oxu::builders {

// The data-set key of a 2-D grid's data sets (object type 4, object id 0).
constexpr double kGridKey = 0.04;
// Most nodes a grid may have.
constexpr long long kMaxGridNodes = 1LL << 24;

// Reads `count` grid-line coordinates, the first word of each next line; false when the file
// ends first. Words that are no numbers read as 0 and go to `damage`.
bool read_grid_lines(SkFileReader& in, int count, std::vector<double>& values, InputDamage& damage);

// The surface file "2DG_<name>.gmf" of a grid's data set (name cleaned of blanks and tabs); a
// name that prints like one taken before gets a suffix.
OutputFile grid_surface_file(const std::string& folder, NameClaims& claims, const std::string& name);

}  // namespace oxu::builders
