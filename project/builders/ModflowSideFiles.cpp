// MODFLOWbuilder::Run, the side files that follow the last step: node coordinates, layers,
// elevations, connectivity and the cell porosities.
#include <string>

#include "project/builders/BuilderSupport.h"
#include "project/builders/GridSideFiles.h"
#include "project/builders/ModflowRun.h"

using namespace oxu::builders::modflow;

// Combines the results of two writers: the grid's own files, then this model's porosity file,
// filled from the transport model if there is one and from per-layer values if not.
bool MODFLOWbuilder::Run::write_side_files() {
  oxu::builders::GridPlacement placement;
  placement.rot_z = placement_.rot_z, placement.origin_x = placement_.origin_x, placement.origin_y = placement_.origin_y;
  // The MT3D conversion passes the same grid_sides_written record, so it need not write this
  // grid's files again.
  bool sides_written = oxu::builders::write_grid_side_files(general_, compress_, kWho, "", mesh_, cells_, placement,
                                                            model_.superfile.DiskPath(), owner_.grid_sides_written);
  SkArray<double> porosity(static_cast<int>(ncells_), 1, 1, 1, 0.0);
  if (transport_exists_) {
    b_.read_POR(porosity, model_.transport);
  } else if (porosity.count() == ncells_) {
    // Cells are numbered layer by layer: with plane_ 100, l 2 and i 5 give cell 205. Layers beyond
    // layer_porosity_ keep 0.0.
    for (int l = 0; l < b_.nlayers && static_cast<std::size_t>(l) < layer_porosity_.size(); ++l)
      for (long long i = 0; i < plane_; ++i)
        porosity.data[l * plane_ + i] = layer_porosity_[static_cast<std::size_t>(l)];
  }
  // The call stands left of && so that the porosity file is still written after a grid file
  // failed.
  sides_written = oxu::builders::write_side_file(folder_, por_name_, compress_, kWho, "", [&](oxu::formats::TextOut& out) {
    out.line("# GMStoOXU generated cell porosity value file");
    mesh_.for_each_active_cell(cells_, [&](int, int, int, long long n) {
      out.lf(porosity.count() == ncells_ ? porosity.data[n] : 0.0).end();
    });
  }) && sides_written;
  return sides_written;
}
