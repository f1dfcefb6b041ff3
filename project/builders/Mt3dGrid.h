// The MODFLOW grid under an MT3D solution, read for the MT3D builder from the model's superfile,
// name file, discretisation file and basic package file through the shared GMS readers, with
// the MT3D builder's own messages and reading rules; then the node mesh over it.
#pragma once

#include "converters/gms/GmsGridFiles.h"
#include "converters/output/NodeMesh.h"
#include "foundation/SkFile.h"

class GMStoOXU;

namespace oxu::mt3d {

struct Grid {
  gms::DisGrid dis;
  gms::BasStatus bas;
  // The superfile's rotation about z (degrees) and origin x and y.
  double rot_z = 0.0, origin_x = 0.0, origin_y = 0.0;

  int nlay() const { return dis.nlay; }
  int nrow() const { return dis.nrow; }
  int ncol() const { return dis.ncol; }
  long long cells() const { return static_cast<long long>(dis.nlay) * dis.nrow * dis.ncol; }
  // Status of cell (r, c) of layer L: 1 active inside the crop, 2 cropped away, 0 inactive.
  int status(int layer, int r, int c) const {
    return bas.status[(static_cast<std::size_t>(r) * dis.ncol + c) * dis.nlay + layer];
  }
  // The grid in the node mesh's terms.
  CellGrid cell_grid() const;
};

// Reads the grid; false after a reported failure (error hook). Cells are cropped against the
// converter's extents.
bool ReadGrid(const SkFile& superfile, const GMStoOXU& converter, Grid& grid);

// Builds the node mesh over the grid, calling the start-progress hook with 0 and the layer count
// and the progress hook with each layer, once for the node elevations and once for the weights.
// False after a reported failure.
bool BuildMesh(const Grid& grid, NodeMesh& mesh);

}  // namespace oxu::mt3d
