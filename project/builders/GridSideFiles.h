// The side files of a converted MODFLOW grid that its field files name by name: node
// coordinates, node layers, node elevations and cell connectivity. The MODFLOW and the MT3D
// conversion of a grid each need them: whichever of the two comes first in a run writes them,
// file by file, so that no field file names a file that is not there and none is written twice.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "converters/output/NodeMesh.h"
#include "converters/formats/TextOut.h"

namespace oxu::builders {

// Where a grid stands in the world: its rotation about z (degrees) and its origin's x and y.
struct GridPlacement {
  double rot_z = 0.0, origin_x = 0.0, origin_y = 0.0;
};

// Writes one side file `name` into `folder` (gzip when `compress` is set) through `write`, then
// reports "   <name>" (and `statusEnd`) as status. A file that cannot be opened or written is
// reported as "<who> : Write_File - Cannot open|write ..."; false then.
bool write_side_file(const std::string& folder, const std::string& name, bool compress, const char* who,
                     const char* statusEnd, const std::function<void(formats::TextOut&)>& write);

// The grid side files a conversion wrote: each file's path and the grid (its superfile, as on
// disk) it was written for.
using GridSidesWritten = std::map<std::string, std::string>;

// The four grid side files of the grid `grid`, one after the other: each that `written` holds
// for this grid already (a conversion of the same grid earlier in the run wrote it) is not
// written again; each written is noted there. False when any could not be written (each
// reported).
bool write_grid_side_files(const std::string& folder, bool compress, const char* who, const char* statusEnd,
                           const NodeMesh& mesh, const CellGrid& cells, const GridPlacement& placement,
                           const std::string& grid, GridSidesWritten& written);

}  // namespace oxu::builders
