// write_to_OXU: the converted file set of a model that a project reader left in the factory.
// The mesh is built once; then each time step gets its field file (closed before the next step
// begins), its time-control line and its flow-data sections; the side files follow the last step.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "converters/ConverterFactory.h"
#include "converters/HostHooks.h"
#include "converters/ModelPath.h"
#include "converters/NodeMesh.h"
#include "converters/TimeUnits.h"
#include "foundation/ParallelTasks.h"
#include "converters/formats/FieldFile.h"
#include "converters/formats/SideFiles.h"
#include "converters/formats/StagedFile.h"
#include "converters/formats/StepNames.h"

namespace oxu {

namespace {

using formats::FieldFileWriter;
using formats::TextOut;

// The console lines of the mesh stages.
class ConsoleProgress : public MeshProgress {
 public:
  void begin(MeshStage stage) override {
    switch (stage) {
      case MeshStage::Nodes: std::printf("Setting node values\t\t\t\t\t\t\t\t\t\t\t\t\t\r"); break;
      case MeshStage::SurfaceGrid: std::printf("interp2D\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\r"); break;
      case MeshStage::Elevations: std::printf("project 2d\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\r"); break;
      case MeshStage::CellGrid: std::printf("interp 3d\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\r"); break;
      case MeshStage::Weights: std::printf("project 3d\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\r"); break;
    }
  }
};

// The node lines of the two sheets that lie on one level (a layer's bottom sheet and the next
// layer's top sheet) are the same, node for node: the first of the two node rows keeps the lines
// of its level row, and the second copies them instead of working them out again. Rows made side
// by side meet through each slot's state; a row that finds no lines kept for it makes its own.
class SharedLevelRows {
 public:
  explicit SharedLevelRows(const NodeMesh& mesh)
      : mesh_(mesh), slots_(std::make_unique<Slot[]>(static_cast<std::size_t>(mesh.nrow() + 1))) {}

  // Forgets every kept line, before the rows of another file (the memory stays for reuse).
  void reset() {
    for (int r = 0; r <= mesh_.nrow(); ++r) slots_[static_cast<std::size_t>(r)].state.store(kFree);
  }

  // Writes the lines of the active nodes of node row i to part. lines(out, level, r, pick) writes
  // the lines of one level row: for each column c in turn it asks pick(c) whether the node's line
  // is wanted, and writes the wanted lines in column order, each ending in "\n" (at once, or a
  // run at a time).
  template <class Lines>
  void write(long long i, TextOut& part, Lines lines) {
    const NodeMesh::NodeRow row = mesh_.node_row(i);
    const int level = row.layer + row.sheet, ncol = mesh_.ncol();
    const int* on = mesh_.row_numbers(row.layer, row.r);
    Slot& slot = slots_[static_cast<std::size_t>(row.r)];
    if (row.sheet == 0 && row.layer > 0) {
      int expected = state(level, kReady);
      if (slot.state.compare_exchange_strong(expected, state(level, kReading), std::memory_order_acq_rel)) {
        copy(slot, on, part);
        slot.state.store(kFree, std::memory_order_release);
        return;
      }
    } else if (row.sheet == 1 && row.layer + 1 < mesh_.nlay()) {
      int now = slot.state.load(std::memory_order_acquire);
      // A slot kept for an earlier level that nobody took is taken over.
      if ((now == kFree || now % 4 == kReady) &&
          slot.state.compare_exchange_strong(now, state(level, kWriting), std::memory_order_acq_rel)) {
        const int* next = mesh_.row_numbers(row.layer + 1, row.r);
        slot.text.clear();
        slot.at.resize(static_cast<std::size_t>(ncol) + 2);
        // The lines wanted before each column's, then where those lines begin in the text.
        std::size_t wanted = 0;
        lines(slot.text, level, row.r, [&](int c) {
          slot.at[static_cast<std::size_t>(c)] = wanted;
          const bool want = on[c] >= 0 || next[c] >= 0;
          wanted += want;
          return want;
        });
        slot.at[static_cast<std::size_t>(ncol) + 1] = wanted;
        line_starts(slot, wanted);
        copy(slot, on, part);
        slot.state.store(state(level, kReady), std::memory_order_release);
        return;
      }
    }
    lines(part, level, row.r, [on](int c) { return on[c] >= 0; });
  }

