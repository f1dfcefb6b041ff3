// Field files: the MODFLOW step file in its option sets, the MT3D step file, the FEMWATER form
// built from the same line writer, and the compressed form.
#include <gtest/gtest.h>

#include <vector>

#include "project/ProjectTestUtil.h"
#include "converters/formats/FieldFile.h"

using namespace oxu::formats;

namespace {

// The file is closed before it is read back, since buffered text and the end of a gzip stream may
// not be on disk earlier. EXPECT is used for the open because ASSERT cannot stand in a function
// that returns a value.
std::string WriteStep(const TempDir& dir, const ModflowStepFile& f, bool compressed = false) {
  FieldFileWriter out;
  const std::string path = dir / (compressed ? "step.efz" : "step.eff");
  EXPECT_TRUE(out.open(path, compressed));
  write_modflow_step(out, f);
  out.close();
  return ReadAll(path);
}

// One cell's values in the order of the definitions: head 12.25, the three CCF components -0.5, 0
// and 1, top 20, bottom 10.
const std::vector<double> kCells = {12.25, -0.5, 0.0, 1.0, 20.0, 10.0};
// Materials are integers kept apart from the doubles, so they print as "3" and not "3.000000".
const std::vector<int> kMaterial = {3};
const std::vector<double> kHeads = {1.5, 0.0};

// The sizes must agree: two nodes have two heads, and the active cells per layer, 1 + 0, add up to
// ncells, with six values and one material for that cell. The option flags keep their defaults,
// which switch on all variables and the GENERAL prefix.
ModflowStepFile FullStep() {
  ModflowStepFile f;
  f.units = "ft";
  f.porosityName = "MOD_site.por";
  f.nnodes = 2;
  f.activePerLayer = {1, 0};
  f.nodeHeads = kHeads;
  f.cellValues = kCells;
  f.materials = kMaterial;
  f.ncells = 1;
  return f;
}

}  // namespace

TEST(FieldFile, ModflowStepFileWithSubfolders) {
  TempDir dir;
  // Geo_Layer, Elevation and POROSITY are defined by FILE, so they count in NUM_NODE_DATA and
  // NUM_CELL_DATA but add nothing to the rows below. An empty layer still gets a cell set, with
  // count 0, at the row after the previous layer's cells.
  EXPECT_EQ(WriteStep(dir, FullStep()),
            CrLf({"# GMStoOXU generated field file", "DEFINITION Mesh+Node_Data+Cell_Data", "NSPACE 3", "NNODES 2",
                  "NUM_NODE_DATA 3", "NUM_CELL_DATA 6", "NCELL_SETS 2",
                  "NODES FILE \"..\\GENERAL\\node_coordinates.xyz\" ROW 2 X 1 Y 2 Z 3",
                  "NODE_DATA_DEF 0 \"Head\" \"Linear_ft\" IN_FILE ",
                  "NODE_DATA_DEF 1 \"Geo_Layer\" \"Linear_\" FILE \"..\\GENERAL\\geo_layers.nd\" ROW 2 COLS 1",
                  "NODE_DATA_DEF 2 \"Elevation\" \"Linear_ft\" FILE \"..\\GENERAL\\elevations.nd\" ROW 2 COLS 1",
                  "CELL_SET_DEF 0 1 Hex \"Layer_0\" FILE \"..\\GENERAL\\connectivity.conn\" ROW 2",
                  "CELL_SET_DEF 1 0 Hex \"Layer_1\" FILE \"..\\GENERAL\\connectivity.conn\" ROW 3",
                  "CELL_DATA_DEF 0 \"Head\" \"Linear_ft\" IN_FILE ",
                  "CELL_DATA_DEF 1 \"CCF\" \"Linear_\" VECLEN 3 IN_FILE ",
                  "CELL_DATA_DEF 2 \"ELEV_TOP\" \"Linear_ft\" IN_FILE ",
                  "CELL_DATA_DEF 3 \"ELEV_BOTTOM\" \"Linear_ft\" IN_FILE ",
                  "CELL_DATA_DEF 4 \"MATERIAL\" \"Linear_\" IN_FILE",
                  "CELL_DATA_DEF 5 \"POROSITY\" \"Linear_\" FILE \"MOD_site.por\" ROW 2 COLS 1", "NODE_DATA_START",
                  "1.500000", "0.000000", "CELL_DATA_START",
                  // All six values of the cell before its material.
                  "12.250000 -0.500000 0.000000 1.000000 20.000000 10.000000 3"}));
}

