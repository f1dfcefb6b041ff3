// Damaged inputs of the TIN, scatter, 2-D grid and data-set readers, converted through the C
// interface: each damage is told once through the error hook naming its file, the run ends with
// errors when it went on and fails when a file holds no object of its kind; objects whose names
// print alike get files of different names.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "converters/HookCapture.h"
#include "project/DamageTable.h"
#include "project/GMStoOXU.h"
#include "project/ProjectTestUtil.h"
#include "tools/hdf5/h5_fixture.h"

using namespace damage_table;

namespace {

// A one-set ASCII data-set file: object type word, object id, name and the values of its one
// time step (none: the file ends before its "TS" line).
std::string Dat(const std::string& type, int id, const std::string& name, const std::vector<std::string>& values,
                bool ts = true) {
  std::string d = "DATASET\nOBJTYPE \"" + type + "\"\nBEGSCL\nOBJID " + std::to_string(id) + "\nND " +
                  std::to_string(values.size()) + "\nNAME \"" + name + "\"\n";
  // The cut comes after NAME, so a message about the missing time step can still name the data
  // set, as in "data set 1 [head]".
  if (!ts) return d;
  d += "TS 0 1.0\n";
  for (const std::string& v : values) d += v + "\n";
  // The closing line ends the block, so the texts of two calls can be joined into one file of two
  // data sets.
  return d + "ENDDS\n";
}

// Gives back a check that the table runs after the conversion. It captures copies, because the
// strings built for the row's arguments are gone by the time the check runs.
auto Has(const std::string& name, const std::string& text) {
  return [name, text](const Site& s) { EXPECT_NE(s.file(name).find(text), std::string::npos) << name << ":\n" << s.file(name); };
}
// One expectation for each name, so a missing file does not hide the others that are missing.
auto Exist(std::vector<std::string> names) {
  return [names](const Site& s) {
    for (const std::string& n : names) EXPECT_TRUE(s.has(n)) << n;
  };
}
// Compares a whole line, counted from 0. In the .gmf files of these tests two lines come before
// the points, so vertex 1 is at index 2 and vertex 4 at index 5. The ASSERT leaves the check
// before a file that is too short would be indexed past its end.
auto LineOf(const std::string& name, std::size_t i, const std::string& line) {
  return [=](const Site& s) {
    const auto lines = Lines(s.file(name));
    ASSERT_GT(lines.size(), i) << s.file(name);
    EXPECT_EQ(lines[i], line);
  };
}
// Looks for any entry in the output folder, so a run that fails but leaves a file of zero bytes
// behind does not pass.
auto NothingWritten() {
  return [](const Site& s) { EXPECT_TRUE(fs::is_empty(s.out)); };
}

// Bytes of no text: binary words with zeros among them.
std::string Binary() {
  // The length 4 has to be given: the literal begins with a zero byte, and a string built from the
  // pointer alone would be empty. With the counter byte added to each group the result is 64 * 5 =
  // 320 bytes.
  std::string b;
  for (int i = 0; i < 64; ++i) b += std::string("\x00\x01\xfe\x00", 4) + static_cast<char>(i);
  return b;
}

// ---- TINs ----

const char* kTin = "BEGT\nTNAM one\nID 1\nVERT 4\n0 0 1\n10 0 2\n0 10 3\n10 10 4\nTRI 2\n1 2 3\n2 4 3\nENDT\n";

void Tin(const Site& s, const std::string& tin, const std::string& dat = Dat("tin", 1, "head", {"5", "6", "7", "8"})) {
  Write(s, "site.gpr", "TIN s.tin\nDATA tin.dat\n");
  Write(s, "s.tin", tin);
  Write(s, "tin.dat", dat);
}

// Changes the first occurrence only. The text looked for has to be there: find would otherwise
// give npos and replace would throw out_of_range, so a row whose pattern no longer fits its sample
// stops the test and does not run on undamaged input.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

}  // namespace