 private:
  enum Phase { kFree = 0, kWriting = 1, kReady = 2, kReading = 3 };
  static int state(int level, Phase phase) { return level * 4 + phase; }
  struct Slot {
    std::atomic<int> state{kFree};
    TextOut text{TextOut::InMemory{}};
    std::vector<std::size_t> at;  // where the line of each column begins, and the end
  };
  // Turns the line numbers in slot.at into where those lines begin in the slot's text.
  static void line_starts(Slot& slot, std::size_t lines) {
    const std::string_view text = slot.text.kept();
    thread_local std::vector<std::size_t> starts;  // where each line begins
    starts.resize(lines + 1);
    std::size_t found = 0;
    starts[found++] = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time: the line ends among them from the bits of a comparison.
    const __m128i newline = _mm_set1_epi8('\n');
    for (; i + 16 <= text.size() && found <= lines; i += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
      for (unsigned m = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, newline))); m != 0 && found <= lines;
           m &= m - 1)
        starts[found++] = i + static_cast<std::size_t>(__builtin_ctz(m)) + 1;
    }
#endif
    for (; i < text.size() && found <= lines; ++i)
      if (text[i] == '\n') starts[found++] = i + 1;
    for (std::size_t& line : slot.at) line = starts[std::min(line, found - 1)];
  }
  // The kept lines of the active nodes, run by run.
  void copy(const Slot& slot, const int* on, TextOut& part) const {
    const std::string_view text = slot.text.kept();
    const int ncol = mesh_.ncol();
    for (int c = 0; c <= ncol;) {
      if (on[c] < 0) {
        ++c;
        continue;
      }
      int e = c + 1;
      while (e <= ncol && on[e] >= 0) ++e;
      const std::size_t from = slot.at[static_cast<std::size_t>(c)];
      part.bytes(text.substr(from, slot.at[static_cast<std::size_t>(e)] - from));
      c = e;
    }
  }

  const NodeMesh& mesh_;
  std::unique_ptr<Slot[]> slots_;
};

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

void print_cannot_open(const std::string& path, const TextOut& out) {
  std::printf("MODFLOW : Write_File - Cannot open %s for writing: %s.\n", path.c_str(), out.reason().c_str());
}

class ModelOutput {
 public:
  explicit ModelOutput(ConverterFactory& f) : f_(f) {}
  void run();

