// Damaged inputs of the borehole, FEMWATER, image and MT3D readers, converted through the C
// interface: each damage is told through the error hook naming its file, the run ends with errors
// when it went on and fails when the file holds nothing of its kind, and the files written are
// whole (an earlier conversion's file stays when the new one cannot be written whole).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "converters/HookCapture.h"
#include "project/GMStoOXU.h"
#include "project/DamageTable.h"
#include "project/ProjectTestUtil.h"
#include "tools/image/image_fixture.h"
#include "tools/project/GmsDataSetFixture.h"
#include "tools/project/ModflowModelFixture.h"

using namespace damage_table;

namespace {

// The names of the "Elevation" line of a pre-geology file, and its rows' material columns.
std::vector<std::string> Words(const std::string& line) {
  // Extraction skips runs of blanks and the carriage return, so "Elevation sand clay \r" gives the
  // three words Elevation, sand and clay, with no empty word at the end. Callers can therefore
  // index columns by position; a blank line gives an empty list.
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Changes the first match only, working on a copy. When `from` does not occur, find gives npos and
// replace throws std::out_of_range, so a pattern that no longer fits the fixture's text stops the
// test instead of letting it run on undamaged input.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

// ---- boreholes ----

const char* kBoreProject = "BHOLE site.bor\nMAT site.mat\n";
// Holds both material numbers that the contacts of kBore use. Taking "MN 1" out leaves the first
// contact without a material, which is how the case of the lacking material is made.
const char* kMat = "MN 1 sand\nMN 2 clay\n";

// One borehole of three contacts; `edit` changes its text.
void Bores(const Site& s, const std::string& bor, const std::string& mat = kMat,
           const std::string& project = kBoreProject) {
  // The three files are written whatever the project text says, so a case may pass a project that
  // leaves out or renames one of them. A later Write or remove in the caller then acts on a
  // complete set.
  Write(s, "site.gpr", project);
  Write(s, "site.bor", bor);
  Write(s, "site.mat", mat);
}
const char* kBore = "BOR\nBEGH\nNAME w1\nCONT 3\n1 2 30 1\n1 2 20 2\n1 2 10 2\n";

// The text is captured by value because the check runs long after the argument is gone. The search
// includes the line ends, so "\r\n3 1\r\n" matches a whole line and not the tail of a longer one;
// on failure the whole file is printed.
auto PgfHas(const std::string& text) {
  return [text](const Site& s) { EXPECT_NE(s.file("bor_site.pgf").find(text), std::string::npos) << s.file("bor_site.pgf"); };
}

}  // namespace

// Two outcomes are kept apart here. A bad coordinate, a surplus contact or an unknown material
// leaves a file with 0.000000, the contacts that CONT counts, or index -1 in place. A bad count or
// material number fails the run and leaves no file. 1e0 and 3e0 pass as whole numbers, while 1.5,
// 2.9 and 0x3 do not. A material number given twice keeps its first name: clay stays, silt is
// dropped.
TEST(ReaderDamage, Boreholes) {
  // Three contact lines stand under a count of 2. The count decides: the file is expected to hold
  // the line "2 1", so the third contact is reported and left out.
  const std::string cont3 = "BEGH\nNAME w1\nCONT 2\n1 2 30 1\n1 2 20 2\n1 2 10 2\n";
  // A row gives its label, the function that writes the inputs, the expected status, a piece of
  // the error message and a check on the output. Message texts often break off at an opening
  // bracket so that the path after it does not matter. The nine-digit string switches the kinds of
  // conversion on or off, the last digit being the boreholes.
  RunTable({
          {"sound", [](const Site& s) { Bores(s, kBore); }, GMSTOOXU_SUCCEEDED, "", PgfHas("\r\n3 1\r\n")},
          {"a coordinate that is no number", [](const Site& s) { Bores(s, "BEGH\nNAME w1\nCONT 1\none 2 30 1\n"); },
           GMSTOOXU_WITH_ERRORS, "value 'one' at line 4 of [", PgfHas("0.000000 2.000000 30.000000 0 w1")},
          // Counts and material numbers are whole numbers: any other spelling is refused as spelled.
          {"a material number that is no number",
           [](const Site& s) { Bores(s, kBore, "MN 1 sand\nMN 2 clay\nMN three silt\n"); }, GMSTOOXU_FAILED,
           "Material number error [three] in file [", NotWritten("bor_site.pgf")},
          {"MN 1.5 sand", [](const Site& s) { Bores(s, kBore, "MN 1.5 sand\nMN 2 clay\n"); }, GMSTOOXU_FAILED,
           "Material number error [1.5] in file [", NotWritten("bor_site.pgf")},
          {"MN 0x1 sand", [](const Site& s) { Bores(s, kBore, "MN 0x1 sand\nMN 2 clay\n"); }, GMSTOOXU_FAILED,
           "Material number error [0x1] in file [", NotWritten("bor_site.pgf")},
          {"MN 1e0 sand", [](const Site& s) { Bores(s, kBore, "MN 1e0 sand\nMN 2 clay\n"); }, GMSTOOXU_SUCCEEDED, "",
           PgfHas("\r\n3 1\r\n")},
          {"three contact lines for CONT 2", [cont3](const Site& s) { Bores(s, cont3); }, GMSTOOXU_WITH_ERRORS,
           "3 contact lines for CONT 2 at line 3 in [", PgfHas("\r\n2 1\r\n")},
          {"CONT 3.5", [](const Site& s) { Bores(s, Replace(kBore, "CONT 3", "CONT 3.5")); }, GMSTOOXU_FAILED,
           "Error reading CONT [3.5] at line 4 of [", NotWritten("bor_site.pgf")},
          {"CONT 2.9", [](const Site& s) { Bores(s, Replace(kBore, "CONT 3", "CONT 2.9")); }, GMSTOOXU_FAILED,
           "Error reading CONT [2.9] at line 4 of [", NotWritten("bor_site.pgf")},
          {"CONT 3e0", [](const Site& s) { Bores(s, Replace(kBore, "CONT 3", "CONT 3e0")); }, GMSTOOXU_SUCCEEDED, "",
           PgfHas("\r\n3 1\r\n")},
          {"CONT 0x3", [](const Site& s) { Bores(s, Replace(kBore, "CONT 3", "CONT 0x3")); }, GMSTOOXU_FAILED,
           "Error reading CONT [0x3] at line 4 of [", NotWritten("bor_site.pgf")},
          {"an unknown section after the contacts",
           [](const Site& s) { Bores(s, std::string(kBore) + "NOTE 2\n1 2\n3 4\n"); }, GMSTOOXU_SUCCEEDED, "",
           PgfHas("\r\n3 1\r\n")},
          {"CONT past int", [](const Site& s) { Bores(s, "BEGH\nNAME w1\nCONT 99999999999\n1 2 30 1\n"); },
           GMSTOOXU_FAILED, "Error reading CONT [99999999999] at line 3 of [", NotWritten("bor_site.pgf")},
          {"CONT three", [](const Site& s) { Bores(s, "BEGH\nNAME w1\nCONT three\n1 2 30 1\n"); },
           GMSTOOXU_FAILED, "Error reading CONT [three] at line 3 of [", NotWritten("bor_site.pgf")},
          {"a material the material file lacks", [](const Site& s) { Bores(s, kBore, "MN 2 clay\n"); },
           GMSTOOXU_WITH_ERRORS, "material 1 of the borehole [w1] in [", PgfHas("1.000000 2.000000 30.000000 -1 w1")},
          {"a material number given twice", [](const Site& s) { Bores(s, kBore, "MN 1 sand\nMN 2 clay\nMN 2 silt\n"); },
           GMSTOOXU_WITH_ERRORS, "material number 2 given again at line 3 of [", PgfHas("Elevation sand clay \r\n")},
          {"empty borehole file", [](const Site& s) { Bores(s, ""); }, GMSTOOXU_FAILED, "No borehole in [",
           NotWritten("bor_site.pgf")},
          {"random borehole file", [](const Site& s) { Bores(s, RandomBytes(3000, 7)); }, GMSTOOXU_FAILED,
           "No borehole in [", NotWritten("bor_site.pgf")},
          {"no material file",
           [](const Site& s) { Bores(s, kBore, kMat, "BHOLE site.bor\n"); }, GMSTOOXU_FAILED,
           "No material data for [", NotWritten("bor_site.pgf")},
          {"borehole file missing",
           [](const Site& s) {
             // The full set is written first and the file then removed, so the project still names
             // it and its absence is the one difference from the sound case.
             Bores(s, kBore);
             fs::remove(s.in("site.bor"));
           },
           GMSTOOXU_FAILED, "site.bor: No such file", NotWritten("bor_site.pgf")},
          {"material file missing",
           [](const Site& s) {
             // As with the borehole file, the MAT line stays in the project. This differs from the
             // case with no MAT line, which has a message of its own.
             Bores(s, kBore);
             fs::remove(s.in("site.mat"));
           },
           GMSTOOXU_FAILED, "site.mat: No such file", NotWritten("bor_site.pgf")},
          {"a material line without its number", [](const Site& s) { Bores(s, kBore, "MN 1 sand\nMN\n"); },
           GMSTOOXU_FAILED, "Material number error [] in file [", NotWritten("bor_site.pgf")},
      },
      "000000001");
}

// Whatever the order and the gaps of the material numbers, the name at each index a row writes
// is the name of the contact's material.
TEST(ReaderDamage, BoreholeMaterialIndicesNameTheirMaterials) {
  // The lists put the numbers 1, 2 and 5 in different orders, leave 3 and 4 out, and in the last
  // one add a material that no contact uses. An index taken straight from the number, such as 5 -
  // 1, would point at the wrong name or past the end.
  const char* mats[] = {"MN 2 clay\nMN 1 sand\nMN 5 rock\n", "MN 1 sand\nMN 5 rock\nMN 2 clay\n",
                        "MN 5 rock\nMN 2 clay\nMN 1 sand\nMN 7 unused\n"};
  for (const char* mat : mats) {
    SCOPED_TRACE(mat);
    Site s;
    // Contacts carry the material of the interval above them: 5, 5, 1, 2 as written.
    Bores(s, "BEGH\nNAME w\nCONT 4\n0 0 4 5\n0 0 3 1\n0 0 2 2\n0 0 1 9\n", mat);
    HookCapture hooks;
    ASSERT_EQ(s.convert("000000001"), GMSTOOXU_SUCCEEDED) << ::testing::PrintToString(hooks.errors());
    const std::vector<std::string> lines = Lines(s.file("bor_site.pgf"));
    // Three lines stand before the rows: the names are on the second and the four contacts begin
    // at the fourth. The exact count is asserted because the loop reads lines[3] to lines[6]
    // without a further check.
    ASSERT_EQ(lines.size(), 7u);
    // Word 0 is "Elevation", so the material with index i is names[i + 1]. With the names
    // Elevation, sand, rock and clay, an index of 1 leads to word 2, which is rock.
    const std::vector<std::string> names = Words(lines[1]);
    // Row 0 keeps its own material 5, and each later row takes that of the contact before it,
    // giving 5, 5, 1, 2. The last contact's 9 is in none of the lists, yet the run must succeed
    // without errors, so that number must not be looked up.
    const std::string expected[] = {"rock", "rock", "sand", "clay"};
    for (int r = 0; r < 4; ++r) {
      // The columns are three coordinates, the material index and the borehole name, so the index
      // is word 3. Using at() makes a shorter row throw instead of reading past the end.
      const int index = std::stoi(Words(lines[3 + r]).at(3));
      // The sign must be checked before the cast below. The converter writes -1 for an unknown
      // material, and -1 cast to size_t plus 1 wraps to 0, which would pass the upper bound and
      // compare the word "Elevation".
      ASSERT_GE(index, 0);
      ASSERT_LT(static_cast<std::size_t>(index) + 1, names.size());
      EXPECT_EQ(names[static_cast<std::size_t>(index) + 1], expected[r]) << lines[3 + r];
    }
  }
}

// ---- FEMWATER ----

namespace {

const char* kMesh = "MESH3D\nGN 1 0 0 0\nGN 2 1 0 0\nGN 3 0 1 0\nGN 4 0 0 1\nE4T 1 1 2 3 4 1\nEND\n";

// An empty `data` means no data set at all: neither the PSOL line nor head.dat is written. A
// present but empty data file therefore has to be written by the caller afterwards.
void Femwater(const Site& s, const std::string& mesh, const std::string& data = "") {
  Write(s, "site.gpr", "FEMWATER model.fws\n");
  Write(s, "model.fws", data.empty() ? "GEOM mesh.3dm\n" : "GEOM mesh.3dm\nPSOL head.dat\n");
  Write(s, "mesh.3dm", mesh);
  if (!data.empty()) Write(s, "head.dat", data);
}

// The ND count and the number of values written are the same, so the set agrees with itself and a
// length error can come only from comparing it with the four nodes of kMesh. Values run upward
// from 10, so DataSet(4) ends at 13, the number the sound case looks for.
std::string DataSet(int values, bool withTs = true) {
  std::string d = "DATASET\nOBJTYPE \"mesh3d\"\nBEGSCL\nND " + std::to_string(values) + "\nNAME \"head\"\n";
  // Stops right after the NAME line, which leaves out the closing ENDDS as well as the time step
  // and its values.
  if (!withTs) return d;
  d += "TS 0 1.0\n";
  for (int i = 0; i < values; ++i) d += std::to_string(10 + i) + "\n";
  return d + "ENDDS\n";
}

auto FieldHas(const std::string& text) {
  return [text](const Site& s) { EXPECT_NE(s.file("FEM_site.eff").find(text), std::string::npos) << s.file("FEM_site.eff"); };
}

}  // namespace

// A data set of the wrong length is reported but still counted, so NUM_NODE_DATA is 2 for sets of
// two and of five values. A set without a time step is left out, and the number is 1. Coordinates
// keep what can be read: "one" becomes 0, "1m" becomes 1, and the Fortran form 1D+01 is a valid
// 10.
TEST(ReaderDamage, Femwater) {
  std::string noEnd = kMesh;
  // Cuts from the END line onward and keeps the line break after the element line, so the last
  // element is complete and just the terminator is gone.
  noEnd.resize(noEnd.find("END"));
  RunTable({
          {"sound", [](const Site& s) { Femwater(s, kMesh, DataSet(4)); }, GMSTOOXU_SUCCEEDED, "",
           FieldHas("13.000000 ")},
          {"a coordinate that is no number",
           [](const Site& s) { Femwater(s, "GN 1 0 0 0\nGN 2 one 0 0\nGN 3 0 1 0\nGN 4 0 0 1\nE4T 1 1 2 3 4 1\nEND\n"); },
           GMSTOOXU_WITH_ERRORS, "value 'one' at line 2 of [",
           [](const Site& s) { EXPECT_EQ(Lines(s.file("node_coordinates.xyz")).at(2), "0.000000 0.000000 0.000000"); }},
          // The mesh ends at its END line or at the end of the file.
          {"a mesh without END", [noEnd](const Site& s) { Femwater(s, noEnd); }, GMSTOOXU_SUCCEEDED, "",
           FieldHas("NNODES 4\r\n")},
          {"a node id of Fortran form", [](const Site& s) { Femwater(s, Replace(kMesh, "GN 4 0 0 1", "GN 4 0 0 1D+01")); },
           GMSTOOXU_SUCCEEDED, "",
           [](const Site& s) { EXPECT_EQ(Lines(s.file("node_coordinates.xyz")).at(4), "0.000000 0.000000 10.000000"); }},
          {"a coordinate with letters after it",
           [](const Site& s) { Femwater(s, Replace(kMesh, "GN 2 1 0 0", "GN 2 1m 0 0")); }, GMSTOOXU_WITH_ERRORS,
           "value '1m' at line 3 of [", [](const Site& s) { EXPECT_EQ(Lines(s.file("node_coordinates.xyz")).at(2), "1.000000 0.000000 0.000000"); }},
          {"a solution file of random bytes",
           [](const Site& s) {
             // Femwater writes a sound model.fws itself, so the random bytes have to be written
             // after it. The sound mesh stays in the folder but is no longer named by anything.
             Femwater(s, kMesh);
             Write(s, "model.fws", RandomBytes(2000, 13));
           },
           GMSTOOXU_FAILED, "model.fws]: the solution file names no mesh file (GEOM)", NotWritten("FEM_site.eff")},
          {"a mesh of no node", [](const Site& s) { Femwater(s, "MESH3D\nNNODES 0\nEND\n"); }, GMSTOOXU_FAILED,
           "No mesh in [", NotWritten("FEM_site.eff")},
          {"an empty mesh file", [](const Site& s) { Femwater(s, ""); }, GMSTOOXU_FAILED, "No mesh in [",
           NotWritten("FEM_site.eff")},
          {"a data set shorter than the mesh", [](const Site& s) { Femwater(s, kMesh, DataSet(2)); },
           GMSTOOXU_WITH_ERRORS, "2 values of the data set [head] for 4 nodes of [", FieldHas("NUM_NODE_DATA 2\r\n")},
          {"a data set longer than the mesh", [](const Site& s) { Femwater(s, kMesh, DataSet(5)); },
           GMSTOOXU_WITH_ERRORS, "5 values of the data set [head] for 4 nodes of [", FieldHas("NUM_NODE_DATA 2\r\n")},
          {"a data set without TS", [](const Site& s) { Femwater(s, kMesh, DataSet(4, false)); },
           GMSTOOXU_WITH_ERRORS, "holds no time step (TS)", FieldHas("NUM_NODE_DATA 1\r\n")},
          {"solution file missing",
           [](const Site& s) {
             Femwater(s, kMesh);
             fs::remove(s.in("model.fws"));
           },
           GMSTOOXU_FAILED, "model.fws]: No such file", NotWritten("FEM_site.eff")},
      },
      "001000000");
}

// ---- images ----

namespace {

void Description(const Site& s, const std::string& text) {
  // The project names the description, not the picture. The picture is reached through the TIFF
  // line inside a.img, so a description without such a line gives the reader no image.
  Write(s, "site.gpr", "IMAGE a.img\n");
  // ASSERT_TRUE leaves this helper only, not the test that called it. If the picture cannot be
  // written, a.img is not written either and the conversion that follows fails visibly.
  ASSERT_TRUE(imagefixture::write_image(s.in("a.tif"), platform::ImageFormat::Tiff, 4, 10));
  Write(s, "a.img", text);
}

// Makes the IMAGE line point straight at a real picture, where a text description is expected. The
// pointer `name` is captured as it is, so callers must pass something that outlives the returned
// function, such as a string literal.
auto Picture(const char* name, platform::ImageFormat format) {
  return [name, format](const Site& s) {
    Write(s, "site.gpr", std::string("IMAGE ") + name + "\n");
    ASSERT_TRUE(imagefixture::write_image(s.in(name), format, 4, 10));
  };
}

}  // namespace

// A file with no JPEG or TIFF line fails and leaves the output folder empty, whether it is text,
// empty or a picture. When an image line is present the run goes on: a point that precedes it is
// reported and dropped, which leaves one row, and the word "two" is taken as 0.
TEST(ReaderDamage, ImageDescriptions) {
  auto gcpRows = [](std::size_t n) { return [n](const Site& s) { EXPECT_EQ(Lines(s.file("a.gcp")).size(), n); }; };
  auto nothing = [](const Site& s) { EXPECT_TRUE(fs::is_empty(s.out)); };
  RunTable({
          {"sound", [](const Site& s) { Description(s, "TIFF a.tif\nPT1 1 2 3 4\nPT2 5 6 7 8\n"); },
           GMSTOOXU_SUCCEEDED, "", gcpRows(2)},
          {"a control point that is no number",
           [](const Site& s) { Description(s, "TIFF a.tif\nPT1 1 two 3 4\nPT2 5 6 7 8\n"); }, GMSTOOXU_WITH_ERRORS,
           "value 'two' at line 2 of [", [](const Site& s) { EXPECT_EQ(Lines(s.file("a.gcp")).at(0), "0.500000\t-9.500000\t3.000000\t4.000000"); }},
          {"a point before any image", [](const Site& s) { Description(s, "PT1 1 2 3 4\nTIFF a.tif\nPT1 1 2 3 4\n"); },
           GMSTOOXU_WITH_ERRORS, "PT1 at line 1 of [", gcpRows(1)},
          {"no JPEG or TIFF line", [](const Site& s) { Description(s, "PT1 1 2 3 4\n"); }, GMSTOOXU_FAILED,
           "a.img] is not an image description", nothing},
          {"an empty description", [](const Site& s) { Description(s, ""); }, GMSTOOXU_FAILED,
           "a.img] is not an image description", nothing},
          {"IMAGE b.jpeg", Picture("b.jpeg", platform::ImageFormat::Jpeg), GMSTOOXU_FAILED,
           "b.jpeg] is not an image description: it has no JPEG or TIFF line (it is a picture", nothing},
          {"IMAGE a.tiff", Picture("a.tiff", platform::ImageFormat::Tiff), GMSTOOXU_FAILED,
           "a.tiff] is not an image description", nothing},
          {"IMAGE pic.png", Picture("pic.png", platform::ImageFormat::Png), GMSTOOXU_FAILED,
           "pic.png] is not an image description", nothing},
      },
      "000100000");
}

// A description whose second point is cut short fails, and the control-point file of an earlier
// conversion into the same folder stays as it was.
TEST(ReaderDamage, CutControlPointKeepsTheEarlierFile) {
  Site s;
  Description(s, "TIFF a.tif\nPT1 1 2 3 4\nPT2 5 6 7 8\n");
  ASSERT_EQ(s.convert("000100000"), GMSTOOXU_SUCCEEDED);
  const std::string earlier = s.file("a.gcp");
  ASSERT_EQ(Lines(earlier).size(), 2u);

  // The first point is sound and differs from the earlier one. Were rows written straight into
  // a.gcp as they are read, the 9s would already have replaced the old content by the time PT2
  // fails, and the comparison at the end would show it.
  Write(s, "a.img", "TIFF a.tif\nPT1 9 9 9 9\nPT2 5 6\n");
  // Created after the first conversion, so the single error counted below belongs to the second
  // one.
  HookCapture hooks;
  EXPECT_EQ(s.convert("000100000"), GMSTOOXU_FAILED);
  ASSERT_EQ(hooks.errors().size(), 1u) << ::testing::PrintToString(hooks.errors());
  EXPECT_NE(hooks.errors()[0].find("Error reading PT2 at line 3 of ["), std::string::npos) << hooks.errors()[0];
  EXPECT_EQ(s.file("a.gcp"), earlier);
}

// ---- MODFLOW grid and index files ----

namespace {

// A MODFLOW model "model.mfs" of 1 layer, 2 rows and 2 columns.
void SmallModel(const Site& s) {
  // One layer of two by two makes four cells, which is the number of values per output time that
  // the MT3D tests treat as matching. Fields not set here keep the fixture's defaults, and the
  // edits below rely on the exact text the fixture writes for them.
  oxu::fixtures::ModflowModel m;
  m.folder = s.dir.path();
  m.nlay = 1, m.nrow = 2, m.ncol = 2;
  oxu::fixtures::WriteModflowModel(m);
}

// The small model named by the project, its porosity file "pore.ptk" of one constant array, and
// `from` replaced by `to` in one of its files.
void Modflow(const Site& s, const std::string& file, const std::string& from, const std::string& to) {
  // The model must be on disk before the edit, because the edit reads the file back, changes it
  // and writes it again. It comes last so that pore.ptk and site.gpr can be edited in the same way
  // as the model's own files. An empty `file` means no edit.
  SmallModel(s);
  Write(s, "site.gpr", "MODFLOW model.mfs\nPTK pore.ptk\n");
  Write(s, "pore.ptk", "POROSITY\n0 0.25\n");
  if (!file.empty()) Write(s, file, Replace(ReadAll(s.in(file)), from, to));
}

// The function returned runs later, from the table. Capturing with [=] copies the strings behind
// the reference parameters, so temporaries passed by the caller may be gone by then.
auto Edit(const std::string& file, const std::string& from, const std::string& to) {
  return [=](const Site& s) { Modflow(s, file, from, to); };
}

}  // namespace

// Unreadable values do not stop this conversion: the rows with damage end with errors, not
// failure. Rows whose check is nullptr look at the status and the message alone. Where a species
// file cannot supply porosities, the file is still written and is expected to contain 0.000000.
TEST(ReaderDamage, ModflowGridAndIndexFiles) {
  const std::string top = "INTERNAL 1.0 (FREE) -1\n100 100\n";
  // Looks for the number anywhere in the porosity file, so it shows that the value arrived but not
  // in which cell.
  auto porosity = [](const std::string& value) {
    return [value](const Site& s) { EXPECT_NE(s.file("mod_model.por").find(value), std::string::npos) << s.file("mod_model.por"); };
  };
  RunTable({
          {"sound", Edit("", "", ""), GMSTOOXU_SUCCEEDED, "", porosity("0.25")},
          {"a top of Fortran form", Edit("model.dis", top, "INTERNAL 1.0 (FREE) -1\n1.0D+02 100\n"), GMSTOOXU_SUCCEEDED, "",
           nullptr},
          {"a word in the top", Edit("model.dis", top, "INTERNAL 1.0 (FREE) -1\nabc 100\n"), GMSTOOXU_WITH_ERRORS,
           "value 'abc' at line 9 of [", nullptr},
          {"a width with letters after it", Edit("model.dis", "\n10 10\n", "\n10 10ft\n"), GMSTOOXU_WITH_ERRORS,
           "value '10ft' at line 5 of [", nullptr},
          {"a word in a status row", Edit("model.ba6", "1 1\n-999", "1 x\n-999"), GMSTOOXU_WITH_ERRORS,
           "value 'x' at line 5 of [", nullptr},
          {"a status record of no known form", Edit("model.ba6", "FREE\nINTERNAL", "FREE\nEXTERNAL"),
           GMSTOOXU_WITH_ERRORS, "array record 'EXTERNAL' of layer 1 at line 3 of [", nullptr},
          {"a basic package cut after FREE",
           [](const Site& s) {
             // The unedited model is written first and its basic package then replaced as a whole,
             // since cutting everything after FREE is not a change of one known piece of text.
             Modflow(s, "", "", "");
             Write(s, "model.ba6", "# MODFLOW BAS6\nFREE\n");
           },
           GMSTOOXU_WITH_ERRORS,
           "ends before the array of layer 1; its cells are read as inactive", nullptr},
          {"a word in the origin", Edit("model.mfs", "ORIG 0 0 0", "ORIG 0 zero 0"), GMSTOOXU_WITH_ERRORS,
           "value 'zero' at line 4 of [", nullptr},
          {"a word for a unit number", Edit("model.mfn", "DIS 29", "DIS x9"), GMSTOOXU_WITH_ERRORS,
           "value 'x9' at line 1 of [", nullptr},
          {"a word for a porosity", Edit("pore.ptk", "0 0.25", "0 quarter"), GMSTOOXU_WITH_ERRORS,
           "value 'quarter' at line 2 of [", nullptr},
          // The porosity reader's own messages are said naming the file.
          {"a porosity file without values", Edit("pore.ptk", "POROSITY\n0 0.25\n", "POROSITY\n"),
           GMSTOOXU_WITH_ERRORS, "porosity values found in .ptk file in [", nullptr},
          // A species file's porosities: why they cannot be had is said as it is.
          {"a species file that names no basic transport file",
           [](const Site& s) {
             // SmallModel is used here instead of Modflow so that the project has no PTK line. The
             // species file is then the one source of porosities the project names, and its
             // failure shows in the output.
             SmallModel(s);
             Write(s, "site.gpr", "MODFLOW model.mfs\nMT3DSOL plume.mts\n");
             Write(s, "plume.mts", "SPC salt\n");
           },
           GMSTOOXU_WITH_ERRORS, "/plume.mts] names no basic transport file (BTN)", porosity("0.000000")},
          {"a basic transport file that is not there",
           [](const Site& s) {
             SmallModel(s);
             Write(s, "site.gpr", "MODFLOW model.mfs\nMT3DSOL plume.mts\n");
             Write(s, "plume.mts", "SPC salt\nBTN Gone.btn\n");
           },
           GMSTOOXU_WITH_ERRORS, "/Gone.btn] of [", porosity("0.000000")},
          // A result file the name file names that is a folder is said as one, not as missing.
          {"a head file that is a folder",
           [](const Site& s) {
             // The fixture's head file has to be removed first, since a folder cannot be created
             // under a name that a file still holds.
             Modflow(s, "", "", "");
             fs::remove(s.in("model.hed"));
             fs::create_directory(s.in("model.hed"));
           },
           GMSTOOXU_WITH_ERRORS, "/model.hed cannot be opened: it is a folder", nullptr},
          // A budget term cut short is told by its own file.
          {"a budget term cut short",
           [](const Site& s) {
             // Taking eight bytes off the end leaves the start of the budget file intact, so the
             // reader gets into the last term before the data runs out.
             Modflow(s, "", "", "");
             const std::string budget = ReadAll(s.in("model.ccf"));
             Write(s, "model.ccf", budget.substr(0, budget.size() - 8));
           },
           GMSTOOXU_WITH_ERRORS, "/model.ccf] : budget values cut short by the end of the file", nullptr},
      },
      "100000000");
}

// ---- MT3D ----

namespace {

// The small MODFLOW model, a species file of one species, and its concentration file.
void Mt3d(const Site& s, const std::string& con) {
  SmallModel(s);
  Write(s, "site.gpr", "MODFLOW model.mfs\nMT3D plume.mts\n");
  Write(s, "plume.mts", "SPC salt\nREFTIME 0 0 2000 1 1 0 0 0\nUNITS 0 d\n");
  Write(s, "plume001.con", con);
}

gmsfix::CardWriter Header() {
  // Stops just before the first card 200, so written alone it is a file with a proper beginning
  // and no output time. The leading 1 is the version word, which a test below also writes by hand
  // as four bytes, lowest first.
  gmsfix::CardWriter w({false, 4, 1});
  w.i32(1).i32(100).i32(7).i32(110).i32(4).i32(120).i32(1);
  return w;
}

// Output times of `cells` values each, the value of cell i at time t being f(t, i).
std::string Con(std::vector<double> times, int cells = 4,
                const std::function<double(double, int)>& f = [](double t, int i) { return t + i; }) {
  // Each time is card 200, a flag, the time and then the bare values, with no count of their own.
  // A reader therefore has to know the number of cells from the grid: with more than four values,
  // the fifth stands where the next card should be. Card 210 closes the file.
  gmsfix::CardWriter w = Header();
  for (double t : times) {
    w.i32(200).flag(0).real(t);
    for (int i = 0; i < cells; ++i) w.real(f(t, i));
  }
  return w.i32(210).str();
}

}  // namespace

// The line count of the time-control file tells the outcomes apart. Two lines remain when no time
// of the damaged file was accepted, and one line shows that the file was written anew for the
// first time only. Damage that does not stop the run also gives two lines, with the status setting
// it apart.
TEST(ReaderDamage, Mt3dConcentrations) {
  // Each damaged file is converted over a sound conversion: a run that converts no output time
  // leaves the time-control file as it was.
  const std::string sound = Con({1.0, 2.0});
  std::string cut = sound;
  // At four bytes each, the ten bytes are the closing card 210, the value 5 and half of the value
  // 4. The second time holds 2, 3, 4, 5, so 3 is the last whole value, the one the expected
  // message quotes.
  cut.resize(cut.size() - 10);
  auto tcfKept = [](const Site& s) { EXPECT_EQ(Lines(s.file("mt3d_site.tcf")).size(), 2u); };
  auto tcfOf = [](std::size_t n) { return [n](const Site& s) { EXPECT_EQ(Lines(s.file("mt3d_site.tcf")).size(), n); }; };
  std::vector<Case> cases = {
      {"sound", [sound](const Site& s) { Mt3d(s, sound); }, GMSTOOXU_SUCCEEDED, "", tcfKept},
      {"the version word only", [](const Site& s) { Write(s, "plume001.con", std::string("\1\0\0\0", 4)); },
       GMSTOOXU_FAILED, "No output time (card 200) in ", tcfKept},
      {"the header cards only", [](const Site& s) { Write(s, "plume001.con", Header().str()); }, GMSTOOXU_FAILED,
       "No output time (card 200) in ", tcfKept},
      {"seven bytes of text", [](const Site& s) { Write(s, "plume001.con", "1234567"); }, GMSTOOXU_FAILED,
       "No output time (card 200) in ", tcfKept},
      {"an empty file", [](const Site& s) { Write(s, "plume001.con", ""); }, GMSTOOXU_FAILED,
       "Invalid Version number in plume001.con: the file is empty", tcfKept},
      // Another grid's values run past this grid's cells: one message, and its times not taken.
      {"a file of another grid", [](const Site& s) { Write(s, "plume001.con", Con({3.0, 4.0}, 9)); },
       GMSTOOXU_FAILED, "of another grid; reading stopped", [](const Site& s) {
         // The first four of the nine values would fill this grid and could pass for a complete
         // time. The sound conversion has times 1 and 2, so a file for time 3 could only come from
         // the rejected input.
         EXPECT_FALSE(s.has("mt3d_plume_3_000000.eff"));
       }},
      {"values cut short in the second time", [cut](const Site& s) { Write(s, "plume001.con", cut); },
       GMSTOOXU_FAILED, "Invalid Data Value 3.000000 in plume001.con", tcfOf(1)},
      {"a reference time that is no number",
       [](const Site& s) { Write(s, "plume.mts", "SPC salt\nREFTIME 0 0 2000 x 1 0 0 0\nUNITS 0 d\n"); },
       GMSTOOXU_WITH_ERRORS, "value 'x' at line 2 of [", tcfOf(2)},
      {"values that are no numbers",
       [](const Site& s) {
         // Cell 2 is not a number in both output times. The first is reported in full and the
         // second only counted, hence "1 more like it" in a single message.
         Write(s, "plume001.con", Con({5.0, 6.0}, 4, [](double, int i) { return i == 2 ? std::nan("") : 1.0; }));
       },
       GMSTOOXU_WITH_ERRORS, "are not numbers; written as 0 (and 1 more like it)", tcfOf(2)},
  };
  // The sound conversion first, into the same folder.
  for (Case& k : cases) {
    // The sound row needs no conversion beneath it and its own function already writes the full
    // set of inputs, so it stays as it is.
    if (std::string(k.what) == "sound") continue;
    // The init-capture copies the old function before k.make is overwritten. Capturing k by
    // reference and calling k.make inside would make the new function call itself without end.
    k.make = [make = k.make, sound](const Site& s) {
      Mt3d(s, sound);
      // Takes the messages of the first conversion, so that they can be printed if it fails. The
      // damaged file is written only after that conversion, replacing one input and leaving the
      // others sound.
      HookCapture quiet;
      ASSERT_EQ(s.convert("010000000"), GMSTOOXU_SUCCEEDED) << ::testing::PrintToString(quiet.errors());
      make(s);
    };
  }
  RunTable(cases, "010000000");
}

// MT3D alone, its concentrations cut short in the second output time: the conversion fails, and
// every file its step and time-control files name is there (the grid's side files come first).
TEST(ReaderDamage, AFailedMt3dConversionNamesOnlyFilesWritten) {
  Site s;
  std::string cut = Con({1.0, 2.0});
  // The same cut as in the table above, but with no earlier conversion in the folder, so whatever
  // is found afterwards was written by the failing run.
  cut.resize(cut.size() - 10);
  Mt3d(s, cut);
  HookCapture hooks;
  EXPECT_EQ(s.convert("010000000"), GMSTOOXU_FAILED);
  // Only the first output time is complete, so the time-control file has one line, and the step
  // file checked below is the one for time 1, its decimal point turned into an underscore.
  EXPECT_EQ(Lines(s.file("mt3d_site.tcf")).size(), 1u);
  const std::string step = s.file("mt3d_plume_1_000000.eff");
  for (const char* side : {"node_coordinates.xyz", "geo_layers.nd", "elevations.nd", "connectivity.conn"}) {
    // The names are searched with their quotes, so that a longer name ending in the same letters
    // does not count as a match.
    EXPECT_NE(step.find(std::string("\"") + side + "\""), std::string::npos) << side;
    EXPECT_TRUE(s.has(side)) << side;
  }
}

// A file of another grid, or of random bytes, is one message, not one per four bytes.
TEST(ReaderDamage, Mt3dFloodIsOneMessage) {
  // The first input leaves 2696 values over after the four cells are filled. The second starts
  // with the proper version word, so the random bytes are read as cards instead of being turned
  // away at the start. Its length of 4 is given because a plain C string would end at the first
  // zero byte.
  const std::string inputs[] = {Con({1.0}, 2700), std::string("\1\0\0\0", 4) + RandomBytes(5000, 11)};
  for (const std::string& con : inputs) {
    Site s;
    Mt3d(s, con);
    HookCapture hooks;
    EXPECT_EQ(s.convert("010000000"), GMSTOOXU_FAILED);
    EXPECT_EQ(hooks.errors().size(), 1u) << ::testing::PrintToString(hooks.errors());
    // The folder is fresh, so a time-control file here would mean that a time of the rejected file
    // was accepted, even though its first four values fit the grid.
    EXPECT_FALSE(s.has("mt3d_site.tcf"));
  }
}

// MT3D and FEMWATER converted into one folder without MODFLOW: the MT3D field files name
// "node_coordinates.xyz" (written by the MT3D conversion itself), so the mesh's coordinates take a
// name of their own.
TEST(ReaderDamage, Mt3dAndFemwaterDoNotShareCoordinates) {
  Site s;
  Mt3d(s, Con({1.0}));
  Femwater(s, kMesh);
  // Both helpers write a site.gpr of their own, the second over the first, so the project naming
  // all three files has to be written last. MODFLOW is switched off below, but its line is still
  // needed for the grid of the MT3D solution.
  Write(s, "site.gpr", "MODFLOW model.mfs\nMT3D plume.mts\nFEMWATER model.fws\n");
  HookCapture hooks;
  ASSERT_EQ(s.convert("011000000"), GMSTOOXU_SUCCEEDED) << ::testing::PrintToString(hooks.errors());
  EXPECT_NE(s.file("mt3d_plume_1_000000.eff").find("\"node_coordinates.xyz\""), std::string::npos);
  // When FEMWATER is converted alone, the tests above find its coordinates in
  // node_coordinates.xyz. Here that name belongs to the MT3D grid, and sharing it would leave one
  // of the two field files pointing at the other's nodes.
  EXPECT_NE(s.file("FEM_site.eff").find("NODES FILE \"FEM_site.xyz\""), std::string::npos);
  EXPECT_TRUE(s.has("FEM_site.xyz"));
  EXPECT_TRUE(s.has("node_coordinates.xyz"));
}

// Damage of the grid beneath an MT3D solution is told once, by the conversion that reads it
// first; with MODFLOW switched off and no MT3D line nothing reads it.
TEST(ReaderDamage, GridDamageIsToldOnce) {
  // Works like Edit, but on top of the MT3D inputs, so the project has an MT3D line and no
  // porosity line. The edit follows Mt3d because it changes a file that Mt3d writes.
  auto mt3d = [](const std::string& file, const std::string& from, const std::string& to) {
    return [=](const Site& s) {
      Mt3d(s, Con({1.0}));
      Write(s, file, Replace(ReadAll(s.in(file)), from, to));
    };
  };
  const std::string top = "INTERNAL 1.0 (FREE) -1\n100 100\n";
  const std::string wordTop = "INTERNAL 1.0 (FREE) -1\nabc 100\n";
  // Both outputs must exist although the grid is damaged: an unreadable value is reported and the
  // two conversions go on. A missing name file or superfile instead fails the run with no MT3D
  // output.
  auto written = [](const Site& s) {
    EXPECT_TRUE(s.has("mod_model.tcf"));
    EXPECT_TRUE(s.has("mt3d_site.tcf"));
  };
  RunTable({
          {"a word in the top", mt3d("model.dis", top, wordTop), GMSTOOXU_WITH_ERRORS, "value 'abc' at line 9 of [",
           written},
          {"a word in a status row", mt3d("model.ba6", "1 1\n-999", "1 x\n-999"), GMSTOOXU_WITH_ERRORS,
           "value 'x' at line 5 of [", written},
          {"a word for a unit number", mt3d("model.mfn", "DIS 29", "DIS x9"), GMSTOOXU_WITH_ERRORS,
           "value 'x9' at line 1 of [", written},
          {"a name file that is missing", mt3d("model.mfs", "NAME 1 model.mfn", "NAME 1 gone.mfn"), GMSTOOXU_FAILED,
           "(*.mfn) does not exist", NotWritten("mt3d_site.tcf")},
          {"a superfile that is missing",
           [](const Site& s) {
             Mt3d(s, Con({1.0}));
             fs::remove(s.in("model.mfs"));
           },
           GMSTOOXU_FAILED, "model.mfs: No such file", NotWritten("mt3d_site.tcf")},
      },
      "110000000");
  // Switches everything on except MODFLOW. With no MT3D line in the project the damaged grid has
  // no reader, so success and an empty output folder are expected, not an error about a file that
  // was not needed.
  auto empty = [](const Site& s) { EXPECT_TRUE(fs::is_empty(s.out)); };
  RunTable({
          {"a word in the top, no MT3D line", Edit("model.dis", top, wordTop), GMSTOOXU_SUCCEEDED, "", empty},
          {"a word in a status row, no MT3D line", Edit("model.ba6", "1 1\n-999", "1 x\n-999"), GMSTOOXU_SUCCEEDED, "",
           empty},
      },
      "011111111");
  // The counterpart of the rows above: MODFLOW is off as well, but the MT3D conversion reads the
  // grid itself and so is the one to report the damage.
  RunTable({{"a word in the top, MODFLOW switched off", mt3d("model.dis", top, wordTop), GMSTOOXU_WITH_ERRORS,
             "value 'abc' at line 9 of [", [](const Site& s) { EXPECT_TRUE(s.has("mt3d_site.tcf")); }}},
           "010000000");
}

// ---- project lines ----

// A second line of a kind a project converts one of is told, as is a line naming a file of an
// extension its builder does not read; the file converted is the last one the kind's lines name.
TEST(ReaderDamage, ProjectLinesOfOneKind) {
  // The inputs `make` writes, a copy of one of them, and a project naming both.
  auto twice = [](std::function<void(const Site&)> make, const char* from, const char* to, const char* project) {
    // The project is written after `make`, because `make` writes a site.gpr too. copy_file refuses
    // an existing target, so `to` must be a name that `make` does not use. The parameters are
    // copied into the returned function, which runs after this call has ended.
    return [=](const Site& s) {
      make(s);
      fs::copy_file(s.in(from), s.in(to));
      Write(s, "site.gpr", project);
    };
  };
  // The ID 4 of this set and the OBJID 4 of the data set tie the two together, and ND 1 fits its
  // single point. The output name 2ds_north_conc.gmf joins the set's name and the data set's name.
  const std::string xy = "SCAT2D\nBEGSET\nNAME north\nID 4\nIXY 1\n1 0 0\nENDSET\n";
  const std::string scatData = "DATASET\nOBJTYPE \"scat2d\"\nBEGSCL\nOBJID 4\nND 1\nNAME \"conc\"\nTS 0 1.0\n5\nENDDS\n";
  // `kinds` is the switch string given to convert. An empty `said` demands that no error is
  // reported, and an empty `written` demands that the output folder stays empty; otherwise
  // `written` is a file that must be there.
  const struct {
    const char* what;
    std::function<void(const Site&)> make;
    const char* kinds;
    int status;
    std::string said;
    std::string written;
  } cases[] = {
      {"second BHOLE line",
       twice([](const Site& s) { Bores(s, kBore); }, "site.bor", "old.bor", "BHOLE old.bor\nBHOLE site.bor\nMAT site.mat\n"),
       "000000001", GMSTOOXU_WITH_ERRORS,
       "first BHOLE line [old.bor] at line 1 of [site.gpr] not converted: a project converts one, the last ([site.bor])",
       "bor_site.pgf"},
      {"second MAT line",
       twice([](const Site& s) { Bores(s, kBore); }, "site.mat", "old.mat", "BHOLE site.bor\nMAT old.mat\nMAT site.mat\n"),
       "000000001", GMSTOOXU_WITH_ERRORS, "first MAT line [old.mat] at line 2 of [site.gpr] not converted", "bor_site.pgf"},
      {"second FEMWATER line",
       twice([](const Site& s) { Femwater(s, kMesh); }, "model.fws", "old.fws", "FEMWATER old.fws\nFEMWATER model.fws\n"),
       "001000000", GMSTOOXU_WITH_ERRORS, "first FEMWATER line [old.fws] at line 1 of [site.gpr] not converted",
       "FEM_site.eff"},
      {"second MT3D line",
       twice([](const Site& s) { Mt3d(s, Con({1.0})); }, "plume.mts", "old.mts",
             "MODFLOW model.mfs\nMT3D old.mts\nMT3D plume.mts\n"),
       "010000000", GMSTOOXU_WITH_ERRORS, "first MT3D line [old.mts] at line 2 of [site.gpr] not converted",
       "mt3d_site.tcf"},
      {"second SCAT2D line",
       [&](const Site& s) {
         Write(s, "old.xy", xy);
         Write(s, "north.xy", xy);
         Write(s, "scat.dat", scatData);
         Write(s, "site.gpr", "SCAT2D old.xy\nSCAT2D north.xy\nDATA scat.dat\n");
       },
       "000001000", GMSTOOXU_WITH_ERRORS, "first SCAT2D line [old.xy] at line 1 of [site.gpr] not converted",
       "2ds_north_conc.gmf"},
      {"BHOLE naming a .txt file",
       [&](const Site& s) {
         // The file holds a sound borehole text under another extension, so the extension alone
         // causes the refusal. The MAT line that remains produces no output by itself.
         Bores(s, kBore, kMat, "BHOLE wells.txt\nMAT site.mat\n");
         Write(s, "wells.txt", kBore);
       },
       "000000001", GMSTOOXU_WITH_ERRORS,
       "BHOLE line [wells.txt] at line 1 of [site.gpr] not converted: [wells.txt] is no .bor or .mat file", ""},
      // A line naming a missing file or a folder is told as such, whatever its extension, and fails.
      {"BHOLE naming a missing .txt file", [&](const Site& s) { Bores(s, kBore, kMat, "BHOLE wells.txt\nMAT site.mat\n"); },
       "000000001", GMSTOOXU_FAILED,
       "BHOLE line [wells.txt] at line 1 of [site.gpr] not converted: [wells.txt] cannot be read: No such file or "
       "directory",
       ""},
      {"FEMWATER naming a folder",
       [&](const Site& s) {
         // The folder also has an extension that is not accepted, yet the status expected is
         // failure, as for a missing file. An existing regular .txt file in the same place ends
         // with errors only, so what the path is gets decided before its extension.
         Femwater(s, kMesh);
         fs::create_directory(s.in("model.txt"));
         Write(s, "site.gpr", "FEMWATER model.txt\n");
       },
       "001000000", GMSTOOXU_FAILED, "[model.txt] cannot be read: it is a folder, not a regular file", ""},
      {"FEMWATER naming a .txt file",
       [&](const Site& s) {
         Femwater(s, kMesh);
         // An empty file is enough, since the line is refused by its extension and the content
         // plays no part.
         Write(s, "model.txt", "");
         Write(s, "site.gpr", "FEMWATER model.txt\n");
       },
       "001000000", GMSTOOXU_WITH_ERRORS, "FEMWATER line [model.txt] at line 1 of [site.gpr] not converted: [model.txt] is no .fws file", ""},
      {"SCAT2D naming a .txt file",
       [&](const Site& s) {
         Write(s, "north.txt", xy);
         Write(s, "site.gpr", "SCAT2D north.txt\n");
       },
       "000001000", GMSTOOXU_WITH_ERRORS, "SCAT2D line [north.txt] at line 1 of [site.gpr] not converted: [north.txt] is no .xy file", ""},
      {"the same BHOLE line twice", [&](const Site& s) { Bores(s, kBore, kMat, "BHOLE site.bor\nBHOLE site.bor\nMAT site.mat\n"); },
       "000000001", GMSTOOXU_SUCCEEDED, "", "bor_site.pgf"},
      // Lines are grouped by what they convert: a BHOLE line may name the material file.
      {"BHOLE naming the material file", [&](const Site& s) { Bores(s, kBore, kMat, "BHOLE site.bor\nBHOLE site.mat\n"); },
       "000000001", GMSTOOXU_SUCCEEDED, "", "bor_site.pgf"},
      {"a BHOLE line naming a second material file",
       twice([](const Site& s) { Bores(s, kBore); }, "site.mat", "other.mat",
             "MAT site.mat\nBHOLE site.bor\nBHOLE other.mat\n"),
       "000000001", GMSTOOXU_WITH_ERRORS,
       "first MAT line [site.mat] at line 1 of [site.gpr] not converted: a project converts one, the last ([other.mat])",
       "bor_site.pgf"},
      {"a second MODFLOW line of another extension",
       [](const Site& s) {
         // A refused line does not take the place of an earlier one: model.mfs is still converted
         // although the other line comes last. The subfolder shows that the message quotes the
         // path as the project spells it.
         Modflow(s, "", "", "");
         fs::create_directory(s.in("m2"));
         fs::copy_file(s.in("model.mfs"), s.in("m2/other.txt"));
         Write(s, "site.gpr", "MODFLOW model.mfs\nMODFLOW m2/other.txt\n");
       },
       "100000000", GMSTOOXU_WITH_ERRORS,
       "MODFLOW line [m2/other.txt] at line 2 of [site.gpr] not converted: [m2/other.txt] is no .mfs file",
       "mod_model.tcf"},
      // The superfile converted is the grid beneath the MT3D solution, whichever of its lines names it.
      {"MODFLOW and MODFSOL naming one superfile, with MT3D",
       [](const Site& s) {
         // Two lines of different kinds naming the same superfile do not count as a second one, so
         // nothing is reported. With copy.mfs in place of the repeated name, the next case expects
         // the first line to be reported.
         Mt3d(s, Con({1.0}));
         Write(s, "site.gpr", "MODFLOW model.mfs\nMODFSOL model.mfs\nMT3D plume.mts\n");
       },
       "110000000", GMSTOOXU_SUCCEEDED, "", "mt3d_site.tcf"},
      {"a MODFSOL line after a MODFLOW line, with MT3D",
       twice([](const Site& s) { Mt3d(s, Con({1.0})); }, "model.mfs", "copy.mfs",
             "MODFLOW model.mfs\nMODFSOL copy.mfs\nMT3D plume.mts\n"),
       "110000000", GMSTOOXU_WITH_ERRORS,
       "first MODFLOW line [model.mfs] at line 1 of [site.gpr] not converted: a project converts one, the last ([copy.mfs])",
       "mt3d_site.tcf"},
      {"MODFSOL naming a .txt file", twice(SmallModel, "model.mfs", "model.txt", "MODFSOL model.txt\n"), "100000000",
       GMSTOOXU_WITH_ERRORS, "MODFSOL line [model.txt] at line 1 of [site.gpr] not converted: [model.txt] is no .mfs file",
       ""},
      {"MT3DSOL naming a .txt file", twice(SmallModel, "model.mfs", "plume.txt", "MODFLOW model.mfs\nMT3DSOL plume.txt\n"),
       "100000000", GMSTOOXU_WITH_ERRORS,
       "MT3DSOL line [plume.txt] at line 2 of [site.gpr] not converted: [plume.txt] is no .mts file", "mod_model.por"},
      {"PTK naming a .txt file", twice(SmallModel, "model.mfs", "pore.txt", "MODFLOW model.mfs\nPTK pore.txt\n"),
       "100000000", GMSTOOXU_WITH_ERRORS,
       "PTK line [pore.txt] at line 2 of [site.gpr] not converted: [pore.txt] is no .ptk file", "mod_model.por"},
      {"MT3D naming a copy of its species file", twice([](const Site& s) { Mt3d(s, Con({1.0})); }, "plume.mts", "plume.mt3",
                                                    "MODFLOW model.mfs\nMT3D plume.mt3\n"),
       "010000000", GMSTOOXU_WITH_ERRORS,
       "MT3D line [plume.mt3] at line 2 of [site.gpr] not converted: [plume.mt3] is no .mts file", ""},
      {"FEMWSOL naming a copy of the solution",
       twice([](const Site& s) { Femwater(s, kMesh); }, "model.fws", "model.fwx", "FEMWSOL model.fwx\n"), "001000000",
       GMSTOOXU_WITH_ERRORS, "FEMWSOL line [model.fwx] at line 1 of [site.gpr] not converted: [model.fwx] is no .fws file",
       ""},
      {"FEMWSOL naming a copy of the solution after a FEMWATER line",
       twice([](const Site& s) { Femwater(s, kMesh); }, "model.fws", "model.fwx", "FEMWATER model.fws\nFEMWSOL model.fwx\n"),
       "001000000", GMSTOOXU_WITH_ERRORS,
       "FEMWSOL line [model.fwx] at line 2 of [site.gpr] not converted: [model.fwx] is no .fws file", "FEM_site.eff"},
      {"FEMWATER naming the mesh",
       [](const Site& s) {
         // The mesh is present and sound, but it is reached through the solution file's GEOM line,
         // so naming it directly in the project converts nothing.
         Femwater(s, kMesh);
         Write(s, "site.gpr", "FEMWATER mesh.3dm\n");
       },
       "001000000", GMSTOOXU_WITH_ERRORS,
       "FEMWATER line [mesh.3dm] at line 1 of [site.gpr] not converted: [mesh.3dm] is no .fws file", ""},
      // A settings file the project names must be there: the units would fall back silently.
      {"STNGS missing", [](const Site& s) { Bores(s, kBore, kMat, "BHOLE site.bor\nMAT site.mat\nSTNGS unit.ini\n"); },
       "000000001", GMSTOOXU_FAILED, "Cannot read the settings file [unit.ini] (STNGS line at line 3 of [site.gpr])",
       "bor_site.pgf"},
      {"STNGS a folder",
       [](const Site& s) {
         // The run fails, yet the borehole file is still expected: unreadable settings change the
         // status without stopping the conversion.
         Bores(s, kBore, kMat, "BHOLE site.bor\nMAT site.mat\nSTNGS unit.ini\n");
         fs::create_directory(s.in("unit.ini"));
       },
       "000000001", GMSTOOXU_FAILED, "Cannot read the settings file [unit.ini]", "bor_site.pgf"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Site s;
    k.make(s);
    HookCapture hooks;
    // Comparing the names of the statuses makes a mismatch readable in the test output, where the
    // bare numbers would say little.
    EXPECT_STREQ(StatusName(s.convert(k.kinds)), StatusName(k.status)) << ::testing::PrintToString(hooks.errors());
    if (k.said.empty()) {
      EXPECT_TRUE(hooks.errors().empty()) << ::testing::PrintToString(hooks.errors());
    } else {
      // Exactly one error is allowed, so a refused line must not bring a second message about the
      // conversion that then has nothing to do.
      EXPECT_EQ(hooks.errors().size(), 1u) << ::testing::PrintToString(hooks.errors());
      // EXPECT_EQ above does not stop the test, so the list may be empty here. The check for that
      // comes first and keeps hooks.errors()[0] from being reached.
      EXPECT_TRUE(!hooks.errors().empty() && hooks.errors()[0].find(k.said) != std::string::npos)
          << k.said << " in " << ::testing::PrintToString(hooks.errors());
      // No status line says otherwise.
      for (const std::string& line : hooks.statuses()) EXPECT_EQ(line.find("Project contains no"), std::string::npos);
    }
    if (k.written.empty()) {
      // Also catches side files: a line that is refused must leave nothing behind, not just lack
      // its main output.
      EXPECT_TRUE(fs::is_empty(s.out));
    } else {
      EXPECT_TRUE(s.has(k.written)) << k.written;
    }
  }
}

// A species file of another grid stops alone: the sound species after it are read on, and
// nothing but the one damage is told.
TEST(ReaderDamage, Mt3dSpeciesOfAnotherGridStopsAlone) {
  Site s;
  Mt3d(s, Con({1.0, 2.0}, 9));
  // Replaces the species file written by Mt3d with one that names two species, which pairs
  // plume001.con with salt and plume002.con with sugar.
  Write(s, "plume.mts", "SPC salt\nSPC sugar\nREFTIME 0 0 2000 1 1 0 0 0\nUNITS 0 d\n");
  Write(s, "plume002.con", Con({1.0, 2.0}));
  HookCapture hooks;
  // The run still counts as failed although the second species is sound. The first file has nine
  // values per time for four cells, so reading stops right after the four values of time 1, as the
  // message below says.
  EXPECT_EQ(s.convert("010000000"), GMSTOOXU_FAILED);
  ASSERT_EQ(hooks.errors().size(), 1u) << ::testing::PrintToString(hooks.errors());
  EXPECT_NE(hooks.errors()[0].find("plume001.con after the values of time 1.000000: the file is of another grid"),
            std::string::npos)
      << hooks.errors()[0];
}