TEST(ObjectDamage, TinFiles) {
  const std::string field = "tin_one_elevation.eff";
  RunTable(
      {
          {"sound", [](const Site& s) { Tin(s, kTin); }, GMSTOOXU_SUCCEEDED, "", Has(field, "CELL_SET_DEF 0 2 Tri")},
          {"a coordinate that is no number", [](const Site& s) { Tin(s, Replace(kTin, "10 0 2", "one 0 2")); },
           GMSTOOXU_WITH_ERRORS, "value 'one' at line 6 of [",
           LineOf("tin_one_elevation.gmf", 3, "0.000000 0.000000 2.000000")},
          {"TRI 1 with two triangle lines", [](const Site& s) { Tin(s, Replace(kTin, "TRI 2", "TRI 1")); },
           GMSTOOXU_WITH_ERRORS, "2 triangle lines for TRI 1 at line 9 in [", Has(field, "CELL_SET_DEF 0 1 Tri")},
          // Sections the reader does not know are passed over, their rows too.
          {"an unknown section after the triangles",
           [](const Site& s) { Tin(s, Replace(kTin, "ENDT", "BRKL 2\n1 2\n3 4\nENDT")); }, GMSTOOXU_SUCCEEDED, "",
           Has(field, "CELL_SET_DEF 0 2 Tri")},
          {"TRI -1", [](const Site& s) { Tin(s, Replace(kTin, "TRI 2", "TRI -1")); }, GMSTOOXU_WITH_ERRORS,
           "negative count 'TRI -1' at line 9 of [", Has(field, "CELL_SET_DEF 0 0 Tri")},
          {"VERT 5 with four vertex lines", [](const Site& s) { Tin(s, Replace(kTin, "VERT 4", "VERT 5")); },
           GMSTOOXU_FAILED, "s.tin] at line 9: vertex 5 of VERT 5 at line 4", NothingWritten()},
          {"TRI 3 with two triangle lines", [](const Site& s) { Tin(s, Replace(kTin, "TRI 2", "TRI 3")); },
           GMSTOOXU_FAILED, "s.tin] at line 12: triangle 3 of 3 at line 9", NothingWritten()},
          {"a coordinate with letters after it", [](const Site& s) { Tin(s, Replace(kTin, "10 0 2", "10 0 2abc")); },
           GMSTOOXU_WITH_ERRORS, "value '2abc' at line 6 of [",
           LineOf("tin_one_elevation.gmf", 3, "10.000000 0.000000 2.000000")},
          {"coordinates of Fortran form", [](const Site& s) { Tin(s, Replace(kTin, "10 0 2", "1D+01 0 2.0d0")); },
           GMSTOOXU_SUCCEEDED, "", LineOf("tin_one_elevation.gmf", 3, "10.000000 0.000000 2.000000")},
          {"VERT four", [](const Site& s) { Tin(s, Replace(kTin, "VERT 4", "VERT four")); }, GMSTOOXU_WITH_ERRORS,
           "value 'four' at line 4 of [", Has(field, "NNODES 0\r\n")},
          {"VERT -4", [](const Site& s) { Tin(s, Replace(kTin, "VERT 4", "VERT -4")); }, GMSTOOXU_WITH_ERRORS,
           "negative count 'VERT -4' at line 4 of [", Has(field, "NNODES 0\r\n")},
          {"VERT 0x4", [](const Site& s) { Tin(s, Replace(kTin, "VERT 4", "VERT 0x4")); }, GMSTOOXU_WITH_ERRORS,
           "value '0x4' at line 4 of [", Has(field, "NNODES 0\r\n")},
          {"VERT 4e0", [](const Site& s) { Tin(s, Replace(kTin, "VERT 4", "VERT 4e0")); }, GMSTOOXU_SUCCEEDED, "",
           Has(field, "CELL_SET_DEF 0 2 Tri")},
          // No finite number is no number; a count past what an int holds is told as the file spells it,
          // and the rows after a count read as 0 are the damaged block's, not a triangle count.
          {"a vertex coordinate nan", [](const Site& s) { Tin(s, Replace(kTin, "10 0 2", "10 0 nan")); },
           GMSTOOXU_WITH_ERRORS, "value 'nan' at line 6 of [",
           LineOf("tin_one_elevation.gmf", 3, "10.000000 0.000000 0.000000")},
          {"a vertex coordinate inf", [](const Site& s) { Tin(s, Replace(kTin, "10 0 2", "inf 0 2")); },
           GMSTOOXU_WITH_ERRORS, "value 'inf' at line 6 of [",
           LineOf("tin_one_elevation.gmf", 3, "0.000000 0.000000 2.000000")},
          {"VERT nan", [](const Site& s) { Tin(s, Replace(Replace(kTin, "VERT 4", "VERT nan"), "0 0 1", "1 2 3")); },
           GMSTOOXU_WITH_ERRORS, "value 'nan' at line 4 of [", Has(field, "CELL_SET_DEF 0 0 Tri")},
          {"VERT 1e10", [](const Site& s) { Tin(s, Replace(kTin, "VERT 4", "VERT 1e10")); }, GMSTOOXU_WITH_ERRORS,
           "too large count 'VERT 1e10' at line 4 of [", Has(field, "NNODES 0\r\n")},
          {"VERT 99999999999", [](const Site& s) { Tin(s, Replace(kTin, "VERT 4", "VERT 99999999999")); },
           GMSTOOXU_WITH_ERRORS, "too large count 'VERT 99999999999' at line 4 of [", Has(field, "NNODES 0\r\n")},
          {"TRI 2147483648", [](const Site& s) { Tin(s, Replace(kTin, "TRI 2", "TRI 2147483648")); },
           GMSTOOXU_WITH_ERRORS, "too large count 'TRI 2147483648' at line 9 of [", Has(field, "CELL_SET_DEF 0 0 Tri")},
          {"VERT 3 with four vertex lines",
           [](const Site& s) {
             // The second triangle goes together with the fourth vertex. Its node 4 would no
             // longer be in a TIN of three vertices and would bring a message of its own, while
             // the row is about the vertex count alone.
             Tin(s, Replace(Replace(kTin, "VERT 4", "VERT 3"), "TRI 2\n1 2 3\n2 4 3", "TRI 1\n1 2 3"));
           },
           GMSTOOXU_WITH_ERRORS, "4 vertex lines for VERT 3 at line 4 in [", Has(field, "CELL_SET_DEF 0 1 Tri")},
          {"a triangle naming a node the TIN lacks", [](const Site& s) { Tin(s, Replace(kTin, "2 4 3", "2 4 9")); },
           GMSTOOXU_WITH_ERRORS, "triangle 2 (2 4 9) of the TIN [one] in [", Has(field, "CELL_SET_DEF 0 1 Tri")},
          {"a triangle's node that is no number", [](const Site& s) { Tin(s, Replace(kTin, "2 4 3", "2 4 nan")); },
           GMSTOOXU_WITH_ERRORS, "value 'nan' at line 11 of [", Has(field, "CELL_SET_DEF 0 1 Tri")},
          {"node numbers 0 and below", [](const Site& s) { Tin(s, Replace(kTin, "1 2 3", "0 -5 3")); },
           GMSTOOXU_WITH_ERRORS, "triangle 1 (0 -5 3) of the TIN [one]", Has(field, "CELL_START\r\n1 2 3\r\n")},
          {"a data set shorter than the TIN",
           [](const Site& s) {
             // Nodes 3 and 4 get no value and are written as 0, which the check sees at vertex 4
             // (index 5), whose own height in the TIN is 4.
             Tin(s, kTin, Dat("tin", 1, "head", {"5", "6"}));
           },
           GMSTOOXU_WITH_ERRORS, "2 values for 4 nodes of the TIN [one] in [",
           LineOf("one_head.gmf", 5, "10.000000 10.000000 0.000000")},
          // The message names the file the values came from.
          {"a data set longer than the TIN",
           [](const Site& s) {
             // The fifth value has no node and is left out: vertex 4 at index 5 still gets the
             // fourth value, 8.
             Tin(s, kTin, Dat("tin", 1, "head", {"5", "6", "7", "8", "9"}));
           },
           GMSTOOXU_WITH_ERRORS, "from the data set [head] of [",
           [](const Site& s) { EXPECT_EQ(Lines(s.file("one_head.gmf"))[5], "10.000000 10.000000 8.000000"); }},
          {"a data-set value that is no number",
           [](const Site& s) {
             // The bad value is read as 0 and keeps its place, so vertex 2 (index 3) gets 0 and
             // the values after it do not move up by one node.
             Tin(s, kTin, Dat("tin", 1, "head", {"5", "two", "7", "8"}));
           },
           GMSTOOXU_WITH_ERRORS, "value 'two' at line 9 of [",
           LineOf("one_head.gmf", 3, "10.000000 0.000000 0.000000")},
          {"a data set cut before its TS", [](const Site& s) { Tin(s, kTin, Dat("tin", 1, "head", {}, false)); },
           GMSTOOXU_WITH_ERRORS, "tin.dat] ends inside data set 1 [head]: it holds no time step (TS)",
           [](const Site& s) { EXPECT_FALSE(s.has("one_head.gmf")); }},
          {"the file ends inside its second TIN", [](const Site& s) { Tin(s, std::string(kTin) + "BEGT\nID 7\n"); },
           GMSTOOXU_WITH_ERRORS, "s.tin] ends inside TIN 2: it is not converted", Has(field, "NNODES 4\r\n")},
          {"an empty TIN file", [](const Site& s) { Tin(s, ""); }, GMSTOOXU_FAILED, "No TIN in [", NothingWritten()},
          {"a TIN file of random bytes", [](const Site& s) { Tin(s, RandomBytes(3000, 5)); }, GMSTOOXU_FAILED,
           "No TIN in [", NothingWritten()},
          {"a binary TIN file", [](const Site& s) { Tin(s, Binary()); }, GMSTOOXU_FAILED, "No TIN in [",
           NothingWritten()},
          {"TIN file missing",
           [](const Site& s) {
             // The files are all written first and the TIN is then taken away, so the project
             // still names it and the data set is still there.
             Tin(s, kTin);
             fs::remove(s.in("s.tin"));
           },
           GMSTOOXU_FAILED, "s.tin]: No such file", NothingWritten()},
      },
      "000000010");
}

