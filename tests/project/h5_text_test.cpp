// The text form of the HDF5 fixture files: a file written from a dump dumps the same again, for
// every fixture project, and names holding blanks and other white space survive the trip.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/TempDir.h"
#include "tools/hdf5/gms_project.h"
#include "tools/hdf5/h5_fixture.h"
#include "tools/hdf5/h5_text.h"
#include "tools/project/ModflowModelFixture.h"

namespace {

// The dumps of the HDF5 files of a folder, by file name.
std::vector<std::pair<std::string, std::string>> Dumps(const std::string& folder) {
  std::vector<std::pair<std::string, std::string>> dumps;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    const std::string text = h5fix::DumpH5Text(e.path().string());
    if (!text.empty()) dumps.emplace_back(e.path().filename().string(), text);
  }
  return dumps;
}

// Writes each dump into a new file and expects the new file's dump to be the same.
void ExpectRoundTrip(const std::string& folder, const std::string& what) {
  const auto dumps = Dumps(folder);
  ASSERT_FALSE(dumps.empty()) << what;
  TempDir again;
  for (const auto& [name, text] : dumps) {
    ASSERT_TRUE(h5fix::WriteH5Text(text, again / name)) << what << " " << name;
    EXPECT_EQ(h5fix::DumpH5Text(again / name), text) << what << " " << name;
  }
}

}  // namespace

TEST(H5Text, EveryFixtureProjectComesBackFromItsDump) {
  using h5fix::GmsDamage;
  for (GmsDamage damage :
       {GmsDamage::kNone, GmsDamage::kListAsNumbers, GmsDamage::kListVariableLength, GmsDamage::kListAsGroup,
        GmsDamage::kNoModel, GmsDamage::kModuleIsDataset, GmsDamage::kGridIsDataset, GmsDamage::kModuleLowerCase,
        GmsDamage::kNotHdf5, GmsDamage::kTopAsStrings, GmsDamage::kTopAsFloat32, GmsDamage::kTopOversized,
        GmsDamage::kTopShort, GmsDamage::kTopMissing, GmsDamage::kArrayFileMissing, GmsDamage::kStatusAsFloats,
        GmsDamage::kStatusAsInt16}) {
    TempDir dir;
    h5fix::GmsProject project;
    project.folder = dir.path();
    project.damage = damage;
    ASSERT_FALSE(h5fix::WriteGmsProject(project).empty());
    ExpectRoundTrip(dir.path(), "damage " + std::to_string(static_cast<int>(damage)));
  }
  TempDir dir;
  ASSERT_TRUE(oxu::fixtures::WriteModflowHdf5Project(dir / "site.gpr", {"a model.mfs", "b.mfs"}));
  ExpectRoundTrip(dir.path(), "MODFLOW HDF5 project");
  EXPECT_NE(h5fix::DumpH5Text(dir / "site.gpr").find("s /Model\\sFiles/Model\\sFiles 256 2 : a model.mfs|b.mfs\n"),
            std::string::npos);
}

// The names the GMS readers look up hold blanks: they come back as written, and so do names
// with other white space, backslashes and bars, in data sets, attributes and link targets.
TEST(H5Text, NamesWithWhiteSpaceAreOneWord) {
  TempDir dir;
  const std::string text = std::string(h5fix::kTextMagic) +
                           "g /3DGridModule/3DGrid\\s0\n"
                           "s /File\\sType 4 1 : GMS\n"
                           "n /a\\tb\\\\c|d/x\\ry i32 2 : 1 2\n"
                           "t /3DGridModule Grid\\sName : two words\\nand\\|more\n"
                           "a /File\\sType Version\\s1 f64 : 1.5\n"
                           "l /link\\vto /File\\sType\n"
                           "n /bad path f64 : 1\n";
  ASSERT_TRUE(h5fix::WriteH5Text(text, dir / "a.h5"));
  const std::string dump = h5fix::DumpH5Text(dir / "a.h5");
  for (const char* line : {"g /3DGridModule/3DGrid\\s0\n", "s /File\\sType 4 1 : GMS\n", "n /a\\tb\\\\c|d/x\\ry i32 2 : 1 2\n",
                           "t /3DGridModule Grid\\sName : two words\\nand\\|more\n", "a /File\\sType Version\\s1 f64 : 1.5\n",
                           "l /link\\vto /File\\sType\n"})
    EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump;
  // An unescaped blank ends the path: "path" is read as the type, and the line is passed over.
  EXPECT_EQ(dump.find("/bad"), std::string::npos) << dump;
  ASSERT_TRUE(h5fix::WriteH5Text(dump, dir / "b.h5"));
  EXPECT_EQ(h5fix::DumpH5Text(dir / "b.h5"), dump);
}
