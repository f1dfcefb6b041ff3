/*
 * Writes a grid's side files through one shared path: a local helper skips a file already noted
 * for this grid, or else has it opened, filled, closed and reported, then notes it. The mesh
 * supplies the nodes and cells, and the caller's map carries what was written from one conversion
 * to the next.
 */
#include "project/builders/GridSideFiles.h"

#include "converters/HostHooks.h"
#include "converters/formats/SideFiles.h"
#include "project/GMStoOXU.h"
#include "project/builders/BuilderSupport.h"

namespace oxu::builders {

bool write_side_file(const std::string& folder, const std::string& name, bool compress, const char* who,
                     const char* statusEnd, const std::function<void(formats::TextOut&)>& write) {
  formats::TextOut out;
  const std::string path = GMStoOXU::output_path(folder, name);
  if (!out.open(path, compress)) {
    report_error("%s : Write_File - Cannot open %s for writing: %s.\n", who, path.c_str(), out.reason().c_str());
    return false;
  }
  write(out);
  // The callback returns nothing, so a failed write can only surface here, before the name is
  // reported as written.
  if (!close_output(out, who)) return false;
  report_status("   %s%s", name.c_str(), statusEnd);
  return true;
}

bool write_grid_side_files(const std::string& folder, bool compress, const char* who, const char* statusEnd,
                           const NodeMesh& mesh, const CellGrid& cells, const GridPlacement& placement,
                           const std::string& grid, GridSidesWritten& written) {
  bool all = true;
  auto side = [&](const char* name, const std::function<void(formats::TextOut&)>& write) {
    const std::string path = GMStoOXU::output_path(folder, name);
    // Path and grid must both match: a path noted for "a.mfs" is written again for "b.mfs", and
    // its note replaced.
    if (const auto done = written.find(path); done != written.end() && done->second == grid) return;
    const bool ok = write_side_file(folder, name, compress, who, statusEnd, write);
    // A failed file is not noted, so a later conversion tries it again.
    if (ok) written[path] = grid;
    // One failure makes the result false for good, yet the remaining files are still attempted.
    all = ok && all;
  };
  side("node_coordinates.xyz", [&](formats::TextOut& out) {
    const GridTransform transform(placement.rot_z, placement.origin_x, placement.origin_y, 0.0);
    out.line("# GMStoOXU generated node coordinates file");
    mesh.for_each_active_node([&](int, int, int r, int c, long long node) {
      double x = mesh.x(c), y = mesh.y(r), z = mesh.z(node);
      transform.apply(x, y, z);
      formats::write_node_coordinate_row(out, x, y, z);
    });
    out.end();
  });
  side("geo_layers.nd", [&](formats::TextOut& out) {
    out.line("# GMStoOXU generated geo_layer data file");
    // Layers count from 0: active counts of 3 and 2 give six lines of 0, then four of 1.
    for (int l = 0; l < cells.nlay; ++l)
      for (long long k = 0; k < 2LL * mesh.active_count(l); ++k) out.d(l).end();
  });
  side("elevations.nd", [&](formats::TextOut& out) {
    out.line("# GMStoOXU generated elevation data file");
    // Same node walk as the coordinates file, so the rows of both correspond.
    mesh.for_each_active_node([&](int, int, int, int, long long node) { out.lf(mesh.z(node)).end(); });
  });
  side("connectivity.conn", [&](formats::TextOut& out) {
    out.line("# GMStoOXU generated cell connectivity file");
    mesh.for_each_active_cell(cells, [&](int layer, int r, int c, long long) {
      int nodes[8];
      mesh.cell_nodes(layer, r, c, nodes);
      formats::write_connectivity_row(out, nodes, formats::ConnRow::BlankBetween);
    });
  });
  return all;
}

}  // namespace oxu::builders