// ---- scatter sets ----

namespace {

const char* kXy = "SCAT2D\nBEGSET\nNAME north\nID 4\nIXY 3\n1 0 0\n2 10 0\n3 0 10\nENDSET\n";

// As with the TIN, the default data set fits the set in id (4) and in length (3 values). A caller
// that passes its own data set damages that file and leaves the set sound.
void Scat2d(const Site& s, const std::string& xy, const std::string& dat = Dat("scat2d", 4, "conc", {"5", "6", "7"})) {
  Write(s, "site.gpr", "SCAT2D north.xy\nDATA scat.dat\n");
  Write(s, "north.xy", xy);
  Write(s, "scat.dat", dat);
}

const char* kSc3 = "SCAT3D\nBEGSET\nNAME wells\nID 2\nIXYZ 3\n1 0 0 1\n2 10 0 2\n3 0 10 3\nENDSET\n";

// Set id 2 in both files ties the values to the points; the point heights 1, 2, 3 differ from the
// values 5, 6, 7, so a mix-up of the two columns would show in the .csv.
void Scat3d(const Site& s, const std::string& sc3, const std::string& dat = Dat("scat3d", 2, "conc", {"5", "6", "7"})) {
  Write(s, "site.gpr", "SCAT3D wells.sc3\nDATA scat.dat\n");
  Write(s, "wells.sc3", sc3);
  Write(s, "scat.dat", dat);
}

}  // namespace

// A data set that fails (a count that is no whole number) is dropped: no file of it, none of an
// empty name; the one read whole before it in its file is converted. Told with the line and file.
TEST(ObjectDamage, AFailedDataSetWritesNoFile) {
  Site s;
  Tin(s, kTin,
      Dat("tin", 1, "head", {"5", "6", "7", "8"}) +
          "BEGSCL\nOBJID 1\nND 4.5\nNAME \"two\"\nTS 0 1.0\n1\n2\n3\n4\nENDDS\n");
  // The hooks are set up before the conversion so that its messages land in this list.
  HookCapture hooks;
  // The statuses are compared by name, so a mismatch prints as words and not as two numbers.
  EXPECT_STREQ(StatusName(s.convert("000000010")), StatusName(GMSTOOXU_FAILED));
  // The whole list is compared, order included: first the reader's message with the line and the
  // full path, then the one of the step that adds the data set, and nothing after them.
  EXPECT_EQ(hooks.errors(),
            (std::vector<std::string>{"GMStoOXU : read_ascii - Invalid Number of data values [ND 4.5] at line "
                                      "15 of [" +
                                          s.in("tin.dat") + "]\n",
                                      "GMStoOXU : Add_Dataset - Error adding ascii dataset tin.dat\n"}));
  EXPECT_TRUE(s.has("one_head.gmf"));
  // The two names a leftover file could have. NAME stands after ND in the block, so reading stops
  // before "two" is known, and a set kept by mistake would carry the empty name and be written as
  // "one_.gmf".
  EXPECT_FALSE(s.has("one_two.gmf"));
  EXPECT_FALSE(s.has("one_.gmf"));
  EXPECT_EQ(s.file("tin_one_elevation.eff").find("\"two\""), std::string::npos);
  // The two node data are the elevation and "head". A count of 3 would mean that the dropped set
  // was still announced in the .eff file.
  EXPECT_NE(s.file("tin_one_elevation.eff").find("NUM_NODE_DATA 2\r\n"), std::string::npos);
}

