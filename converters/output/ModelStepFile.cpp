// The step files of write_to_OXU: each time step's heads and budget terms read, then its node
// and cell rows made side by side and written; the file closes on a thread of its own.
#include <cstdio>
#include <string_view>

#include "converters/output/ModelOutput.h"
#include "converters/Reporter.h"

namespace oxu {

namespace {

// Values gathered and formatted as "%lf" a run at a time, each followed by `tail`: node and cell
// heads go out this way.
struct HeadRun {
  static constexpr std::size_t kLength = 64;
  double values[kLength];
  std::size_t k = 0;

  void add(TextOut& part, double value, std::string_view tail) {
    values[k++] = value;
    if (k == kLength) flush(part, tail);
  }
  void flush(TextOut& part, std::string_view tail) {
    part.lf_run({values, k}, tail);
    k = 0;
  }
};

// The head a cell row shows: a head of -888.0 gives the bottom elevation of the cell (2-D index
// i, layer l).
double shown_head(const float* heads, const CellGrid& grid, int i, int l, long long cell) {
  const double head = static_cast<double>(heads[cell]);
  return head == -888.0 ? grid.elev_at(i, l + 1) : head;
}

// The cell rows of a step file that holds the cell heads alone, "%lf \r\n" each, kept until
// flush() and formatted a run at a time.
struct HeadRows {
  const float* heads;
  CellGrid grid;
  int ncol;
  HeadRun run{};

  void operator()(TextOut& part, int l, int r, int c, long long cell) {
    run.add(part, shown_head(heads, grid, r * ncol + c, l, cell), " \r\n");
  }
  void flush(TextOut& part) { run.flush(part, " \r\n"); }
};

}  // namespace

void ModelOutput::write_step(FieldFileWriter& out) {
  ConverterFactory& f = f_;
  const formats::ModflowStepFile& file = stepFile_;

  formats::write_modflow_step_definitions(out, file);

  if (nodeData_ > 0) out.line("NODE_DATA_START");
  // The step's results are read before any row is made: the node and cell rows go out as one run.
  if (f.out_head_nodes || f.out_head_cells) f.parseHED_data();
  if (f.out_ccf_cells || f.out_flow_data) {
    if (f.mt3d_link != 0)
      f.parseMT3D_CCF_data();
    else
      f.parseCCF_data();
  }
  const float* heads = f.out_head_nodes || f.out_head_cells ? step_heads() : nullptr;
  // The heads of a level row's nodes, formatted a run at a time.
  auto node_heads = [&](TextOut& part, int level, int r, auto&& pick) {
    HeadRun run;
    mesh_.weighted_row_of(level, r, heads, -999.0, [&](int c, double value) {
      if (pick(c)) run.add(part, value, "\r\n");
    });
    run.flush(part, "\r\n");
  };
  // What a cell row reads, taken by value: the loop over the cells then keeps it in registers
  // instead of loading it again after every byte it writes.
  const formats::CellColumns columns = formats::cell_columns(file);
  const CellGrid grid = grid_;
  const int ncol = f.ncol;
  const float* flowData = f.face_flows.data;
  const long long flowCells = f.face_flows.ni, flowValues = f.face_flows.nv, flowCount = f.face_flows.count();
  const int* materialData = f.material_ids.data;
  const int materialCount = f.material_ids.size;
  auto cell_row = [=](TextOut& part, int l, int r, int c, long long cell) {
    const int i = r * ncol + c;
    // Only the values the file holds are looked up.
    double values[6] = {};
    if (columns.head) values[0] = shown_head(heads, grid, i, l, cell);
    if (columns.flows)
      for (int v = 0; v < 3; ++v) {
        const long long at = cell * flowValues + v;
        values[1 + v] = flowData != nullptr && cell < flowCells && v < flowValues && at < flowCount
                            ? static_cast<double>(flowData[at])
                            : 0.0;
      }
    if (columns.top) values[4] = grid.elev_at(i, l);
    if (columns.bottom) values[5] = grid.elev_at(i, l + 1);
    int material = 0;
    if (columns.material) {
      if (materialCount == 1)
        material = materialData[0];
      else if (materialCount > 1 && cell < materialCount)
        material = materialData[cell];
    }
    formats::write_modflow_cell_row(part, columns, values, material);
  };
  if (columns.head && !columns.flows && !columns.top && !columns.bottom && !columns.material) {
    // The heads alone (the common case): a grid row's heads are formatted a run at a time.
    step_ranges(out, f.out_head_nodes, node_heads, cellData_ > 0, HeadRows{heads, grid, ncol});
  } else {
    step_ranges(out, f.out_head_nodes, node_heads, cellData_ > 0, cell_row);
  }
  // The file's last bytes are written and the file closed while the next step is made.
  out.close_later();
}

bool ModelOutput::step_written(FieldFileWriter& out) {
  if (out.wait_closed()) return true;
  // The file never took its final name: its temporary one is gone too.
  Reporter::console().error("MODFLOW : Write_File - Cannot write %s.\n", out.error().c_str());
  return false;
}

}  // namespace oxu
