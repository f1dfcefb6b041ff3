// MODFLOWbuilder::Run, the side files that follow the last step: node coordinates, layers,
// elevations, connectivity and the cell porosities.
#include <string>

#include "project/builders/BuilderSupport.h"
#include "project/builders/ModflowRun.h"

using namespace oxu::builders::modflow;

bool MODFLOWbuilder::Run::write_side_files() {
  bool sides_written = true;
  auto side = [&](const std::string& in, const std::string& name, auto write) {
    oxu::formats::TextOut out;
    const std::string path = GMStoOXU::output_path(in, name);
    if (!out.open(path, compress_)) {
      report_error(kCannotOpen, path.c_str(), out.reason().c_str());
      sides_written = false;
      return;
    }
    write(out);
    if (!oxu::builders::close_output(out, kWho)) {
      sides_written = false;
      return;
    }
    report_status("   %s", name.c_str());
  };
  side(general_, "node_coordinates.xyz", [&](oxu::formats::TextOut& out) {
    const oxu::GridTransform transform(placement_.rot_z, placement_.origin_x, placement_.origin_y, 0.0);
    out.line("# GMStoOXU generated node coordinates file");
    mesh_.for_each_active_node([&](int, int, int r, int c, long long node) {
      double x = mesh_.x(c), y = mesh_.y(r), z = mesh_.z(node);
      transform.apply(x, y, z);
      oxu::formats::write_node_coordinate_row(out, x, y, z);
    });
    out.end();
  });
  side(general_, "geo_layers.nd", [&](oxu::formats::TextOut& out) {
    out.line("# GMStoOXU generated geo_layer data file");
    for (int l = 0; l < b_.nlayers; ++l)
      for (long long k = 0; k < 2LL * mesh_.active_count(l); ++k) out.d(l).end();
  });
  side(general_, "elevations.nd", [&](oxu::formats::TextOut& out) {
    out.line("# GMStoOXU generated elevation data file");
    mesh_.for_each_active_node([&](int, int, int, int, long long node) { out.lf(mesh_.z(node)).end(); });
  });
  side(general_, "connectivity.conn", [&](oxu::formats::TextOut& out) {
    out.line("# GMStoOXU generated cell connectivity file");
    mesh_.for_each_active_cell(cells_, [&](int layer, int r, int c, long long) {
      int nodes[8];
      mesh_.cell_nodes(layer, r, c, nodes);
      oxu::formats::write_connectivity_row(out, nodes, oxu::formats::ConnRow::BlankBetween);
    });
  });
  SkArray<double> porosity(static_cast<int>(ncells_), 1, 1, 1, 0.0);
  if (transport_exists_) {
    b_.read_POR(porosity, model_.transport);
  } else if (porosity.count() == ncells_) {
    for (int l = 0; l < b_.nlayers && static_cast<std::size_t>(l) < layer_porosity_.size(); ++l)
      for (long long i = 0; i < plane_; ++i)
        porosity.data[l * plane_ + i] = layer_porosity_[static_cast<std::size_t>(l)];
  }
  side(folder_, por_name_, [&](oxu::formats::TextOut& out) {
    out.line("# GMStoOXU generated cell porosity value file");
    mesh_.for_each_active_cell(cells_, [&](int, int, int, long long n) {
      out.lf(porosity.count() == ncells_ ? porosity.data[n] : 0.0).end();
    });
  });
  return sides_written;
}