// The surface files have two lines before the points, so their length tells how many points were
// kept: 2 lines for a count read as 0, 4 lines for IXY 2. A bad coordinate becomes 0 while the
// point keeps its value: "2 one 0" gives 0 0 with value 6 at index 3.
TEST(ObjectDamage, Scatter2dFiles) {
  const std::string surface = "2ds_north_conc.gmf";
  // The second data set of the file is cut before its time step.
  const std::string cut = Dat("scat2d", 4, "conc", {"5", "6", "7"}) + "BEGSCL\nOBJID 4\n";
  RunTable({
          {"sound", [](const Site& s) { Scat2d(s, kXy); }, GMSTOOXU_SUCCEEDED, "", LineOf(surface, 4, "0.000000 10.000000 7.000000")},
          {"a coordinate that is no number", [](const Site& s) { Scat2d(s, Replace(kXy, "2 10 0", "2 one 0")); },
           GMSTOOXU_WITH_ERRORS, "value 'one' at line 7 of [", LineOf(surface, 3, "0.000000 0.000000 6.000000")},
          {"IXY three", [](const Site& s) { Scat2d(s, Replace(kXy, "IXY 3", "IXY three")); }, GMSTOOXU_WITH_ERRORS,
           "value 'three' at line 5 of [", [surface](const Site& s) { EXPECT_EQ(Lines(s.file(surface)).size(), 2u); }},
          {"IXY -3", [](const Site& s) { Scat2d(s, Replace(kXy, "IXY 3", "IXY -3")); }, GMSTOOXU_WITH_ERRORS,
           "negative count 'IXY -3' at line 5 of [", [surface](const Site& s) { EXPECT_EQ(Lines(s.file(surface)).size(), 2u); }},
          {"IXY 2 with three point lines", [](const Site& s) { Scat2d(s, Replace(kXy, "IXY 3", "IXY 2")); },
           GMSTOOXU_WITH_ERRORS, "3 point lines for IXY 2 at line 5 in [",
           [surface](const Site& s) { EXPECT_EQ(Lines(s.file(surface)).size(), 4u); }},
          {"IXY 4 with three point lines", [](const Site& s) { Scat2d(s, Replace(kXy, "IXY 3", "IXY 4")); },
           GMSTOOXU_FAILED, "Error reading grid xy defintions in [", NothingWritten()},
          {"an unknown section after the points",
           [](const Site& s) { Scat2d(s, Replace(kXy, "ENDSET", "NOTE 2\n1 2\n3 4\nENDSET")); }, GMSTOOXU_SUCCEEDED, "",
           LineOf(surface, 4, "0.000000 10.000000 7.000000")},
          {"a data set shorter than the set", [](const Site& s) { Scat2d(s, kXy, Dat("scat2d", 4, "conc", {"5", "6"})); },
           GMSTOOXU_WITH_ERRORS, "2 values for 3 points of the set [north] in [", LineOf(surface, 4, "0.000000 10.000000 0.000000")},
          {"a data set cut before its TS", [cut](const Site& s) { Scat2d(s, kXy, cut); }, GMSTOOXU_WITH_ERRORS,
           "scat.dat] ends inside data set 2 []: it holds no time step (TS)",
           [](const Site& s) {
             // The cut block ends after OBJID and so has no name; written by mistake it would give
             // the file "2ds_north_.gmf". The complete data set before it in the same file must
             // still be converted.
             EXPECT_FALSE(s.has("2ds_north_.gmf"));
             EXPECT_TRUE(s.has("2ds_north_conc.gmf"));
           }},
          {"the file ends inside its second set",
           [](const Site& s) { Scat2d(s, std::string(kXy) + "BEGSET\nNAME south\nIXY 1\n1 5 5\n"); }, GMSTOOXU_WITH_ERRORS,
           "north.xy] ends inside set 2: it is not converted", [](const Site& s) { EXPECT_FALSE(s.has("2ds_south_conc.gmf")); }},
          {"an empty scatter file", [](const Site& s) { Scat2d(s, ""); }, GMSTOOXU_FAILED, "No scatter set in [", NothingWritten()},
          {"a binary scatter file", [](const Site& s) { Scat2d(s, Binary()); }, GMSTOOXU_FAILED, "No scatter set in [",
           NothingWritten()},
          {"a scatter file that is a folder",
           [](const Site& s) {
             // The file has to be removed first, since a folder cannot be created under a name
             // that a file already holds. The project line stays as it is and now names a folder.
             Scat2d(s, kXy);
             fs::remove(s.in("north.xy"));
             fs::create_directory(s.in("north.xy"));
           },
           GMSTOOXU_FAILED, "north.xy]: it is a folder, not a regular file", NothingWritten()},
      },
      "000001000");
}

TEST(ObjectDamage, Scatter3dFiles) {
  // In this file the line at index 3 begins with the number of points: "3 1 " for the sound set,
  // "2 1 " for IXYZ 2 and "0 1 " for a count that cannot be used. The points start at index 4 as
  // x, y, z and value, so point 3 is at index 6.
  const std::string csv = "3ds_wells.csv";
  RunTable({
          {"sound", [](const Site& s) { Scat3d(s, kSc3); }, GMSTOOXU_SUCCEEDED, "", LineOf(csv, 6, "0.000000 10.000000 3.000000 7.000000")},
          {"a coordinate that is no number", [](const Site& s) { Scat3d(s, Replace(kSc3, "2 10 0 2", "2 10 0 one")); },
           GMSTOOXU_WITH_ERRORS, "value 'one' at line 7 of [", LineOf(csv, 5, "10.000000 0.000000 0.000000 6.000000")},
          {"IXYZ three", [](const Site& s) { Scat3d(s, Replace(kSc3, "IXYZ 3", "IXYZ three")); }, GMSTOOXU_WITH_ERRORS,
           "value 'three' at line 5 of [", LineOf(csv, 3, "0 1 ")},
          {"IXYZ -3", [](const Site& s) { Scat3d(s, Replace(kSc3, "IXYZ 3", "IXYZ -3")); }, GMSTOOXU_WITH_ERRORS,
           "negative count 'IXYZ -3' at line 5 of [", LineOf(csv, 3, "0 1 ")},
          {"IXYZ 2 with three point lines", [](const Site& s) { Scat3d(s, Replace(kSc3, "IXYZ 3", "IXYZ 2")); },
           GMSTOOXU_WITH_ERRORS, "3 point lines for IXYZ 2 at line 5 in [", LineOf(csv, 3, "2 1 ")},
          {"IXYZ 4 with three point lines", [](const Site& s) { Scat3d(s, Replace(kSc3, "IXYZ 3", "IXYZ 4")); },
           GMSTOOXU_FAILED, "wells.sc3] at line 9: point 4 of 4 counted at line 5", NothingWritten()},
          {"a data set shorter than the set", [](const Site& s) { Scat3d(s, kSc3, Dat("scat3d", 2, "conc", {"5", "6"})); },
           GMSTOOXU_WITH_ERRORS, "2 values for 3 points of the set [wells] in [", LineOf(csv, 6, "0.000000 10.000000 3.000000 0.000000")},
          {"the file ends inside its second set", [](const Site& s) { Scat3d(s, std::string(kSc3) + "BEGSET\nNAME b\n"); },
           GMSTOOXU_WITH_ERRORS, "wells.sc3] ends inside set 2: it is not converted", LineOf(csv, 3, "3 1 ")},
          {"an empty scatter file", [](const Site& s) { Scat3d(s, ""); }, GMSTOOXU_FAILED, "No scatter set in [", NothingWritten()},
          {"a scatter file of random bytes", [](const Site& s) { Scat3d(s, RandomBytes(3000, 9)); }, GMSTOOXU_FAILED,
           "No scatter set in [", NothingWritten()},
      },
      "000010000");
}

