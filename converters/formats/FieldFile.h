// Field files (.eff, or .efz as one gzip member): the line forms every writer uses, and the
// writers of the step files of MODFLOW models and of MT3D concentrations. The forms of one
// definition line differ from writer to writer (unit field, blank before the line end, VECLEN
// before or after IN_FILE, COLS or not): a DataDef carries those choices.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "converters/formats/TextOut.h"

namespace oxu::formats {

// One NODE_DATA_DEF or CELL_DATA_DEF line.
struct DataDef {
  std::string name;
  std::string units;           // the text of the second quoted field, e.g. "Linear_ft" or ""
  int veclen = 0;              // above 0: "VECLEN n" is written
  bool veclenAfter = false;    // "IN_FILE VECLEN n" in place of "VECLEN n IN_FILE"
  std::string file;            // empty: IN_FILE; else FILE "file" ROW row [COLS 1]
  int row = 2;
  bool cols = true;            // FILE form: " COLS 1" after the row
  bool blankAfter = false;     // IN_FILE form: one blank before the line end
  bool lineEnd = true;         // false only for a file's last line

  // Values stand in the field file.
  static DataDef InFile(std::string name, std::string units) {
    DataDef d;
    d.name = std::move(name);
    d.units = std::move(units);
    return d;
  }
  // Values are column 1 of another file from its second line.
  static DataDef InOtherFile(std::string name, std::string units, std::string file) {
    DataDef d = InFile(std::move(name), std::move(units));
    d.file = std::move(file);
    return d;
  }
  DataDef& BlankAfter() { return blankAfter = true, *this; }
  DataDef& Veclen(int n, bool after) { return veclen = n, veclenAfter = after, *this; }
  DataDef& NoCols() { return cols = false, *this; }
  DataDef& NoLineEnd() { return lineEnd = false, *this; }
};

// Writes a field file's lines one by one.
class FieldFileWriter : public TextOut {
 public:
  FieldFileWriter& comment(std::string_view text);
  // "DEFINITION Mesh", "+Node_Data" and "+Cell_Data" as asked.
  FieldFileWriter& definition(bool nodeData, bool cellData);
  // "<keyword> <value>", as "NNODES 12".
  FieldFileWriter& count(const char* keyword, int value);
  // NODES FILE "<ref>" ROW 2 X 1 Y 2 Z 3
  FieldFileWriter& nodes_file(std::string_view ref);
  // keyword "NODE_DATA_DEF" or "CELL_DATA_DEF".
  FieldFileWriter& data_def(const char* keyword, int index, const DataDef& def);
  // CELL_SET_DEF index count type "name" FILE "ref" ROW row
  // CELL_SET_DEF index count type "name" IN_FILE, then CELL_START; the rows follow.
  FieldFileWriter& cell_set_in_file(int index, int cells, std::string_view type, std::string_view name);
  // One connectivity row of an in-file cell set: the indices separated by single blanks.
  FieldFileWriter& connectivity_row(std::span<const int> nodes);
  // The structured 2-D grid's lines: NDIM 2, DIMS ni nj and COORD_UNITS "units".
  FieldFileWriter& structured_2d(int ni, int nj, std::string_view units);
  FieldFileWriter& cell_set_file(int index, int cells, std::string_view type, std::string_view name,
                                 std::string_view ref, int row);
};

// What one MODFLOW step file holds. The eleven output switches select lines as the model
// converter classes do; with all of them on the layout is the one of the project builder.
struct ModflowStepFile {
  bool headNodes = true, geoLayers = true, elevationNodes = true;
  bool headCells = true, ccfCells = true, elevTop = true, elevBottom = true, material = true,
       porosity = true;
  bool generalPrefix = true;  // side files referred to as "..\GENERAL\<name>"
  std::string units;          // length unit word
  std::string porosityName;   // "MOD_<title>.por": beside the field file
  int nnodes = 0;
  std::vector<int> activePerLayer;
  // Node head per node; written only when nodeRows is true (false: the heads could not be read).
  std::span<const double> nodeHeads;
  bool nodeRows = true;
  // Per active cell: head, three face flows, top, bottom (six doubles) and the material. Written
  // only when cellRows is true (false: the budget could not be read).
  std::span<const double> cellValues;  // 6 per cell
  std::span<const int> materials;      // 1 per cell
  int ncells = 0;
  bool cellRows = true;
};
void write_modflow_step(FieldFileWriter& out, const ModflowStepFile& f);
// Its pieces, for writers that read a step's values while they write the file: the lines up to
// the last data definition, and one cell row (head, three face flows, top, bottom, material:
// the enabled ones).
void write_modflow_step_definitions(FieldFileWriter& out, const ModflowStepFile& f);
// The columns of a cell row.
struct CellColumns {
  bool head, flows, top, bottom, material;
};
inline CellColumns cell_columns(const ModflowStepFile& f) {
  return {f.headCells, f.ccfCells, f.elevTop, f.elevBottom, f.material};
}
// (Inline: a step writes millions of rows.)
inline void write_modflow_cell_row(TextOut& out, CellColumns columns, const double values[6], int material) {
  if (columns.head) out.lf_blank(values[0]);
  if (columns.flows) out.lf_blank(values[1]).lf_blank(values[2]).lf_blank(values[3]);
  if (columns.top) out.lf_blank(values[4]);
  if (columns.bottom) out.lf_blank(values[5]);
  if (columns.material) out.d(material);
  out.end();
}
inline void write_modflow_cell_row(TextOut& out, const ModflowStepFile& f, const double values[6], int material) {
  write_modflow_cell_row(out, cell_columns(f), values, material);
}

// What one MT3D concentration step file holds.
struct Mt3dStepFile {
  int nnodes = 0;
  int species = 0;
  std::vector<std::string> speciesNames;  // empty: "species_<s>"
  std::string xyzName, connName;
  std::vector<int> activePerLayer;
  std::span<const double> nodeValues;            // species per written node
  int nodeRowCount = 0;
  std::span<const double> cellValues;            // species per cell, every cell of the grid
  std::span<const unsigned char> cellActive;     // 1 per cell: an inactive cell is an empty line
  // The project builder's form: node data "Geo_Layer" and "Elevation" from the side files after
  // the species, and the side files named with or without the "..\GENERAL\" prefix.
  bool layerAndElevation = false;
  bool generalPrefix = true;
};
void write_mt3d_step(FieldFileWriter& out, const Mt3dStepFile& f);
// Its lines up to the last CELL_DATA_DEF, for writers that form the value rows as they go.
void write_mt3d_step_definitions(FieldFileWriter& out, const Mt3dStepFile& f);

// The name of an MT3D step file: "MT3D_<title>_<time as %f>" with every "." made "_", then
// ".efz" or ".eff".
std::string mt3d_step_file_name(std::string_view title, double time, bool compressed);
// The same with the step's time text (StepTimeTexts at 6 decimals) in place of the time.
std::string mt3d_step_file_name(std::string_view title, std::string_view time_text, bool compressed);

// The row of cell set L in a connectivity file: 2 plus the cells of the layers before.
int cell_set_row(std::span<const int> activePerLayer, int layer);

}  // namespace oxu::formats
