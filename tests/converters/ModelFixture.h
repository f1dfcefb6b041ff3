// Test helper: an in-memory block-centred model in a ConverterFactory, with per-step readers that
// the tests supply, in a project folder of its own.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "converters/ConverterFactory.h"
#include "converters/output/NodeMesh.h"
#include "foundation/TempDir.h"

class ModelFixture : public ConverterFactory {
 public:
  // A grid of nrow x ncol x nlay cells of width dx and height dy, all active; surface s lies at
  // 100 - 10 * s; one stress period with one step at time 1.0; project "site.gms".
  ModelFixture(int rows, int cols, int lays, double dx = 10.0, double dy = 10.0) {
    project_path = dir / "site.gms";
    std::ofstream(project_path) << "project\n";
    project_file.SetFile(project_path.c_str());
    nrow = rows, ncol = cols, nlay = lays;
    col_edges.set_size(0, 0.0);
    for (int c = 0; c <= ncol; ++c) col_edges[c] = c * dx;
    row_edges.set_size(0, 0.0);
    for (int r = 0; r <= nrow; ++r) row_edges[r] = (nrow - r) * dy;
    ibound.SetDimensions(nrow * ncol, 1, 1, nlay, 1);
    elevations.SetDimensions(nrow * ncol, 1, 1, nlay + 1, 0.0);
    for (int i = 0; i < nrow * ncol; ++i)
      for (int s = 0; s <= nlay; ++s) elev(i, s) = 100.0 - 10.0 * s;
    count_active();
    set_steps({{1.0}});
    length_units = "ft";
    time_units = "d";
    ref_time = oxu::DateFromParts(2000, 1, 1, 0, 0, 0);
  }

  // The grid as the model writer hands it to the node mesh.
  oxu::CellGrid cell_grid() {
    oxu::CellGrid g;
    g.nrow = nrow, g.ncol = ncol, g.nlay = nlay;
    g.col_edges = col_edges.data, g.row_edges = row_edges.data;
    g.status = ibound.data, g.status_cell = ibound.nv, g.status_layer = 1;
    g.status_count = static_cast<std::size_t>(ibound.count());
    g.elev = elevations.data, g.elev_cell = elevations.nv, g.elev_surface = 1;
    g.elev_count = static_cast<std::size_t>(elevations.count());
    return g;
  }
  int& status(int r, int c, int l) { return ibound.data[(r * ncol + c) * ibound.nv + l]; }
  double& elev(int i, int s) { return elevations.data[i * elevations.nv + s]; }
  void count_active() {
    active_per_layer.set_size(0, 0);
    for (int l = 0; l < nlay; ++l) {
      int n = 0;
      for (int r = 0; r < nrow; ++r)
        for (int c = 0; c < ncol; ++c) n += status(r, c, l) == 1;
      active_per_layer[l] = n;
    }
  }
  // Step times per stress period; shorter periods are padded with -1.0.
  void set_steps(const std::vector<std::vector<double>>& periods) {
    std::size_t most = 0;
    for (const auto& p : periods) most = std::max(most, p.size());
    nper = static_cast<int>(periods.size());
    step_times.SetDimensions(nper, static_cast<int>(most), 1, 1, -1.0);
    total_steps = 0;
    for (int i = 0; i < nper; ++i)
      for (std::size_t j = 0; j < periods[i].size(); ++j) {
        step_times(i, static_cast<int>(j), 0, 0) = periods[i][j];
        ++total_steps;
      }
  }
  void all_flags(bool on) {
    for (bool* b : {&out_elevation_nodes, &out_geo_layers, &out_head_nodes, &out_ccf_cells, &out_elev_top,
                    &out_elev_bottom, &out_material, &out_porosity, &out_head_cells, &out_flow_data})
      *b = on;
  }
  // Heads of every cell set to one value.
  void fill_heads(float value) {
    heads.set_size(0, 0.0f);
    heads.set_size(nrow * ncol * nlay, value);
  }

  void parseHED_data() override {
    head_times.push_back(current_time);
    if (on_heads) on_heads(*this);
  }
  void parseCCF_data() override {
    budget_times.push_back(current_time);
    if (on_budget) on_budget(*this);
  }
  void parseMT3D_CCF_data() override { ++link_reads; }
  bool write_MT3D(SkFile&, SkFile& conn, bool, int nodes, Results& weights, SkArray<double>& grid) override {
    mt3d_nodes = nodes;
    mt3d_weights = weights.total_nodes();
    mt3d_grid_ok = grid.ni == ncol + 1 && grid.nj == nrow + 1 && grid.nk == 2 * nlay && grid.nv == 4;
    mt3d_conn = conn.GetFileName().c_str();
    return true;
  }

  // Runs the writer and returns what it printed.
  std::string run() {
    testing::internal::CaptureStdout();
    write_to_OXU();
    return testing::internal::GetCapturedStdout();
  }
  std::string general(const std::string& name) const { return dir / ("general/" + name); }
  std::string modflow(const std::string& name) const { return dir / ("modflow/" + name); }

  TempDir dir;
  std::string project_path;
  std::function<void(ModelFixture&)> on_heads, on_budget;
  std::vector<double> head_times, budget_times;
  int link_reads = 0, mt3d_nodes = -1, mt3d_weights = -1;
  bool mt3d_grid_ok = false;
  std::string mt3d_conn;
};