 private:
  void porosity_defaults();
  bool make_grid();
  // Writes a step file; its last bytes go out and it is closed on a thread of its own.
  void write_step(FieldFileWriter& out);
  // Waits for a step file written by write_step; one that could not be written whole is
  // reported, and left under no name.
  bool step_written(FieldFileWriter& out);
  void write_flow_sections(TextOut& out, const std::string& date);
  void write_list_section(TextOut& out, const char* keyword, const char* console, SkArray<float>& list,
                          const char* tail);
  void write_grid_section(TextOut& out, const char* keyword, const char* console, SkArray<float>& term);
  // Writes the side files through `out` (closed), whose parts are already in memory.
  bool write_side_files(TextOut& out);
  // Opens a side file; a failure is reported and leaves the stream closed.
  bool open_side(TextOut& out, const std::string& path);
  // Closes a finished output; a file whose bytes could not all be written (or that could not be
  // closed or named) is removed and reported with the reason.
  bool finish(TextOut& out, const std::string& path, bool printName);
  bool cell_center(int layer, int r, int c, double& x, double& y, double& z) const;
  // Writes the lines of every active node in the active node order, node rows made side by side
  // (lines must only read shared state), each level's lines made once (see
  // SharedLevelRows::write), in ranges of lines of about `lineBytes` bytes each.
  template <class Lines>
  void node_ranges(TextOut& out, Lines lines, int lineBytes) {
    begin_node_rows();
    out.ranges(static_cast<std::size_t>(mesh_.node_rows()), node_grain(lineBytes), [&](std::size_t first, std::size_t end, TextOut& part) {
      node_rows(first, end, part, lines, false);
    });
  }
  // Node rows a range holds, for lines of about `lineBytes` bytes.
  std::size_t node_grain(int lineBytes = 12) const {
    return formats::range_rows(mesh_.total_nodes(), mesh_.ncol() + 1, lineBytes);
  }
  void begin_node_rows() {
    if (shared_ == nullptr) shared_ = std::make_unique<SharedLevelRows>(mesh_);
    shared_->reset();
  }
  // Node rows [first, end) into part (after begin_node_rows()).
  template <class Lines>
  void node_rows(std::size_t first, std::size_t end, TextOut& part, Lines& lines, bool weights) {
    if (weights) mesh_.weigh_rows(static_cast<long long>(first), static_cast<long long>(end));
    for (std::size_t i = first; i < end; ++i) shared_->write(static_cast<long long>(i), part, lines);
  }
  // Level-row lines for node_ranges() from line(part, level, r, c), the line of one node.
  template <class Line>
  auto node_lines(Line line) const {
    return [this, line](TextOut& part, int level, int r, auto&& pick) {
      for (int c = 0; c <= mesh_.ncol(); ++c)
        if (pick(c)) line(part, level, r, c);
    };
  }
  // Writes row(part, layer, r, c, cell) for every active cell in the active cell order, cell rows
  // made side by side in ranges of rows of about `lineBytes` bytes each.
  template <class Row>
  void cell_ranges(TextOut& out, Row row, int lineBytes) const {
    out.ranges(static_cast<std::size_t>(mesh_.cell_rows()), cell_grain(lineBytes), [&](std::size_t first, std::size_t end, TextOut& part) {
      cell_rows(first, end, part, row);
    });
  }
  // Cell rows a range holds, for lines of about `lineBytes` bytes.
  std::size_t cell_grain(int lineBytes = 12) const {
    return formats::range_rows(mesh_.cell_rows() * mesh_.ncol(), mesh_.ncol(), lineBytes);
  }
  // Cell rows [first, end) into part, in the order of NodeMesh::for_each_active_cell_in_rows(),
  // from the cells' status kept here.
  template <class Row>
  void cell_rows(std::size_t first, std::size_t end, TextOut& part, const Row& rowMade) const {
    // A copy of its own: what it captured by value stays in registers.
    Row row = rowMade;
    const int nrow = mesh_.nrow(), ncol = mesh_.ncol();
    for (std::size_t i = first; i < end; ++i) {
      const int l = static_cast<int>(i / static_cast<std::size_t>(nrow));
      const int r = nrow - 1 - static_cast<int>(i % static_cast<std::size_t>(nrow));
      const long long base = (static_cast<long long>(l) * nrow + r) * ncol;
      const std::uint8_t* on = cellOn_.data() + base;
      for (int c = 0; c < ncol; ++c)
        if (on[c] != 0) row(part, l, r, c, base + c);
      if constexpr (requires { row.flush(part); }) row.flush(part);
    }
  }
  // A step's data rows as one run of ranges, so that the cell rows are made while the last node
  // rows are written: the node rows (with `nodes`, their weights worked out where not yet), the
  // "CELL_DATA_START" line (with `cellStart`), then the cell rows.
  template <class Lines, class Row>
  void step_ranges(TextOut& out, bool nodes, Lines lines, bool cellStart, Row row) {
    const std::size_t nodeGrain = node_grain(), cellGrain = cell_grain();
    const std::size_t nodeCount = nodes ? static_cast<std::size_t>(mesh_.node_rows()) : 0;
    const std::size_t cellCount = static_cast<std::size_t>(mesh_.cell_rows());
    const std::size_t nodeRanges = (nodeCount + nodeGrain - 1) / nodeGrain;
    const std::size_t cellRanges = (cellCount + cellGrain - 1) / cellGrain;
    if (nodes) begin_node_rows();
    out.ranges(nodeRanges + cellRanges, 1, [&](std::size_t first, std::size_t end, TextOut& part) {
      for (std::size_t k = first; k < end; ++k) {
        if (k < nodeRanges) {
          node_rows(k * nodeGrain, std::min(nodeCount, (k + 1) * nodeGrain), part, lines, true);
          continue;
        }
        const std::size_t at = (k - nodeRanges) * cellGrain;
        if (at == 0 && cellStart) part.line("CELL_DATA_START");
        cell_rows(at, std::min(cellCount, at + cellGrain), part, row);
      }
    });
    if (cellRanges == 0 && cellStart) out.line("CELL_DATA_START");
  }

