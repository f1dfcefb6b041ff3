/*
 * Builds the text of field files line by line: a header, the data definitions, the cell sets, then
 * rows of values. The FieldFileWriter methods each add one line form and return the writer so that
 * calls chain. The two step writers first emit their definitions through a separate function, then
 * the start lines and the value rows, so the order of definitions fixes what each column of a row
 * means. Node coordinates, connectivity and some data are only referred to by file name and row,
 * never written here.
 */
#include "converters/formats/FieldFile.h"

#include <algorithm>

#include "converters/ModelPath.h"

namespace oxu::formats {

namespace {

// About the bytes of a MODFLOW cell row: six values and the material.
constexpr int kCellRowBytes = 72;

}  // namespace

// The text goes out as given: the caller supplies the leading "#".
FieldFileWriter& FieldFileWriter::comment(std::string_view text) {
  line(text);
  return *this;
}

FieldFileWriter& FieldFileWriter::definition(bool nodeData, bool cellData) {
  text("DEFINITION Mesh");
  if (nodeData) text("+Node_Data");
  if (cellData) text("+Cell_Data");
  end();
  return *this;
}

FieldFileWriter& FieldFileWriter::count(const char* keyword, int value) {
  text(keyword).blank().d(value).end();
  return *this;
}

FieldFileWriter& FieldFileWriter::nodes_file(std::string_view ref) {
  text("NODES FILE ").quoted(ref).text(" ROW 2 X 1 Y 2 Z 3").end();
  return *this;
}

FieldFileWriter& FieldFileWriter::data_def(const char* keyword, int index, const DataDef& def) {
  // Names and units come from the input: each stays one quoted field.
  text(keyword).blank().d(index).blank().quoted(def.name).blank().quoted(def.units);
  // An empty file name selects the IN_FILE form, where row and cols are ignored; the FILE form in
  // turn ignores veclen and blankAfter. At most one of the two VECLEN lines applies, since they
  // test veclenAfter in opposite ways. For example, "CCF" with Veclen(3, false) at index 1 gives
  // CELL_DATA_DEF 1 "CCF" "Linear_" VECLEN 3 IN_FILE.
  if (def.file.empty()) {
    if (def.veclen > 0 && !def.veclenAfter) text(" VECLEN ").d(def.veclen);
    text(" IN_FILE");
    if (def.veclen > 0 && def.veclenAfter) text(" VECLEN ").d(def.veclen);
    if (def.blankAfter) blank();
  } else {
    text(" FILE ").quoted(def.file).text(" ROW ").d(def.row);
    if (def.cols) text(" COLS 1");
  }
  if (def.lineEnd) end();
  return *this;
}

FieldFileWriter& FieldFileWriter::cell_set_file(int index, int cells, std::string_view type,
                                                std::string_view name, std::string_view ref,
                                                int row) {
  text("CELL_SET_DEF ").d(index).blank().d(cells).blank().text(type).blank().quoted(name);
  text(" FILE ").quoted(ref).text(" ROW ").d(row).end();
  return *this;
}

// Leaves the file just after CELL_START, so the caller must follow with one connectivity_row() per
// cell, as many as the count given here.
FieldFileWriter& FieldFileWriter::cell_set_in_file(int index, int cells, std::string_view type,
                                                   std::string_view name) {
  text("CELL_SET_DEF ").d(index).blank().d(cells).blank().text(type).blank().quoted(name);
  text(" IN_FILE").end();
  line("CELL_START");
  return *this;
}

// Blanks go between indices only, so the row has none at its end; an empty span still ends a line.
FieldFileWriter& FieldFileWriter::connectivity_row(std::span<const int> nodes) {
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (i > 0) blank();
    d(nodes[i]);
  }
  end();
  return *this;
}

FieldFileWriter& FieldFileWriter::structured_2d(int ni, int nj, std::string_view units) {
  line("NDIM 2");
  text("DIMS ").d(ni).blank().d(nj).end();
  text("COORD_UNITS ").quoted(units).end();
  return *this;
}

std::string mt3d_step_file_name(std::string_view title, double time, bool compressed) {
  // The name keeps the "%lf" text of the time whatever its size.
  char text[kMaxLf];
  // The view runs from the buffer's start to the end format_lf() returns, so no terminating zero
  // is needed. It selects the overload taking text, which copies it into the name before the
  // buffer goes away.
  return mt3d_step_file_name(title, std::string_view(text, format_lf(text, time)), compressed);
}

std::string mt3d_step_file_name(std::string_view title, std::string_view time_text, bool compressed) {
  // The name the file stands under on disk, and is listed under: lower case.
  std::string name = "MT3D_";
  name += title;
  name += '_';
  name += time_text;
  // Runs before the extension is added, so that the extension keeps its point while those of the
  // title and the time are replaced: title "Run.1" at time 10.5, compressed, ends as
  // "mt3d_run_1_10_500000.efz".
  for (char& c : name)
    if (c == '.') c = '_';
  name += compressed ? ".efz" : ".eff";
  return LowerCase(name);
}