TEST(FieldFile, ModflowStepFileWithoutSubfoldersAndMissingRows) {
  TempDir dir;
  ModflowStepFile f = FullStep();
  f.generalPrefix = false;
  // Turning rows off keeps the definitions and both section headings; just the rows beneath the
  // headings go missing.
  f.nodeRows = false;  // the step's heads could not be read
  f.cellRows = false;  // nor its budget
  const std::string s = WriteStep(dir, f);
  EXPECT_NE(s.find("NODES FILE \"node_coordinates.xyz\" ROW 2"), std::string::npos);
  EXPECT_NE(s.find("FILE \"geo_layers.nd\" ROW 2 COLS 1"), std::string::npos);
  EXPECT_NE(s.find("FILE \"elevations.nd\" ROW 2 COLS 1"), std::string::npos);
  EXPECT_NE(s.find("FILE \"connectivity.conn\" ROW 3\r\n"), std::string::npos);
  EXPECT_EQ(s.find("GENERAL"), std::string::npos);
  const std::string tail = "NODE_DATA_START\r\nCELL_DATA_START\r\n";
  ASSERT_GE(s.size(), tail.size());
  EXPECT_EQ(s.substr(s.size() - tail.size()), tail);
}

TEST(FieldFile, ModflowStepFileOptionSetsOfTheModelConverter) {
  TempDir dir;
  ModflowStepFile f = FullStep();
  // With no node variable left, the node count, the definitions, NODE_DATA_START and the Node_Data
  // part of DEFINITION all disappear.
  f.headNodes = f.geoLayers = f.elevationNodes = false;
  f.headCells = f.ccfCells = f.elevTop = f.elevBottom = f.material = false;
  // POROSITY moves from index 5 to 0, as indices count the variables present. Its values are in
  // another file, so the one cell leaves an empty row, which is the final "" here.
  EXPECT_EQ(WriteStep(dir, f),
            CrLf({"# GMStoOXU generated field file", "DEFINITION Mesh+Cell_Data", "NSPACE 3", "NNODES 2",
                  "NUM_CELL_DATA 1", "NCELL_SETS 2",
                  "NODES FILE \"..\\GENERAL\\node_coordinates.xyz\" ROW 2 X 1 Y 2 Z 3",
                  "CELL_SET_DEF 0 1 Hex \"Layer_0\" FILE \"..\\GENERAL\\connectivity.conn\" ROW 2",
                  "CELL_SET_DEF 1 0 Hex \"Layer_1\" FILE \"..\\GENERAL\\connectivity.conn\" ROW 3",
                  "CELL_DATA_DEF 0 \"POROSITY\" \"Linear_\" FILE \"MOD_site.por\" ROW 2 COLS 1", "CELL_DATA_START",
                  ""}));

  // Dropping one variable shifts those after it: Geo_Layer goes from 1 to 0 and ELEV_TOP from 2 to
  // 1.
  f = FullStep();
  f.headNodes = false;
  f.ccfCells = false;
  const std::string s = WriteStep(dir, f);
  EXPECT_NE(s.find("NODE_DATA_DEF 0 \"Geo_Layer\""), std::string::npos);
  EXPECT_NE(s.find("NODE_DATA_DEF 1 \"Elevation\""), std::string::npos);
  EXPECT_NE(s.find("CELL_DATA_DEF 1 \"ELEV_TOP\""), std::string::npos);
  // CCF was switched off, so its three numbers at positions 1 to 3 are skipped in the row although
  // cellValues still holds them. No node rows appear, because the remaining node variables are in
  // other files.
  EXPECT_NE(s.find("NODE_DATA_START\r\nCELL_DATA_START\r\n12.250000 20.000000 10.000000 3\r\n"), std::string::npos);
}

// Row 1 is the title line, so a layer starts at 2 plus the cells of the layers before it: layer 2
// starts at 2 + 10 + 12 = 24.
TEST(FieldFile, CellSetRowsFollowTheLayersBefore) {
  const std::vector<int> perLayer = {10, 12, 8};
  EXPECT_EQ(cell_set_row(perLayer, 0), 2);
  EXPECT_EQ(cell_set_row(perLayer, 1), 12);
  EXPECT_EQ(cell_set_row(perLayer, 2), 24);
}

