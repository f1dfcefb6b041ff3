// The side files of a converted MODFLOW grid that its field files name by name: node
// coordinates, node layers, node elevations and cell connectivity. The MODFLOW conversion
// writes them; an MT3D conversion of the same grid writes them when no MODFLOW conversion of
// its run did, so that its field files never name a file that is not there.
#pragma once

#include <functional>
#include <string>

#include "converters/NodeMesh.h"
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

// The four grid side files, one after the other; false when any could not be written (each
// reported).
bool write_grid_side_files(const std::string& folder, bool compress, const char* who, const char* statusEnd,
                           const NodeMesh& mesh, const CellGrid& cells, const GridPlacement& placement);

}  // namespace oxu::builders
