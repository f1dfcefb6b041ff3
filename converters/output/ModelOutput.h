// ModelOutput: write_to_OXU's work on the converted file set of one model, shared by the files
// that write its parts: the driver with the mesh and the time-step loop (ModelOutput.cpp), the
// step files (ModelStepFile.cpp), the flow-data sections (FlowDataSections.cpp) and the mesh
// side files (MeshSideFiles.cpp).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "converters/ConverterFactory.h"
#include "converters/output/NodeMesh.h"
#include "converters/output/SharedLevelRows.h"
#include "converters/formats/FieldFile.h"
#include "converters/formats/SideFiles.h"
#include "converters/formats/TextOut.h"

namespace oxu {

using formats::FieldFileWriter;
using formats::TextOut;

// Says that `path` cannot be opened for writing, with the reason `out` gives.
void print_cannot_open(const std::string& path, const TextOut& out);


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

}  // namespace oxu