// ---- 2-D grids ----

namespace {

const char* kGrid = "GRID2D\nDIM 2 2\n0\n10\n0\n10\n";
// A cell-centred grid of 2 by 2 cells.
const char* kCellGrid = "GRID2D\nTYPE 1\nDIM 3 3\n0\n1\n2\n0\n1\n2\n";

// The four default values fit both samples: kGrid has 2 * 2 nodes, and the 3 by 3 lines of
// kCellGrid enclose 2 * 2 cells. A row can therefore switch the grid and keep the data set.
void Grid(const Site& s, const std::string& grid, const std::string& dat = Dat("grid2d", 0, "elev", {"1", "2", "3", "4"})) {
  Write(s, "site.gpr", "GRID2D g.2dg\nDATA g.dat\n");
  Write(s, "g.2dg", grid);
  Write(s, "g.dat", dat);
}

}  // namespace

// A size that is no whole number within the range of int fails the run with nothing written,
// whereas a valid size smaller than the lines given goes on and tells the surplus. Cell counts
// follow from the lines: DIM 3 3 gives 2 * 2 = 4 quads and DIM 2 3 gives 1 * 2 = 2. In the ACTIVE
// row the word "one" counts as 0 and takes its cell out, which leaves 3 of 4.
TEST(ObjectDamage, GridFiles) {
  RunTable(
      {
          {"sound", [](const Site& s) { Grid(s, kGrid); }, GMSTOOXU_SUCCEEDED, "",
           LineOf("2dg_elev.gmf", 5, "10.000000 10.000000 4.000000")},
          // A size that is no number fails as one past what an int holds does, named as the file holds it.
          {"DIM four 2", [](const Site& s) { Grid(s, Replace(kGrid, "DIM 2 2", "DIM four 2")); }, GMSTOOXU_FAILED,
           "Invalid grid dimensions [four 2]", NothingWritten()},
          {"DIM nan 4", [](const Site& s) { Grid(s, Replace(kGrid, "DIM 2 2", "DIM nan 4")); }, GMSTOOXU_FAILED,
           "Invalid grid dimensions [nan 4]", NothingWritten()},
          // Neither is a size that is no whole number: a fraction, hexadecimal, text after it.
          {"DIM 4.5 2", [](const Site& s) { Grid(s, Replace(kGrid, "DIM 2 2", "DIM 4.5 2")); }, GMSTOOXU_FAILED,
           "Invalid grid dimensions [4.5 2]", NothingWritten()},
          {"DIM 0x10 2", [](const Site& s) { Grid(s, Replace(kGrid, "DIM 2 2", "DIM 0x10 2")); }, GMSTOOXU_FAILED,
           "Invalid grid dimensions [0x10 2]", NothingWritten()},
          // A whole number in exponent form is a size.
          {"DIM 2e0 2", [](const Site& s) { Grid(s, Replace(kGrid, "DIM 2 2", "DIM 2e0 2")); }, GMSTOOXU_SUCCEEDED, "",
           LineOf("2dg_elev.gmf", 5, "10.000000 10.000000 4.000000")},
          {"cell-centred, DIM 3 2.5", [](const Site& s) { Grid(s, Replace(kCellGrid, "DIM 3 3", "DIM 3 2.5")); },
           GMSTOOXU_FAILED, "Invalid grid dimensions [3 2.5]", NothingWritten()},
          {"DIM 2 2x", [](const Site& s) { Grid(s, Replace(kGrid, "DIM 2 2", "DIM 2 2x")); }, GMSTOOXU_FAILED,
           "Invalid grid dimensions [2 2x]", NothingWritten()},
          // A size past what an int holds is named as the file holds it.
          {"DIM 99999999999 0", [](const Site& s) { Grid(s, Replace(kGrid, "DIM 2 2", "DIM 99999999999 0")); },
           GMSTOOXU_FAILED, "Invalid grid dimensions [99999999999 0]", NothingWritten()},
          {"cell-centred, DIM 3 2147483648",
           [](const Site& s) { Grid(s, Replace(kCellGrid, "DIM 3 3", "DIM 3 2147483648")); }, GMSTOOXU_FAILED,
           "Invalid grid dimensions [3 2147483648]", NothingWritten()},
          {"a grid line that is no number", [](const Site& s) { Grid(s, Replace(kGrid, "10\n0", "one\n0")); },
           GMSTOOXU_WITH_ERRORS, "value 'one' at line 4 of [", LineOf("2dg_elev.gmf", 3, "0.000000 0.000000 2.000000")},
          {"DIM 1 2 with four coordinate lines", [](const Site& s) { Grid(s, Replace(kGrid, "DIM 2 2", "DIM 1 2")); },
           GMSTOOXU_WITH_ERRORS, "4 coordinate lines for DIM 1 2 at line 2 in [", Has("2dg_g.eff", "DIMS 1 2\r\n")},
          {"a data set shorter than the grid",
           [](const Site& s) {
             // Node 4 at (10, 10) has no value and is written as 0, while the nodes before it keep
             // theirs.
             Grid(s, kGrid, Dat("grid2d", 0, "elev", {"1", "2", "3"}));
           },
           GMSTOOXU_WITH_ERRORS, "3 values for 4 nodes of the grid in [",
           LineOf("2dg_elev.gmf", 5, "10.000000 10.000000 0.000000")},
          {"an empty grid file", [](const Site& s) { Grid(s, ""); }, GMSTOOXU_FAILED, "No grid in [", NothingWritten()},
          {"a grid file of random bytes", [](const Site& s) { Grid(s, RandomBytes(3000, 3)); }, GMSTOOXU_FAILED,
           "No grid in [", NothingWritten()},
          {"a binary grid file", [](const Site& s) { Grid(s, Binary()); }, GMSTOOXU_FAILED, "No grid in [",
           NothingWritten()},
          {"cell-centred, sound", [](const Site& s) { Grid(s, kCellGrid); }, GMSTOOXU_SUCCEEDED, "",
           Has("2dg_g.eff", "CELL_SET_DEF 0 4 Quad")},
          {"cell-centred, a data set shorter than the cells",
           [](const Site& s) {
             // Here the values belong to cells, so the message counts cells and the zeros fill up
             // the cell data in the .eff file: 1, 2, then 0 for the third cell.
             Grid(s, kCellGrid, Dat("grid2d", 0, "elev", {"1", "2"}));
           },
           GMSTOOXU_WITH_ERRORS, "2 values for 4 cells of the grid in [",
           Has("2dg_g.eff", "CELL_DATA_START\r\n1.000000 \r\n2.000000 \r\n0.000000 \r\n")},
          {"cell-centred, DIM 2 3 with six coordinate lines",
           [](const Site& s) { Grid(s, Replace(kCellGrid, "DIM 3 3", "DIM 2 3")); }, GMSTOOXU_WITH_ERRORS,
           "6 coordinate lines for DIM 2 3 at line 3 in [", Has("2dg_g.eff", "CELL_SET_DEF 0 2 Quad")},
          // The builder hands a cell-centred grid to its own reader, which tells the damage once.
          {"cell-centred, an origin that is no number",
           [](const Site& s) { Grid(s, Replace(kCellGrid, "GRID2D\n", "GRID2D\nORIGIN 0 x 0\n")); },
           GMSTOOXU_WITH_ERRORS, "value 'x' at line 2 of [", Has("2dg_g.eff", "CELL_SET_DEF 0 4 Quad")},
          {"cell-centred, ACTIVE statuses that are no numbers",
           [](const Site& s) { Grid(s, std::string(kCellGrid) + "ACTIVE\n1 one 1 1\n"); }, GMSTOOXU_WITH_ERRORS,
           "value 'one' at line 11 of [", Has("2dg_g.eff", "CELL_SET_DEF 0 3 Quad")},
      },
      "000000100");
}