TEST(FieldFile, CompressedFormIsOneGzipMemberOfThePlainBytes) {
  TempDir dir;
  const std::string plain = WriteStep(dir, FullStep(), false);
  const std::string packed = WriteStep(dir, FullStep(), true);
  // A gzip header takes ten bytes; the assertion stops the test before the header bytes are
  // indexed in a shorter file.
  ASSERT_GT(packed.size(), 10u);
  EXPECT_EQ(static_cast<unsigned char>(packed[0]), 0x1f);
  EXPECT_EQ(static_cast<unsigned char>(packed[1]), 0x8b);
  EXPECT_EQ(packed[8], 2);  // deflate at its highest level
  bool ok = false;
  // Comparing the unpacked bytes with the plain form shows that compression changes nothing in the
  // text, line ends included.
  EXPECT_EQ(Gunzip(packed, ok), plain);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(AllCrLf(plain));
}

TEST(FieldFile, Mt3dStepFile) {
  TempDir dir;
  // Values are stored node by node with the species side by side: node 0 has 0.5 and 1.0, node 1
  // has 0.25 and 0.
  const std::vector<double> nodes = {0.5, 1.0, 0.25, 0.0};
  // The second cell is inactive, so its 9.0 values must not reach the file. Cell values cover
  // inactive cells too, and the flags in cellActive pick the rows to write.
  const std::vector<double> cells = {2.0, 3.0, 9.0, 9.0};
  const std::vector<unsigned char> active = {1, 0};
  Mt3dStepFile f;
  f.nnodes = 2;
  f.species = 2;
  f.xyzName = "node_coordinates.xyz";
  f.connName = "connectivity.conn";
  f.activePerLayer = {1};
  f.nodeValues = nodes;
  f.nodeRowCount = 2;
  f.cellValues = cells;
  f.cellActive = active;
  FieldFileWriter out;
  ASSERT_TRUE(out.open(dir / "mt3d.eff", false));
  write_mt3d_step(out, f);
  out.close();
  // No species names were given, so the variables are called species_0 and species_1 by index.
  EXPECT_EQ(ReadAll(dir / "mt3d.eff"),
            CrLf({"# GMStoOXU generated MT3D concentration field file", "DEFINITION Mesh+Node_Data+Cell_Data",
                  "NSPACE 3", "NNODES 2", "NUM_NODE_DATA 2", "NUM_CELL_DATA 2", "NCELL_SETS 1",
                  "NODES FILE \"..\\GENERAL\\node_coordinates.xyz\" ROW 2 X 1 Y 2 Z 3",
                  "NODE_DATA_DEF 0 \"species_0\" \"Linear_\" IN_FILE ",
                  "NODE_DATA_DEF 1 \"species_1\" \"Linear_\" IN_FILE ",
                  "CELL_SET_DEF 0 1 Hex \"Layer_0\" FILE \"..\\GENERAL\\connectivity.conn\" ROW 2",
                  "CELL_DATA_DEF 0 \"species_0\" \"Linear_\" IN_FILE ",
                  "CELL_DATA_DEF 1 \"species_1\" \"Linear_\" IN_FILE ", "NODE_DATA_START",
                  "0.500000 1.000000 ", "0.250000 0.000000 ", "CELL_DATA_START", "2.000000 3.000000 ", ""}));

  f.speciesNames = {"TCE", "PCE"};
  // A closed writer can be opened again, and the same path is replaced with the new text.
  ASSERT_TRUE(out.open(dir / "mt3d.eff", false));
  write_mt3d_step(out, f);
  out.close();
  const std::string s = ReadAll(dir / "mt3d.eff");
  EXPECT_NE(s.find("NODE_DATA_DEF 1 \"PCE\" \"Linear_\" IN_FILE \r\n"), std::string::npos);
  EXPECT_NE(s.find("CELL_DATA_DEF 0 \"TCE\" \"Linear_\" IN_FILE \r\n"), std::string::npos);
}

