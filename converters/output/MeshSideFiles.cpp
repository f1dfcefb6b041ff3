// The mesh side files of write_to_OXU, written after the last time step: node coordinates, the
// geologic layer and elevation node values, the cell connectivity and the cell porosity.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "converters/output/ModelOutput.h"

namespace oxu {

bool ModelOutput::open_side(TextOut& out, const std::string& path) {
  if (out.open(path, f_.compress)) return true;
  print_cannot_open(path, out);
  return false;
}

bool ModelOutput::write_side_files(TextOut& out) {
  ConverterFactory& f = f_;
  mesh_.release_weights();  // the node elevations stay (worked out here where no step did)
  // A file that cannot be written is reported and the next one follows.
  bool all = true;
  auto side = [&](const std::string& path, auto write) {
    if (!open_side(out, path)) {
      all = false;
      return;
    }
    write();
    all = finish(out, path, true) && all;
  };
  side(general_ + "/node_coordinates.xyz", [&] {
    out.line("# GMStoOXU generated node coordinates file");
    node_ranges(out, node_lines([&](TextOut& part, int level, int r, int c) {
      double x = mesh_.x(c), y = mesh_.y(r), z = mesh_.z_at(level, r, c);
      transform_->apply(x, y, z);
      formats::write_node_coordinate_row(part, x, y, z);
    }), 36);
    out.end();
  });
  if (f.out_geo_layers) side(general_ + "/geo_layers.nd", [&] {
    out.line("# GMStoOXU generated geo_layer data file");
    // The same line for every node of a layer: copied from a block of many lines, in ranges of
    // lines made side by side. ends[l]: the lines of layers 0 to l.
    constexpr long long kBlockLines = 4096, kRangeLines = 16 * kBlockLines;
    std::vector<std::string> blocks(static_cast<std::size_t>(f.nlay));
    std::vector<long long> ends(static_cast<std::size_t>(f.nlay));
    long long lines = 0;
    for (int l = 0; l < f.nlay; ++l) {
      TextOut line(TextOut::InMemory{});
      line.d(l).end();
      for (long long k = 0; k < kBlockLines; ++k) blocks[static_cast<std::size_t>(l)] += line.kept();
      lines += 2LL * mesh_.active_count(l);
      ends[static_cast<std::size_t>(l)] = lines;
    }
    out.ranges(static_cast<std::size_t>((lines + kRangeLines - 1) / kRangeLines), 1,
               [&](std::size_t first, std::size_t end, TextOut& part) {
                 long long at = static_cast<long long>(first) * kRangeLines;
                 const long long stop = std::min(lines, static_cast<long long>(end) * kRangeLines);
                 std::size_t l = static_cast<std::size_t>(std::upper_bound(ends.begin(), ends.end(), at) - ends.begin());
                 for (; at < stop; ++l) {
                   const std::string_view block = blocks[l];
                   const std::size_t lineBytes = block.size() / kBlockLines;
                   for (long long left = std::min(stop, ends[l]) - at; left > 0;) {
                     const long long take = std::min(left, kBlockLines);
                     part.bytes(block.substr(0, static_cast<std::size_t>(take) * lineBytes));
                     left -= take;
                     at += take;
                   }
                 }
               });
  });
  if (f.out_elevation_nodes) side(general_ + "/elevations.nd", [&] {
    out.line("# GMStoOXU generated elevation data file");
    node_ranges(out, node_lines([&](TextOut& part, int level, int r, int c) {
      double x = mesh_.x(c), y = mesh_.y(r), z = mesh_.z_at(level, r, c);
      transform_->apply(x, y, z);
      part.lf_end(z);
    }), 12);
  });
  side(general_ + "/connectivity.conn", [&] {
    out.line("# GMStoOXU generated cell connectivity file");
    cell_ranges(out, [&](TextOut& part, int l, int r, int c, long long) {
      int nodes[8];
      mesh_.cell_nodes(l, r, c, nodes);
      formats::write_connectivity_row(part, nodes, formats::ConnRow::BlankBetween);
    }, 64);
  });
  if (f.out_porosity) side(modflow_ + "/" + stepFile_.porosityName, [&] {
    out.line("# GMStoOXU generated cell porosity value file");
    const Sk1DArray<double>& pv = f.por_values;
    const Sk1DArray<double>& lp = f.layer_porosity;
    cell_ranges(out, [&](TextOut& part, int l, int, int, long long cell) {
      double p = 0.0;
      if (pv.size > 0 && cell < pv.size)
        p = pv.data[cell];
      else if (l < lp.size)
        p = lp.data[l];
      part.lf_end(p);
    }, 12);
  });
  return all;
}

}  // namespace oxu