// ---- HDF5 objects ----

namespace {

// What a test adds to an HDF5 project beside its objects.
using H5More = std::function<void(h5fix::File&)>;

// An HDF5 project of TINs named "T" (one group each, "tin 1", "tin 2", ...) of three nodes, their
// triangles and data sets as given (no "Datasets" group without them), and what `more` adds.
void Hdf5Tin(const Site& s, const std::vector<int>& ids, const std::vector<std::string>& sets,
             std::vector<double> values = {7, 8, 9}, int tins = 1, const H5More& more = {}) {
  // The file object lives only in this function, so it is destroyed before the conversion opens
  // the same path.
  h5fix::File f(s.in("site.gpr"));
  for (int t = 1; t <= tins; ++t) {
    const std::string tin = "TINModule/tin " + std::to_string(t) + "/";
    f.strings(tin + "PROPERTIES/Name", {"T"}, 64);
    // Three rows of x, y, z. The height of node 3 depends on the TIN, 3 + 1 = 4 in the first and 3
    // + 2 = 5 in the second, so TINs that share the name "T" can be told apart in the output.
    f.doubles(tin + "Nodes/NodeLocs", {0, 0, 1, 10, 0, 2, 0, 10, 3.0 + t}, {3, 3});
    // Node numbers count from 1 here and from 0 in the .eff file: 1 2 3 is expected as "0 1 2".
    // The list is flat, three numbers to a triangle, and may be given with a length that does not
    // divide by three.
    f.ints(tin + "Elements/Nodeids", ids);
    for (const std::string& set : sets) f.doubles(tin + "Datasets/" + set + "/Values", values);
    // Guid lies in the same group as the data sets. Written without any of them it would create
    // "Datasets" by itself, and a row could no longer put a data set of that very name there.
    if (!sets.empty()) f.strings(tin + "Datasets/Guid", {"g"});
  }
  // Runs after the TINs are written and before the check, so a failure to write the additions is
  // told as well.
  if (more) more(f);
  ASSERT_TRUE(f.ok()) << f.error();
}

// One sound TIN of no data sets, and what `more` adds.
auto Hdf5TinAnd(const H5More& more) {
  // No data sets are asked for, which leaves the name "Datasets" free for the addition. The
  // callable is captured by copy because the row outlives the argument.
  return [more](const Site& s) { Hdf5Tin(s, {1, 2, 3}, {}, {}, 1, more); };
}

void Hdf5Grid(const Site& s, const std::vector<std::string>& sets, std::vector<double> values, const H5More& more = {}) {
  h5fix::File f(s.in("site.gpr"));
  // Two coordinates each way make 4 nodes, the last one at (10, 5). The uneven spacing lets a swap
  // of the directions show in the output.
  f.doubles("2DGridModule/2DGrid/CoordsI", {0, 10}).doubles("2DGridModule/2DGrid/CoordsJ", {0, 5});
  for (const std::string& set : sets) f.doubles("2DGridModule/2DGrid/Datasets/" + set + "/Values", values);
  if (!sets.empty()) f.strings("2DGridModule/2DGrid/Datasets/Guid", {"g"});
  if (more) more(f);
  ASSERT_TRUE(f.ok()) << f.error();
}

}  // namespace

