// The flow-data sections of write_to_OXU: each time step's boundary and source terms as rows of
// cell centres and values.
#include <cstdio>
#include <string>

#include "converters/output/ModelOutput.h"
#include "converters/Reporter.h"

namespace oxu {

namespace {

// " (and n more)" for the cases after the first of `count`, or "".
std::string more(long long count) {
  return count > 1 ? " (and " + std::to_string(count - 1) + " more)" : std::string();
}

}  // namespace

// Each coordinate is the midpoint of the cell's two bounding values, carried by transform_ from
// grid to model coordinates. When an index is outside the grid it returns false and leaves x, y
// and z unset, so a caller must not use them then.
bool ModelOutput::cell_center(int layer, int r, int c, double& x, double& y, double& z) const {
  if (layer < 0 || layer >= f_.nlay || r < 0 || r >= f_.nrow || c < 0 || c >= f_.ncol) return false;
  // Elevations are indexed by the cell's place within a layer, row by row, with the surface as
  // second index. Surfaces layer and layer + 1 bound the cell, so elevations of 10 and 4 give z =
  // 7.
  const int i = r * f_.ncol + c;
  z = (grid_.elev_at(i, layer + 1) + grid_.elev_at(i, layer)) * 0.5;
  x = (mesh_.x(c) + mesh_.x(c + 1)) * 0.5;
  y = (mesh_.y(r) + mesh_.y(r + 1)) * 0.5;
  // The transform works in place on all three together, so it has to follow the averaging.
  transform_->apply(x, y, z);
  return true;
}

// Each record is list.nv floats: column, row, layer, then the value, with indices counted from 0.
// Further floats in a record are skipped over by the stride.
void ModelOutput::write_list_section(TextOut& out, const char* keyword, const char* console, SkArray<float>& list,
                                     const char* tail) {
  std::printf("%s", console);
  out.line(keyword);
  // The keyword is already out by now, so a list without usable records still leaves its heading.
  // Fewer than 4 floats per record would make rec[3] read past the record.
  if (list.data == nullptr || list.nv < 4) return;
  const long long records = list.count() / list.nv;
  long long outside = 0, first = -1;  // records left out, the first of them
  for (long long i = 0; i < records; ++i) {
    const float* rec = list.data + i * list.nv;
    double x, y, z;
    // Column, row and layer are stored as floats; out-of-grid or damaged records are left out.
    const bool inGrid =
        rec[0] >= 0 && rec[0] < f_.ncol && rec[1] >= 0 && rec[1] < f_.nrow && rec[2] >= 0 && rec[2] < f_.nlay;
    // The floats are tested before the casts because a cast truncates: a column of -0.5 would
    // become 0 and pass. A NaN fails every comparison and is left out too.
    if (!inGrid ||
        !cell_center(static_cast<int>(rec[2]), static_cast<int>(rec[1]), static_cast<int>(rec[0]), x, y, z)) {
      if (outside++ == 0) first = i;
      continue;
    }
    const double value[1] = {static_cast<double>(rec[3])};
    formats::write_flow_row(out, x, y, z, value, tail);
  }
  // One message covers the whole section: with records 7, 9 and 12 outside it says "record 7 (and
  // 2 more)".
  if (outside > 0)
    Reporter::console().error("MODFLOW : Write_File - %s of [%s] at time %g: record %lld%s lies outside the grid; left "
                              "out.\n",
                              keyword, f_.budget_file_name().c_str(), f_.current_time, first, more(outside).c_str());
}

// The term holds one entry per cell of a single layer's plan, row by row: first the layer the
// value applies to, then the value.
void ModelOutput::write_grid_section(TextOut& out, const char* keyword, const char* console, SkArray<float>& term) {
  std::printf("%s", console);
  out.line(keyword);
  const long long cells2d = static_cast<long long>(f_.nrow) * f_.ncol;
  if (term.data == nullptr || term.nv < 2 || term.count() < cells2d * term.nv) {
    // An absent term leaves just the heading, without a message; one that is present but too short
    // is reported.
    if (term.data != nullptr)
      Reporter::console().error(
          "MODFLOW : Write_File - %s of [%s] at time %g does not cover the grid; no rows written.\n", keyword,
          f_.budget_file_name().c_str(), f_.current_time);
    return;
  }
  long long outside = 0;  // cells left out
  int first_r = 0, first_c = 0;
  for (int r = 0; r < f_.nrow; ++r)
    for (int c = 0; c < f_.ncol; ++c) {
      // With ncol = 10 and nv = 2, row 2 column 3 is entry 23, which starts at float 46. The
      // widening to long long keeps the product from overflowing int.
      const float* v = term.data + (static_cast<long long>(r) * f_.ncol + c) * term.nv;
      double x, y, z;
      // Written as a negated range test so that a NaN layer counts as outside and never reaches
      // the cast.
      if (!(v[0] >= 0 && v[0] < f_.nlay) || !cell_center(static_cast<int>(v[0]), r, c, x, y, z)) {
        if (outside++ == 0) first_r = r, first_c = c;
        continue;
      }
      const double value[1] = {static_cast<double>(v[1])};
      formats::write_flow_row(out, x, y, z, value);
    }
  if (outside > 0)
    Reporter::console().error("MODFLOW : Write_File - %s of [%s] at time %g: the layer of row %d column %d%s lies "
                              "outside the grid; left out.\n",
                              keyword, f_.budget_file_name().c_str(), f_.current_time, first_r, first_c,
                              more(outside).c_str());
}

// The step's heading comes before its sections. run() calls this once the previous step's field
// file is complete, and marks the flow file after it, so a mark always falls between whole steps.
void ModelOutput::write_flow_sections(TextOut& out, const std::string& date) {
  ConverterFactory& f = f_;
  formats::write_flow_step(out, f.total_steps <= 1, date);
  if (f.has_drains) write_list_section(out, "DRAINS", "writing drains\t\t\t\t\t\t\t\t\t\t\t\t\t\r", f.drains, " 6.0");
  if (f.has_wells) write_list_section(out, "WELLS", "writing wells\t\t\t\t\t\t\t\t\t\t\t\t\t\r", f.wells, " 0.0");
  if (f.has_constant_head)
    write_list_section(out, "CONSTANT_HEAD", "writing constant head\t\t\t\t\t\t\t\t\t\t\t\r", f.constant_head, "");
  if (f.has_head_dep_bounds)
    write_list_section(out, "GENERAL_HEAD", "writing general head\t\t\t\t\t\t\t\t\t\t\t\r", f.head_dep_bounds, "");
  if (f.has_river_leakage)
    write_list_section(out, "RIVER_LEAKAGE", "writing river leakage\t\t\t\t\t\t\t\t\t\t\t\r", f.river_leakage, "");
  if (f.has_recharge) write_grid_section(out, "RECHARGE", "writing recharge\t\t\t\t\t\t\t\t\t\t\t\t\r", f.recharge);
  if (f.has_et) write_grid_section(out, "ET", "writing et\t\t\t\t\t\t\t\t\t\t\t\t\t\t\r", f.et);
  if (f.has_storage) {
    std::printf("writing storage\t\t\t\t\t\t\t\t\t\t\t\t\t\r");
    out.line("STORAGE");
    const Sk1DArray<float>& s = f.storage;
    mesh_.for_each_active_cell(grid_, [&](int l, int r, int c, long long cell) {
      // Storage is indexed by the cell number over all layers. Cells past the end of a short array
      // and cells with exactly zero storage get no row, unlike zero values in the sections above,
      // which are passed on.
      if (cell >= s.size || s.data[cell] == 0.0f) return;
      double x, y, z;
      cell_center(l, r, c, x, y, z);
      const double value[1] = {static_cast<double>(s.data[cell])};
      formats::write_flow_row(out, x, y, z, value);
    });
  }
}

}  // namespace oxu