// The FEMWATER field file: units "", VECLEN after IN_FILE, a FILE definition without COLS, cell
// sets after the node values, and a last line without its line end.
TEST(FieldFile, FemwaterFormFromTheLineWriter) {
  TempDir dir;
  FieldFileWriter out;
  ASSERT_TRUE(out.open(dir / "fem_site.eff", false));
  out.comment("# GMStoOXU generated field file").definition(true, true);
  out.line("NSPACE 3");
  out.count("NNODES", 1).count("NUM_NODE_DATA", 3);
  // The text carries its own line end, and the bare "\n" comes out as CR LF like those of the
  // other calls.
  out.text("NUM_CELL_DATA 1\n");
  out.count("NCELL_SETS", 1);
  out.nodes_file("node_coordinates.xyz");
  out.data_def("NODE_DATA_DEF", 0, DataDef::InFile("Head", ""));
  // The second argument puts VECLEN behind IN_FILE; the MODFLOW form has it in front.
  out.data_def("NODE_DATA_DEF", 1, DataDef::InFile("Velocity", "").Veclen(3, true));
  out.data_def("NODE_DATA_DEF", 2, DataDef::InOtherFile("Elevation", "", "node_elevations.nd").NoCols());
  out.line("NODE_DATA_START");
  // One node's row joins all the in-file variables in definition order: head 4, then velocity 1,
  // 2, 0. Elevation is absent, being in its own file.
  const std::vector<double> row = {4.0, 1.0, 2.0, 0.0};
  out.lf_each(row).end();
  out.cell_set_file(0, 1, "Prism", "Prism", "FEM_site.conn", 2);
  // NoLineEnd has to be on the last thing written, or the next line would run on from it.
  out.data_def("CELL_DATA_DEF", 0,
               DataDef::InOtherFile("Material_Number", "", "FEM_Material_ID.cell").NoLineEnd());
  out.close();
  EXPECT_EQ(ReadAll(dir / "fem_site.eff"),
            CrLf({"# GMStoOXU generated field file", "DEFINITION Mesh+Node_Data+Cell_Data", "NSPACE 3", "NNODES 1",
                  "NUM_NODE_DATA 3", "NUM_CELL_DATA 1", "NCELL_SETS 1",
                  "NODES FILE \"node_coordinates.xyz\" ROW 2 X 1 Y 2 Z 3", "NODE_DATA_DEF 0 \"Head\" \"\" IN_FILE",
                  "NODE_DATA_DEF 1 \"Velocity\" \"\" IN_FILE VECLEN 3",
                  "NODE_DATA_DEF 2 \"Elevation\" \"\" FILE \"node_elevations.nd\" ROW 2", "NODE_DATA_START",
                  "4.000000 1.000000 2.000000 0.000000 ",
                  "CELL_SET_DEF 0 1 Prism \"Prism\" FILE \"FEM_site.conn\" ROW 2"}) +
                "CELL_DATA_DEF 0 \"Material_Number\" \"\" FILE \"FEM_Material_ID.cell\" ROW 2 COLS 1");
}

TEST(FieldFile, WritesToAnUnopenedFileAreDropped) {
  TempDir dir;
  FieldFileWriter out;
  // The parent folders do not exist and open does not create them. Later writes are dropped
  // without stopping the caller, and close reports the failure again, so a caller can check the
  // result once at the end.
  EXPECT_FALSE(out.open(dir / "missing/sub/x.eff", false));
  write_modflow_step(out, FullStep());
  EXPECT_FALSE(out.close());
}

TEST(FieldFile, StructuredGridAndInFileCellSetForms) {
  TempDir dir;
  FieldFileWriter out;
  ASSERT_TRUE(out.open(dir / "grid.eff", false));
  out.comment("# GMStoOXU generated 2D grid field file");
  out.line("DEFINITION Mesh_Struct+Node_Data");
  out.line("NSPACE 2");
  // Writes three lines from one call: NDIM, DIMS and COORD_UNITS.
  out.structured_2d(3, 2, "ft");
  out.line("NODES IN_FILE");
  // Also writes CELL_START, so connectivity rows must follow directly.
  out.cell_set_in_file(0, 1, "Quad", "TIN");
  // In a grid three nodes wide, nodes 3 and 4 lie in the next row beside 0 and 1. The order 0, 1,
  // 4, 3 walks round the cell; 0, 1, 3, 4 would cross it.
  const std::vector<int> quad = {0, 1, 4, 3};
  out.connectivity_row(quad);
  out.line("END");
  out.close();
  EXPECT_EQ(ReadAll(dir / "grid.eff"),
            CrLf({"# GMStoOXU generated 2D grid field file", "DEFINITION Mesh_Struct+Node_Data", "NSPACE 2", "NDIM 2",
                  "DIMS 3 2", "COORD_UNITS \"ft\"", "NODES IN_FILE", "CELL_SET_DEF 0 1 Quad \"TIN\" IN_FILE",
                  "CELL_START", "0 1 4 3", "END"}));
}

TEST(FieldFile, Mt3dStepFileNames) {
  // The time is printed with six decimals and its point made "_"; dots in the project name are
  // replaced too, so the one before the extension is the only dot left.
  EXPECT_EQ(mt3d_step_file_name("site", 10.0, false), "mt3d_site_10_000000.eff");
  EXPECT_EQ(mt3d_step_file_name("a.b", 0.5, true), "mt3d_a_b_0_500000.efz");
}