// Wrong numbers or lengths are mended and the run goes on: the bad triangle is dropped or the
// missing value becomes 0. A TIN or grid object of the wrong kind fails the run, since its
// contents cannot be had. A wrong "Ini" only ends with errors, and the TIN beside it is still
// written.
TEST(ObjectDamage, Hdf5TinsAndGrids) {
  RunTable(
      {
          {"sound TIN",
           [](const Site& s) {
             Hdf5Tin(s, {1, 2, 3}, {"head"});
           },
           GMSTOOXU_SUCCEEDED, "", Has("tin_t_elevation.eff", "CELL_START\r\n0 1 2\r\n")},
          {"a triangle naming node 99 of 3",
           [](const Site& s) {
             // Node 99 is past the three there are, so the second triangle is dropped and the
             // first one stays.
             Hdf5Tin(s, {1, 2, 3, 1, 3, 99}, {"head"});
           },
           GMSTOOXU_WITH_ERRORS, "triangle 2 (1 3 99) of the TIN [T] in [",
           Has("tin_t_elevation.eff", "CELL_SET_DEF 0 1 Tri")},
          {"seven node numbers",
           [](const Site& s) {
             // Seven numbers make two triangles and one left over (7 = 2 * 3 + 1). The leftover is
             // told and the two whole triangles are kept.
             Hdf5Tin(s, {1, 2, 3, 1, 3, 2, 1}, {"head"});
           },
           GMSTOOXU_WITH_ERRORS, "holds 7 node numbers: the last 1 make no whole triangle",
           Has("tin_t_elevation.eff", "CELL_SET_DEF 0 2 Tri")},
          {"a TIN data set shorter than its nodes",
           [](const Site& s) {
             // The third node has no value and is written as 0 at index 4 of its .gmf file.
             Hdf5Tin(s, {1, 2, 3}, {"head"}, {7, 8});
           },
           GMSTOOXU_WITH_ERRORS, "2 values for 3 nodes of the TIN [T] in [",
           LineOf("tin_t_head.gmf", 4, "0.000000 10.000000 0.000000")},
          {"a grid data set shorter than its nodes",
           [](const Site& s) {
             Hdf5Grid(s, {"A"}, {1, 2, 3});
           },
           GMSTOOXU_WITH_ERRORS, "3 values for 4 nodes of the grid in [",
           LineOf("2dg_a.gmf", 5, "10.000000 5.000000 0.000000")},
          // Objects of the wrong kind are told naming their path in the file, never read as absent.
          {"TIN Datasets a data set", Hdf5TinAnd([](h5fix::File& f) { f.doubles("TINModule/tin 1/Datasets", {1}); }),
           GMSTOOXU_FAILED, "TIN : Write_File - Cannot read [Datasets]: \"/TINModule/tin 1/Datasets\" in [",
           NotWritten("tin_t_elevation.eff")},
          {"a TIN data set a data set",
           Hdf5TinAnd([](h5fix::File& f) { f.doubles("TINModule/tin 1/Datasets/head", {1}); }), GMSTOOXU_FAILED,
           "Cannot read [Datasets/head/Values]: \"/TINModule/tin 1/Datasets/head\" in [",
           NotWritten("tin_t_elevation.eff")},
          {"TIN Nodes a data set",
           [](const Site& s) {
             // Written by hand, because Hdf5Tin would already have made "Nodes" a group, and the
             // data set of that name could not be added.
             h5fix::File f(s.in("site.gpr"));
             f.strings("TINModule/tin 1/PROPERTIES/Name", {"T"}).doubles("TINModule/tin 1/Nodes", {0, 0, 1});
           },
           GMSTOOXU_FAILED, "Cannot read [Nodes/NodeLocs]: \"/TINModule/tin 1/Nodes\" in [", NothingWritten()},
          {"grid Datasets a data set",
           [](const Site& s) {
             // With an empty list of sets the helper makes no "Datasets" group, so the addition
             // can take that name for a data set.
             Hdf5Grid(s, {}, {}, [](h5fix::File& f) { f.doubles("2DGridModule/2DGrid/Datasets", {1}); });
           },
           GMSTOOXU_FAILED, "Cannot read [2DGrid/Datasets]: \"/2DGridModule/2DGrid/Datasets\" in [", NothingWritten()},
          {"TINModule a data set", [](const Site& s) { h5fix::File(s.in("site.gpr")).doubles("TINModule", {1}); },
           GMSTOOXU_FAILED, "HDF5 group [TINModule] skipped: \"/TINModule\" in [", NothingWritten()},
          {"Ini a data set", Hdf5TinAnd([](h5fix::File& f) { f.strings("Ini", {"Units"}); }), GMSTOOXU_WITH_ERRORS,
           "HDF5 group [Ini] skipped: \"/Ini\" in [", Has("tin_t_elevation.eff", "CELL_START\r\n0 1 2\r\n")},
          // Three TINs look the units up: a table of the wrong type is told once.
          {"Ini Values of numbers",
           [](const Site& s) {
             // The names are text but the values are numbers. The check wants an .eff file for all
             // three TINs, so the unreadable table must not stop any of them.
             Hdf5Tin(s, {1, 2, 3}, {}, {}, 3, [](h5fix::File& f) {
               f.strings("Ini/Names", {"Units", "Length Units"}).doubles("Ini/Values", {0, 1});
             });
           },
           GMSTOOXU_WITH_ERRORS, "/site.gpr]: \"/Ini/Values\" in [",
           Exist({"tin_t_elevation.eff", "tin_t_2_elevation.eff", "tin_t_3_elevation.eff"})},
          // A sound chunked data set whose chunks were not all written: they read as its fill value.
          // Longer than its TIN: told, and only the TIN's values are read.
          {"a chunked TIN data set with chunks never written", Hdf5TinAnd([](h5fix::File& f) {
             // 2^18 = 262144 values in chunks of 1024 are 256 chunks. The ones are given for index
             // 261120, where the last chunk begins. The TIN's three nodes take their values from
             // the first chunk, which is never written, and so the check expects the fill value
             // 4.5 at node 1.
             f.chunked("TINModule/tin 1/Datasets/head/Values", 1u << 18, 1024, 4.5, (1u << 18) - 1024,
                       std::vector<double>(1024, 1.0), true);
           }),
           GMSTOOXU_WITH_ERRORS, "262144 values for 3 nodes of the TIN [T] in [",
           LineOf("tin_t_head.gmf", 2, "0.000000 0.000000 4.500000")},
      },
      "000000110");
}