  // The step's heads, one for every cell of the grid: the array read, or where it holds fewer
  // (or none), a copy of it padded with zeros. The rows then look cells up without a bound check.
  const float* step_heads() {
    const Sk1DArray<float>& h = f_.heads;
    const std::size_t cells = cellOn_.size();
    if (h.data != nullptr && h.size >= 0 && static_cast<std::size_t>(h.size) >= cells) return h.data;
    paddedHeads_.assign(cells, 0.0f);
    if (h.data != nullptr && h.size > 0) std::copy(h.data, h.data + h.size, paddedHeads_.begin());
    return paddedHeads_.data();
  }

  ConverterFactory& f_;
  CellGrid grid_;
  NodeMesh mesh_;
  // Per cell (3-D index): 1 for status 1. Kept once, in the order the cell rows read it, in place
  // of the grid's status, whose layers lie apart.
  std::vector<std::uint8_t> cellOn_;
  std::vector<float> paddedHeads_;  // see step_heads()
  std::unique_ptr<SharedLevelRows> shared_;  // the node rows' kept lines, made for the first file
  std::optional<GridTransform> transform_;
  formats::ModflowStepFile stepFile_;
  std::string general_, modflow_, title_;
  int nodeData_ = 0, cellData_ = 0;
};

void ModelOutput::porosity_defaults() {
  if (f_.por_file.FileExists() || !f_.out_porosity) return;
  Sk1DArray<double>& p = f_.layer_porosity;
  const int n = p.size, nlay = f_.nlay;
  if (nlay < 0) return;
  if (n == 0) {
    std::printf("Porosity has not been set, using 0.0 for all [%d] layers\n", nlay);
    p.set_size(nlay, 0.0);
  } else if (n < nlay && n == 1) {
    const double value = p.data[0];
    std::printf("Porosity set to %f for all [%d] layers\n", value, nlay);
    p.set_size(nlay, value);
  } else if (n < nlay) {
    std::printf("Default Porosity does not equal the number of layers repeating last value for remaining layers\n");
    p.resize(nlay, p.data[n - 1]);
  } else if (n > nlay) {
    std::printf("Default Porosity contains more values than layers, using only first %d values.\n", nlay);
    p.resize(nlay, p.fill);
  }
}

bool ModelOutput::make_grid() {
  ConverterFactory& f = f_;
  grid_.nrow = f.nrow, grid_.ncol = f.ncol, grid_.nlay = f.nlay;
  std::string problem;
  const long long cells2d = static_cast<long long>(f.nrow) * f.ncol;
  if (f.nrow >= 1 && f.ncol >= 1 && f.nlay >= 1) {
    if (f.col_edges.size < f.ncol + 1LL || f.row_edges.size < f.nrow + 1LL)
      problem = "the cell boundaries do not cover the grid";
    else if (f.ibound.data == nullptr || f.ibound.ni < cells2d || f.ibound.nv < f.nlay)
      problem = "the cell status does not cover the grid";
    else if (f.elevations.data == nullptr || f.elevations.ni < cells2d || f.elevations.nv < f.nlay + 1LL)
      problem = "the elevations do not cover the grid";
  }
  if (problem.empty()) {
    grid_.col_edges = f.col_edges.data;
    grid_.row_edges = f.row_edges.data;
    grid_.status = f.ibound.data;
    grid_.status_cell = f.ibound.nv, grid_.status_layer = 1;
    grid_.status_count = static_cast<std::size_t>(f.ibound.count());
    grid_.elev = f.elevations.data;
    grid_.elev_cell = f.elevations.nv, grid_.elev_surface = 1;
    grid_.elev_count = static_cast<std::size_t>(f.elevations.count());
    ConsoleProgress progress;
    // The weights are worked out by the first step's node rows, while the step is written.
    if (mesh_.build(grid_, &progress, true)) {
      try {
        cellOn_.resize(static_cast<std::size_t>(f.nlay) * static_cast<std::size_t>(cells2d));
      } catch (const std::bad_alloc&) {
        std::printf("MODFLOW : Write_File - Cannot convert the model: not enough memory for the mesh.\n");
        return false;
      }
      run_tasks(f.nlay, [&](int l) {
        std::uint8_t* on = cellOn_.data() + static_cast<std::size_t>(l) * static_cast<std::size_t>(cells2d);
        for (long long i = 0; i < cells2d; ++i) on[i] = grid_.status_at(static_cast<int>(i), l) == 1;
      });
      return true;
    }
    problem = mesh_.error();
  }
  std::printf("MODFLOW : Write_File - Cannot convert the model: %s.\n", problem.c_str());
  return false;
}