int cell_set_row(std::span<const int> activePerLayer, int layer) {
  long long row = 2;
  // With 100, 0 and 50 active cells the layers start at rows 2, 102 and 102: an empty layer takes
  // no rows. A layer past the end of the list gets the row after the last cell.
  for (int l = 0; l < layer && l < static_cast<int>(activePerLayer.size()); ++l)
    row += activePerLayer[static_cast<std::size_t>(l)];
  return static_cast<int>(row);
}

void write_modflow_step_definitions(FieldFileWriter& out, const ModflowStepFile& f) {
  // These counts must equal the number of definitions written below, so a new switch has to be
  // added to the sum and to the definitions, and to the same sums in write_modflow_step().
  const int nodeData = int(f.headNodes) + int(f.geoLayers) + int(f.elevationNodes);
  const int cellData = int(f.headCells) + int(f.ccfCells) + int(f.elevTop) + int(f.elevBottom) +
                       int(f.material) + int(f.porosity);
  const std::string linear = "Linear_" + f.units;
  const int nlay = static_cast<int>(f.activePerLayer.size());

  out.comment("# GMStoOXU generated field file");
  out.definition(nodeData > 0, cellData > 0);
  out.line("NSPACE 3");
  out.count("NNODES", f.nnodes);
  if (nodeData > 0) out.count("NUM_NODE_DATA", nodeData);
  if (cellData > 0) out.count("NUM_CELL_DATA", cellData);
  out.count("NCELL_SETS", nlay);
  out.nodes_file(general_ref("node_coordinates.xyz", f.generalPrefix));

  // The index advances only for definitions that are written, so the numbering has no gaps when
  // switches are off.
  int k = 0;
  if (f.headNodes) out.data_def("NODE_DATA_DEF", k++, DataDef::InFile("Head", linear).BlankAfter());
  if (f.geoLayers)
    out.data_def("NODE_DATA_DEF", k++,
                 DataDef::InOtherFile("Geo_Layer", "Linear_", general_ref("geo_layers.nd", f.generalPrefix)));
  if (f.elevationNodes)
    out.data_def("NODE_DATA_DEF", k++,
                 DataDef::InOtherFile("Elevation", linear, general_ref("elevations.nd", f.generalPrefix)));

  const std::string conn = general_ref("connectivity.conn", f.generalPrefix);
  // A layer without active cells still gets its set, which keeps the number of sets equal to
  // NCELL_SETS.
  for (int l = 0; l < nlay; ++l)
    out.cell_set_file(l, f.activePerLayer[static_cast<std::size_t>(l)], "Hex", "Layer_" + std::to_string(l), conn,
                      cell_set_row(f.activePerLayer, l));

  // Cell data is numbered from 0 again. The order here must stay that of write_modflow_cell_row():
  // head, flows, top, bottom, material. POROSITY has no column in those rows, as its values stand
  // in another file.
  k = 0;
  if (f.headCells) out.data_def("CELL_DATA_DEF", k++, DataDef::InFile("Head", linear).BlankAfter());
  if (f.ccfCells)
    out.data_def("CELL_DATA_DEF", k++, DataDef::InFile("CCF", "Linear_").Veclen(3, false).BlankAfter());
  if (f.elevTop) out.data_def("CELL_DATA_DEF", k++, DataDef::InFile("ELEV_TOP", linear).BlankAfter());
  if (f.elevBottom)
    out.data_def("CELL_DATA_DEF", k++, DataDef::InFile("ELEV_BOTTOM", linear).BlankAfter());
  if (f.material) out.data_def("CELL_DATA_DEF", k++, DataDef::InFile("MATERIAL", "Linear_"));
  if (f.porosity)
    out.data_def("CELL_DATA_DEF", k++, DataDef::InOtherFile("POROSITY", "Linear_", f.porosityName));
}

void write_modflow_step(FieldFileWriter& out, const ModflowStepFile& f) {
  const int nodeData = int(f.headNodes) + int(f.geoLayers) + int(f.elevationNodes);
  const int cellData = int(f.headCells) + int(f.ccfCells) + int(f.elevTop) + int(f.elevBottom) +
                       int(f.material) + int(f.porosity);
  write_modflow_step_definitions(out, f);
  // The value rows are made in ranges on the task threads and written in their order.
  if (nodeData > 0) out.line("NODE_DATA_START");
  // Only the heads have rows here; Geo_Layer and Elevation point to side files. Without readable
  // heads the start line stands with no rows after it.
  if (f.headNodes && f.nodeRows) {
    const std::span<const double> heads = f.nodeHeads;
    out.ranges(heads.size(), range_rows(static_cast<long long>(heads.size()), 1),
               [&](std::size_t first, std::size_t end, TextOut& part) {
                 for (std::size_t n = first; n < end; ++n) part.lf_end(heads[n]);
               });
  }
  if (cellData > 0) out.line("CELL_DATA_START");
  // Also keeps a negative count from turning into a huge unsigned one in the cast below.
  if (!f.cellRows || f.ncells <= 0) return;
  const CellColumns columns = cell_columns(f);
  const std::size_t ncells = static_cast<std::size_t>(f.ncells);
  out.ranges(ncells, range_rows(f.ncells, 1, kCellRowBytes), [&](std::size_t first, std::size_t end, TextOut& part) {
    for (std::size_t c = first; c < end; ++c) {
      const std::size_t base = c * 6;
      double values[6];
      // Cell c owns values 6c to 6c + 5, so cell 2 reads 12 to 17. Values past the end of the span
      // become 0.0, and a missing material 0, so a short input still gives rows with every enabled
      // column.
      for (std::size_t v = 0; v < 6; ++v) values[v] = base + v < f.cellValues.size() ? f.cellValues[base + v] : 0.0;
      write_modflow_cell_row(part, columns, values, c < f.materials.size() ? f.materials[c] : 0);
    }
  });
}