// Objects whose names print alike: each gets files of its own, and the run succeeds.
TEST(ObjectDamage, NamesThatPrintAlikeGetFilesApart) {
  std::string second = kTin;
  // Only the name is taken out: the second block keeps ID 1, so the one data set for that id
  // belongs to both TINs and is wanted twice, as "one_head.gmf" and "one_2_head.gmf".
  second = Replace(second, "TNAM one\n", "");
  RunTable({
          {"a second TIN block without TNAM", [second](const Site& s) { Tin(s, std::string(kTin) + second); },
           GMSTOOXU_SUCCEEDED, "",
           Exist({"tin_one_elevation.eff", "tin_one_elevation.gmf", "one_head.gmf", "tin_one_2_elevation.eff",
                  "tin_one_2_elevation.gmf", "one_2_head.gmf"})},
          {"TIN data sets differing in case",
           [](const Site& s) {
             // The two names differ only in case and would share one file name. The set that comes
             // second takes the "_2", which its first value, 5, confirms.
             Tin(s, kTin, Dat("tin", 1, "Head", {"1", "2", "3", "4"}) + Dat("tin", 1, "head", {"5", "6", "7", "8"}));
           },
           GMSTOOXU_SUCCEEDED, "", LineOf("one_head_2.gmf", 2, "0.000000 0.000000 5.000000")},
          {"an HDF5 TIN data set named Elevation", [](const Site& s) { Hdf5Tin(s, {1, 2, 3}, {"Elevation"}); },
           GMSTOOXU_SUCCEEDED, "",
           [](const Site& s) {
             // The TIN's own heights and a data set called "Elevation" would meet in one file. The
             // heights keep the plain name (1 at node 1) and the data set gets the "_2" (7 at node
             // 1), and both count in NUM_NODE_DATA.
             EXPECT_EQ(Lines(s.file("tin_t_elevation.gmf")).at(2), "0.000000 0.000000 1.000000");
             EXPECT_EQ(Lines(s.file("tin_t_elevation_2.gmf")).at(2), "0.000000 0.000000 7.000000");
             EXPECT_NE(s.file("tin_t_elevation.eff").find("NUM_NODE_DATA 2"), std::string::npos);
           }},
          {"two HDF5 TINs of one name", [](const Site& s) { Hdf5Tin(s, {1, 2, 3}, {"head"}, {7, 8, 9}, 2); },
           GMSTOOXU_SUCCEEDED, "",
           [](const Site& s) {
             // Node 3 has height 4 in the first TIN and 5 in the second, so these lines show that
             // the files hold different TINs and not one of them written twice.
             EXPECT_EQ(Lines(s.file("tin_t_elevation.gmf")).at(4), "0.000000 10.000000 4.000000");
             EXPECT_EQ(Lines(s.file("tin_t_2_elevation.gmf")).at(4), "0.000000 10.000000 5.000000");
             EXPECT_TRUE(s.has("tin_t_2_head.gmf"));
             EXPECT_TRUE(s.has("tin_t_2_elevation.eff"));
           }},
          {"HDF5 grid data sets differing in case and blanks", [](const Site& s) { Hdf5Grid(s, {"a b", "a_b", "A b"}, {1, 2, 3, 4}); },
           GMSTOOXU_SUCCEEDED, "", Exist({"2dg_a_b.gmf", "2dg_a_b_2.gmf", "2dg_a_b_3.gmf", "2dg_elevation.eff"})},
          {"cell-centred grid data sets differing in case",
           [](const Site& s) { Grid(s, kCellGrid, Dat("grid2d", 0, "Head", {"1", "2", "3", "4"}) + Dat("grid2d", 0, "head", {"1", "2", "3", "4"})); },
           GMSTOOXU_SUCCEEDED, "", Exist({"2dg_head.gmf", "2dg_head_2.gmf", "2dg_g.eff"})},
          {"2-D scatter data sets differing in case",
           [](const Site& s) { Scat2d(s, kXy, Dat("scat2d", 4, "Conc", {"1", "2", "3"}) + Dat("scat2d", 4, "conc", {"5", "6", "7"})); },
           GMSTOOXU_SUCCEEDED, "", LineOf("2ds_north_conc_2.gmf", 2, "0.000000 0.000000 5.000000")},
          {"3-D scatter sets of one name",
           [](const Site& s) {
             // The names differ only in case, but the ids 2 and 3 differ, so each set has a data
             // set of its own and only the file names can collide.
             Scat3d(s, std::string(kSc3) + Replace(Replace(kSc3, "NAME wells", "NAME Wells"), "ID 2", "ID 3"),
                    Dat("scat3d", 2, "conc", {"5", "6", "7"}) + Dat("scat3d", 3, "conc", {"1", "2", "3"}));
           },
           GMSTOOXU_SUCCEEDED,
           "", Exist({"3ds_wells.csv", "3ds_wells_2.csv"})},
      },
      "000011110");
}

// A gzip data-set file that declares far more values than it holds fails without taking memory
// for the count it declares: its arrays grow only with the values it delivers.
TEST(ObjectDamage, DeclaredValueCountTakesNoMemory) {
  Site s;
  // Comment lines of random text keep the file from compressing, so that its size allows the
  // count it declares.
  std::mt19937 random(17);
  // The header promises a hundred million values. The block gets three of them further down and
  // has no ENDDS.
  std::string text = "DATASET\nOBJTYPE \"scat2d\"\nBEGSCL\nOBJID 4\nND 100000000\nNAME \"conc\"\n";
  const char* hex = "0123456789abcdef";
  // Random hex digits carry 4 bits in 8, so gzip can do little better than halve them: the 200000
  // characters shrink to roughly 100 KB. The generator is seeded with a constant, so the text is
  // the same in each run.
  while (text.size() < 200000) {
    std::string line = "# ";
    for (int i = 0; i < 64; ++i) line += hex[random() % 16];
    text += line + "\n";
  }
  text += "TS 0 1.0\n1\n2\n3\n";
  WriteGzip(s.in("big.dat"), text);
  const auto size = fs::file_size(s.in("big.dat"));
  // Deflate cannot expand a byte into more than 1032, so a count can be ruled out by file size
  // alone. To get past such a limit the file needs at least 96900 bytes, as 96900 * 1032 is just
  // over 100000000; a smaller file would not test what reading does with the count.
  ASSERT_GT(size * 1032, 100000000u) << "the file is too small to allow the count";
  Write(s, "site.gpr", "DATA big.dat\n");

  // ru_maxrss is the peak of the process and does not fall when memory is given back. A large
  // buffer that the conversion takes and frees again therefore still shows in the second reading
  // once it passes the earlier peak.
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  HookCapture hooks;
  EXPECT_EQ(s.convert(), GMSTOOXU_FAILED);
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  // Looks for the message among those told, since other messages about the same failure may stand
  // beside it.
  EXPECT_TRUE(std::any_of(hooks.errors().begin(), hooks.errors().end(), [](const std::string& e) {
    return e.find("Invalid Number of Data components") != std::string::npos;
  })) << ::testing::PrintToString(hooks.errors());
  // ru_maxrss is in KB: the read may take a few MB, never the 1.6 GB of the count.
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024);
}