namespace {

// The fields of a line as a reader splits them: blank-separated words, a quoted field being one
// field up to its closing quote.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ') {
      ++i;
      continue;
    }
    const bool quoted = line[i] == '"';
    const std::size_t end = quoted ? line.find('"', i + 1) : line.find(' ', i);
    // The returned marker matches no expected list, so a badly quoted line fails the comparison
    // instead of being split by guesswork.
    if (quoted && end == std::string::npos) return {"unclosed quote"};
    // A quoted field keeps both its quotes, which lets the expected lists tell "" from a missing
    // field. Without a closing blank the word runs to the end of the line.
    fields.push_back(line.substr(i, end == std::string::npos ? std::string::npos : end + (quoted ? 1 : 0) - i));
    i = end == std::string::npos ? line.size() : end + 1;
    // A quote left inside a name would close the field early: in "6"pipe" the field ends after 6
    // and the next character is p, not a blank.
    if (quoted && i < line.size() && line[i] != ' ') return {"quote inside a field"};
  }
  return fields;
}

}  // namespace

TEST(FieldFile, NamesFromTheInputStayOneField) {
  // Quotes are dropped and control characters made "_" in every quoted field, so each line keeps
  // its fields and no name ends a line.
  TempDir dir;
  FieldFileWriter out;
  ASSERT_TRUE(out.open(dir / "names.eff", false));
  out.data_def("NODE_DATA_DEF", 1, DataDef::InFile("6\"pipe", "Linear_ft"));
  out.data_def("NODE_DATA_DEF", 2, DataDef::InFile("head 6\" pipe", "\"m\r"));
  // Carriage return, line feed, tab and 0x7f each become one "_", so a, b and c give a_b__c_ with
  // two for the line feed and tab.
  out.data_def("CELL_DATA_DEF", 0, DataDef::InOtherFile("a\rb\n\tc\x7f", "", "x\".nd").BlankAfter());
  out.cell_set_file(0, 1, "Hex", "set \"1\"", "c\r.conn", 2);
  out.cell_set_in_file(1, 1, "Quad", "t\"\n");
  out.structured_2d(1, 1, "f\"t");
  out.nodes_file("n\".xyz");
  ASSERT_TRUE(out.close());
  const std::string bytes = ReadAll(dir / "names.eff");
  // A stray carriage return or line feed from a name would show here, before the lines are split.
  EXPECT_TRUE(AllCrLf(bytes));
  const std::vector<std::string> lines = Lines(bytes);
  const std::vector<std::vector<std::string>> expected = {
      {"NODE_DATA_DEF", "1", "\"6pipe\"", "\"Linear_ft\"", "IN_FILE"},
      {"NODE_DATA_DEF", "2", "\"head 6 pipe\"", "\"m_\"", "IN_FILE"},
      {"CELL_DATA_DEF", "0", "\"a_b__c_\"", "\"\"", "FILE", "\"x.nd\"", "ROW", "2", "COLS", "1"},
      {"CELL_SET_DEF", "0", "1", "Hex", "\"set 1\"", "FILE", "\"c_.conn\"", "ROW", "2"},
      {"CELL_SET_DEF", "1", "1", "Quad", "\"t_\"", "IN_FILE"},
      {"CELL_START"},
      {"NDIM", "2"},
      {"DIMS", "1", "1"},
      {"COORD_UNITS", "\"ft\""},
      {"NODES", "FILE", "\"n.xyz\"", "ROW", "2", "X", "1", "Y", "2", "Z", "3"}};
  // The sizes must match before the loop, which indexes both lists with one counter.
  ASSERT_EQ(lines.size(), expected.size());
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(Fields(lines[i]), expected[i]) << lines[i];
  // The quote vanishes while the tab, the carriage return and the line feed each leave a "_".
  EXPECT_EQ(oxu::formats::line_name("a\"b\tc\r\nd"), "ab_c__d");
  // A name with blanks is one field of its line: unquoted its blanks are made "_".
  oxu::formats::TextOut names(oxu::formats::TextOut::InMemory{});
  // The same name is written both ways: field_name has no quotes around it and so must replace
  // blanks, while quoted may keep them.
  names.text("Elevation ").field_name("sandy \"clay\"").blank().quoted("sandy clay");
  EXPECT_EQ(std::string(names.kept()), "Elevation sandy_clay \"sandy clay\"");
}