void write_mt3d_step_definitions(FieldFileWriter& out, const Mt3dStepFile& f) {
  const int nlay = static_cast<int>(f.activePerLayer.size());
  out.comment("# GMStoOXU generated MT3D concentration field file");
  out.definition(true, true);
  out.line("NSPACE 3");
  out.count("NNODES", f.nnodes);
  out.count("NUM_NODE_DATA", f.species + (f.layerAndElevation ? 2 : 0));
  out.count("NUM_CELL_DATA", f.species);
  out.count("NCELL_SETS", nlay);
  out.nodes_file(general_ref(f.xyzName, f.generalPrefix));
  auto def = [&](int s) {
    DataDef d = DataDef::InFile("", "Linear_").BlankAfter();
    // Numbered names are used only when the list is entirely empty. If it is merely shorter than
    // the species count, the species past its end get an empty quoted name.
    d.name = f.speciesNames.empty() ? "species_" + std::to_string(s)
                                    : (static_cast<std::size_t>(s) < f.speciesNames.size() ? f.speciesNames[static_cast<std::size_t>(s)] : "");
    return d;
  };
  for (int s = 0; s < f.species; ++s) out.data_def("NODE_DATA_DEF", s, def(s));
  if (f.layerAndElevation) {
    // The side file data follows the species, so with 3 species it takes indices 3 and 4, and the
    // values in the rows below match definitions 0 to 2.
    out.data_def("NODE_DATA_DEF", f.species,
                 DataDef::InOtherFile("Geo_Layer", "Linear_", general_ref("geo_layers.nd", f.generalPrefix)));
    out.data_def("NODE_DATA_DEF", f.species + 1,
                 DataDef::InOtherFile("Elevation", "Linear_", general_ref("elevations.nd", f.generalPrefix)));
  }
  const std::string conn = general_ref(f.connName, f.generalPrefix);
  for (int l = 0; l < nlay; ++l)
    out.cell_set_file(l, f.activePerLayer[static_cast<std::size_t>(l)], "Hex", "Layer_" + std::to_string(l), conn,
                      cell_set_row(f.activePerLayer, l));
  for (int s = 0; s < f.species; ++s) out.data_def("CELL_DATA_DEF", s, def(s));
}

void write_mt3d_step(FieldFileWriter& out, const Mt3dStepFile& f) {
  write_mt3d_step_definitions(out, f);
  // The value rows are made in ranges on the task threads and written in their order.
  const std::size_t ns = static_cast<std::size_t>(f.species);
  // Row size handed to range_rows(): 38 for 3 species. The lower bound of one species keeps it at
  // 14 or more.
  const int lineBytes = 12 * std::max(f.species, 1) + 2;
  out.line("NODE_DATA_START");
  // A negative count would become a huge unsigned one in the cast.
  if (f.nodeRowCount > 0) {
    out.ranges(static_cast<std::size_t>(f.nodeRowCount), range_rows(f.nodeRowCount, 1, lineBytes),
               [&](std::size_t first, std::size_t end, TextOut& part) {
                 for (std::size_t n = first; n < end; ++n) {
                   const std::size_t base = n * ns;
                   // Node n owns ns values from n * ns: with 3 species, node 2 has 6 to 8. A row
                   // that does not fit wholly in the span is left empty instead of cut short, and
                   // its line end is still written, so later nodes keep their line.
                   if (base + ns <= f.nodeValues.size()) part.lf_each(f.nodeValues.subspan(base, ns));
                   part.end();
                 }
               });
  }
  out.line("CELL_DATA_START");
  out.ranges(f.cellActive.size(), range_rows(static_cast<long long>(f.cellActive.size()), 1, lineBytes),
             [&](std::size_t first, std::size_t end, TextOut& part) {
               for (std::size_t c = first; c < end; ++c) {
                 const std::size_t base = c * ns;
                 // Cells are indexed over the whole grid, inactive ones included, in both spans.
                 // Only the flag value 1 counts as active; other cells give an empty line, which
                 // keeps one line per cell.
                 if (f.cellActive[c] == 1 && base + ns <= f.cellValues.size()) part.lf_each(f.cellValues.subspan(base, ns));
                 part.end();
               }
             });
}

}  // namespace oxu::formats