bool ModelOutput::cell_center(int layer, int r, int c, double& x, double& y, double& z) const {
  if (layer < 0 || layer >= f_.nlay || r < 0 || r >= f_.nrow || c < 0 || c >= f_.ncol) return false;
  const int i = r * f_.ncol + c;
  z = (grid_.elev_at(i, layer + 1) + grid_.elev_at(i, layer)) * 0.5;
  x = (mesh_.x(c) + mesh_.x(c + 1)) * 0.5;
  y = (mesh_.y(r) + mesh_.y(r + 1)) * 0.5;
  transform_->apply(x, y, z);
  return true;
}

bool ModelOutput::finish(TextOut& out, const std::string& path, bool printName) {
  if (!out.is_open()) return false;
  const std::string name = out.name();
  if (!out.close()) {
    std::printf("MODFLOW : Write_File - Cannot write %s.\n", out.error().c_str());
    return false;
  }
  if (printName) std::printf("   %s", name.c_str());
  return true;
}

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
  std::printf("MODFLOW : Write_File - Cannot write %s.\n", out.error().c_str());
  return false;
}

void ModelOutput::write_list_section(TextOut& out, const char* keyword, const char* console, SkArray<float>& list,
                                     const char* tail) {
  std::printf("%s", console);
  out.line(keyword);
  if (list.data == nullptr || list.nv < 4) return;
  const long long records = list.count() / list.nv;
  for (long long i = 0; i < records; ++i) {
    const float* rec = list.data + i * list.nv;
    double x, y, z;
    // Column, row and layer are stored as floats; out-of-grid or damaged records are left out.
    const bool inGrid = rec[0] >= 0 && rec[0] < f_.ncol && rec[1] >= 0 && rec[1] < f_.nrow && rec[2] >= 0 &&
                        rec[2] < f_.nlay;
    if (!inGrid || !cell_center(static_cast<int>(rec[2]), static_cast<int>(rec[1]), static_cast<int>(rec[0]), x, y, z)) {
      std::printf("MODFLOW : Write_File - %s record %lld lies outside the grid.\n", keyword, i);
      continue;
    }
    const double value[1] = {static_cast<double>(rec[3])};
    formats::write_flow_row(out, x, y, z, value, tail);
  }
}

void ModelOutput::write_grid_section(TextOut& out, const char* keyword, const char* console, SkArray<float>& term) {
  std::printf("%s", console);
  out.line(keyword);
  const long long cells2d = static_cast<long long>(f_.nrow) * f_.ncol;
  if (term.data == nullptr || term.nv < 2 || term.count() < cells2d * term.nv) {
    if (term.data != nullptr) std::printf("MODFLOW : Write_File - %s does not cover the grid.\n", keyword);
    return;
  }
  for (int r = 0; r < f_.nrow; ++r)
    for (int c = 0; c < f_.ncol; ++c) {
      const float* v = term.data + (static_cast<long long>(r) * f_.ncol + c) * term.nv;
      double x, y, z;
      if (!(v[0] >= 0 && v[0] < f_.nlay) || !cell_center(static_cast<int>(v[0]), r, c, x, y, z)) {
        std::printf("MODFLOW : Write_File - %s layer of row %d column %d lies outside the grid.\n", keyword, r, c);
        continue;
      }
      const double value[1] = {static_cast<double>(v[1])};
      formats::write_flow_row(out, x, y, z, value);
    }
}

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
      if (cell >= s.size || s.data[cell] == 0.0f) return;
      double x, y, z;
      cell_center(l, r, c, x, y, z);
      const double value[1] = {static_cast<double>(s.data[cell])};
      formats::write_flow_row(out, x, y, z, value);
    });
  }
}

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
  if (f.out_porosity) side(modflow_ + "/" + LowerCase("MOD_" + title_ + ".por"), [&] {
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

void ModelOutput::run() {
  ConverterFactory& f = f_;
  // The last line tells a whole conversion from one that went on past the errors it said.
  CountErrors told;
  std::printf("Writing to OXU\t\t\t\t\t\t\t\t\t\t\t\t\t\t\r");
  const std::string base = FolderOf(f.project_file.DiskPath());
  title_ = f.project_file.GetFileTitle().c_str();
  porosity_defaults();
  f.origin_z = 0.0;
  transform_.emplace(f.rot_z, f.origin_x, f.origin_y, f.origin_z);
  if (!make_grid()) return;
  nodeData_ = int(f.out_elevation_nodes) + int(f.out_geo_layers) + int(f.out_head_nodes);
  cellData_ = int(f.out_ccf_cells) + int(f.out_elev_top) + int(f.out_elev_bottom) + int(f.out_material) +
              int(f.out_porosity) + int(f.out_head_cells);

  formats::ModflowStepFile& file = stepFile_;
  file.headNodes = f.out_head_nodes, file.geoLayers = f.out_geo_layers, file.elevationNodes = f.out_elevation_nodes;
  file.headCells = f.out_head_cells, file.ccfCells = f.out_ccf_cells, file.elevTop = f.out_elev_top;
  file.elevBottom = f.out_elev_bottom, file.material = f.out_material, file.porosity = f.out_porosity;
  file.units = f.length_units.c_str();
  file.porosityName = "MOD_" + title_ + ".por";
  file.nnodes = static_cast<int>(mesh_.active_nodes());
  file.activePerLayer.assign(static_cast<std::size_t>(f.nlay), 0);
  const std::size_t layerCells = static_cast<std::size_t>(f.nrow) * static_cast<std::size_t>(f.ncol);
  for (int l = 0; l < f.nlay; ++l) {
    const std::uint8_t* on = cellOn_.data() + static_cast<std::size_t>(l) * layerCells;
    file.activePerLayer[static_cast<std::size_t>(l)] = static_cast<int>(std::count(on, on + layerCells, std::uint8_t{1}));
  }
  std::printf("Setting up output files\t\t\t\t\t\t\t\t\t\t\t\t\r");
  general_ = base + "/general";
  ::mkdir(general_.c_str(), 0777);  // an existing folder is no failure
  modflow_ = base + "/modflow";
  ::mkdir(modflow_.c_str(), 0777);
  const std::string tcfPath = modflow_ + "/" + LowerCase("MOD_" + title_ + ".tcf");
  const std::string flowPath = modflow_ + (f.compress ? "/flow_data.dwz" : "/flow_data.dwr");
  const int activeNodes = static_cast<int>(mesh_.active_nodes());

  // The project is written only when the MT3D output (when asked for) is whole too.
  bool mt3dWhole = true;
  if (f.out_mt3d) {
    SkFile xyz((general_ + "/node_coordinates.xyz").c_str()), conn((general_ + "/connectivity.conn").c_str());
    Results weights;
    SkArray<double> nodeGrid;
    mesh_.weigh_all();
    // Its files are its own: a step it could not write was reported, and the model's own files
    // follow all the same.
    if (mesh_.results(weights) && mesh_.node_grid(nodeGrid)) {
      mt3dWhole = f.write_MT3D(xyz, conn, f.compress, activeNodes, weights, nodeGrid);
    } else {
      std::printf("MODFLOW : Write_File - Not enough memory for the MT3D output.\n");
      mt3dWhole = false;
    }
  }

  TextOut tcf, flow;
  if (!tcf.open(tcfPath, false)) {
    print_cannot_open(tcfPath, tcf);
    return;
  }
  if (!flow.open(flowPath, f.compress)) {
    print_cannot_open(flowPath, flow);
    return;
  }
  formats::write_grid_header(flow, f.rot_z, f.origin_x, f.origin_y, f.time_units.c_str());

  double factor = 1.0;
  if (!ModelTimeUnitDays(f.time_units.c_str(), factor))
    std::printf("MODFLOW : Write_File - Unknown time unit [%s], counted as days.\n", f.time_units.c_str());
  std::printf("\n");

  const SkArray<double>& times = f.step_times;
  const int periods = times.data != nullptr ? std::min(f.nper, times.ni) : 0;
  const int steps = times.data != nullptr ? times.nj : 0;
  // Mark n of the flow-data file stands after the sections of the first n steps.
  if (f.out_flow_data) flow.mark();
  formats::TimeControlSteps written(tcf);  // the steps whose files are complete
  // Closes the time-control and flow-data files at the steps whose files are complete; false
  // (reported) when they could not take them all: the steps they lack go too. A step that could
  // not be written ends the run this way, and no side file is written.
  auto close_lists = [&]() {
    const std::size_t steps = written.size();
    const long long named = written.finish(steps, f.out_flow_data ? &flow : nullptr);
    bool said = false;
    for (TextOut* out : {f.out_flow_data ? &flow : nullptr, &tcf}) {
      if (out == nullptr || out->error().empty()) continue;
      std::printf("MODFLOW : Write_File - Cannot write %s.\n", out->error().c_str());
      said = true;
    }
    if (named != static_cast<long long>(steps) && !said)
      std::printf("MODFLOW : Write_File - Cannot write %s: it names %lld of the %zu steps written.\n", tcfPath.c_str(),
                  std::max(named, 0LL), steps);
    return named == static_cast<long long>(steps) && !said;
  };
  auto end_early = [&]() {
    if (!f.out_flow_data) finish(flow, flowPath, false);
    close_lists();
  };
  // Two step files in turn: one is finished and closed while the next one is made. A step is
  // named in the time-control file, and its flow data written, once the step before it is
  // complete; a step that could not be written ends the run, and the file of the step after it
  // is dropped.
  FieldFileWriter fields[2];
  fields[1].share_parts(fields[0]);  // and the side files, written through fields[0], too
  struct Step {
    std::string path, name, date;
  } pending;
  int current = 0;
  bool hasPending = false;
  // Waits for the step before the current one and names it in the time-control file; false
  // (reported, its temporary file removed) when it failed.
  auto previous_written = [&]() {
    if (!hasPending) return true;
    hasPending = false;
    if (!step_written(fields[1 - current])) return false;
    written.add(pending.date, pending.name, pending.path);
    return true;
  };
  // The steps the table holds, in period and step order, and the time part of their names.
  struct TableStep {
    int period, step;
    double time;
  };
  std::vector<TableStep> tableSteps;
  std::vector<double> stepTimes;
  for (int i = 0; i < periods; ++i)
    for (int j = 0; j < steps; ++j) {
      const double t = times.data[(static_cast<long long>(j) * times.ni + i) * times.nv];
      if (t == -1.0) continue;
      tableSteps.push_back(TableStep{i, j, t});
      stepTimes.push_back(t);
    }
  const std::vector<std::string> timeTexts = formats::step_time_texts(stepTimes, 3);
  for (std::size_t k = 0; k < tableSteps.size(); ++k) {
    const double t = tableSteps[k].time;
    f.current_time = t;
    f.current_period = tableSteps[k].period;
    f.current_step = tableSteps[k].step;
    const std::string date = DateText(AddDays(f.ref_time, t * factor)).c_str();
    const std::string name = "MOD_" + title_ + "_" + timeTexts[k] + (f.compress ? ".efz" : ".eff");
    const std::string path = modflow_ + "/" + LowerCase(name);
    std::printf("   %s\n", name.c_str());
    FieldFileWriter& field = fields[current];
    if (!field.open(path, f.compress)) {
      print_cannot_open(path, field);
      previous_written();
      end_early();
      return;
    }
    write_step(field);
    if (!previous_written()) {
      field.discard();
      end_early();
      return;
    }
    // The flow data of this step, now that the one before is complete.
    if (f.out_flow_data) {
      write_flow_sections(flow, date);
      flow.mark();
    }
    pending = Step{path, name, date};
    hasPending = true;
    current = 1 - current;
  }
  // The time-control line names the last field file only once the file is complete.
  if (!previous_written()) {
    end_early();
    return;
  }

  const std::string tcfName = tcf.name(), flowName = flow.name();
  // When the time-control or flow-data file could not take every step, the run ends at the
  // first step one of them lacks.
  if (!close_lists()) return;
  std::printf("   %s", tcfName.c_str());
  if (f.out_flow_data) std::printf("   %s", flowName.c_str());

  bool whole = write_side_files(fields[0]);
  if (!f.out_flow_data) whole = finish(flow, flowPath, false) && whole;
  if (!whole || !mt3dWhole) return;
  // The success line only when nothing was reported; otherwise the run says it went on past them.
  const char* last = CountErrors::so_far() == 0
                         ? "Project written to OXU file formats.\n"
                         : "Project written to OXU file formats as far as it could be read: see the errors above.\n";
  std::fputs(last, stdout);
}

}  // namespace

}  // namespace oxu

void ConverterFactory::write_to_OXU() {
  // No file is written twice in one conversion: a second file of a name is refused and said.
  oxu::formats::OutputRun files;
  oxu::ModelOutput(*this).run();
  current_period = current_step = -1;
}
