// The project converter object and its C interface: defaults, setters, destination checks, crop
// box, data-set lookup by key and material lookup.
#include <gtest/gtest.h>

#include <cmath>

#include "converters/HookCapture.h"
#include "project/GMStoOXU.h"
#include "project/ProjectTestUtil.h"

// Drives the converter both through its C handle functions and as a plain stack object whose
// public fields are set and read directly. Every test builds its own converter, so no setting
// carries over from one test to the next. The lookup tests fill the converter's data sets and
// material arrays by hand and read no project file. Where messages matter, a HookCapture is made
// before the calls that report, and its error list is compared in call order.
TEST(ConverterObject, DefaultsAndSetters) {
  GMStoOXU* h = GMStoOXU_new();
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(h->compress);
  EXPECT_FALSE(h->crop);
  EXPECT_FALSE(h->use_subfolders);
  EXPECT_FALSE(h->hdf5_project);
  EXPECT_EQ(h->hdf5_group, -1);
  EXPECT_TRUE(h->do_modflow && h->do_mt3d && h->do_femwater && h->do_image && h->do_scat3d && h->do_scat2d &&
              h->do_grid2d && h->do_tin && h->do_borehole);
  EXPECT_EQ(h->modflow_builder.converter, h);
  EXPECT_EQ(h->bore_builder.converter, h);

  EXPECT_EQ(GMStoOXU_Compress(h, 0), h);
  EXPECT_FALSE(h->compress);
  // Any non-zero value switches a flag on and is stored as plain true, hence the 2 here and the -1
  // for subfolders below.
  GMStoOXU_Compress(h, 2);
  EXPECT_TRUE(h->compress);
  // The call replaces all nine switches: only the third is 1, so femwater stays on and the other
  // eight, on by default, go off.
  EXPECT_EQ(GMStoOXU_Object_Types(h, 0, 0, 1, 0, 0, 0, 0, 0, 0), h);
  EXPECT_TRUE(h->do_femwater);
  EXPECT_FALSE(h->do_modflow || h->do_mt3d || h->do_image || h->do_scat3d || h->do_scat2d || h->do_grid2d ||
               h->do_tin || h->do_borehole);
  // The first argument is the crop switch, not a coordinate; the box follows it, and its last
  // number lands in ymax.
  EXPECT_EQ(GMStoOXU_Extents(h, 5, 1, 2, 3, 4), h);
  EXPECT_TRUE(h->crop);
  EXPECT_EQ(h->ymax, 4.0);
  EXPECT_EQ(GMStoOXU_Use_Subfolders(h, -1), h);
  EXPECT_TRUE(h->use_subfolders);
  GMStoOXU_delete(h);
  GMStoOXU_delete(nullptr);
}

TEST(ConverterObject, DestinationMustBeAnExistingFolder) {
  HookCapture hooks;
  TempDir dir;
  WriteBytes(dir / "file.txt", "x");
  GMStoOXU c;
  c.set_destination(dir.path().c_str());
  EXPECT_TRUE(c.destination.FileExists());
  // Copied now, because each refused path below must leave this destination in place.
  const std::string kept = c.destination.GetFilePath().c_str();

  const std::string file = dir / "file.txt";
  c.set_destination(file.c_str());
  const std::string missing = dir / "nothing";
  c.set_destination(missing.c_str());
  // The folder exists, yet the trailing slash alone gets it refused, with the same message as a
  // missing one.
  const std::string slash = dir.path() + "/";
  c.set_destination(slash.c_str());
  EXPECT_EQ(std::string(c.destination.GetFilePath().c_str()), kept);
  ASSERT_EQ(hooks.errors().size(), 3u);
  EXPECT_EQ(hooks.errors()[0], "GMStoOXU : set_destination - [" + file + "] Path leads to file, not directory!\n");
  EXPECT_EQ(hooks.errors()[1], "GMStoOXU : set_destination - [" + missing + "] Invalid Directory Name!\n");
  EXPECT_EQ(hooks.errors()[2], "GMStoOXU : set_destination - [" + slash + "] Invalid Directory Name!\n");
}

TEST(ConverterObject, OutputPathsKeepTheCallersCaseAndLowerTheirOwnNames) {
  TempDir dir;
  std::filesystem::create_directory(dir / "Dest");
  GMStoOXU c;
  const std::string dest = dir / "Dest";
  c.set_destination(dest.c_str());
  EXPECT_EQ(c.output_folder("MODFLOW"), dest);
  c.use_subfolders = true;
  EXPECT_EQ(c.output_folder("MODFLOW"), dest + "/modflow");
  EXPECT_TRUE(std::filesystem::is_directory(dest + "/modflow"));
  EXPECT_EQ(GMStoOXU::output_path(dest, "MOD_Site.tcf"), dest + "/mod_site.tcf");
}

TEST(ConverterObject, CropBoxIncludesItsEdgesAndNaN) {
  GMStoOXU c;
  EXPECT_TRUE(c.inside_extents(1e9, -1e9));
  c.crop = true;
  EXPECT_TRUE(c.inside_extents(0, 0));  // the box left at zeros holds the origin only
  EXPECT_FALSE(c.inside_extents(1e-9, 0));
  // A box of zero width: only x equal to 1 passes, with no tolerance.
  c.xmin = 1, c.ymin = 2, c.xmax = 1, c.ymax = 4;
  EXPECT_TRUE(c.inside_extents(1, 2));
  EXPECT_TRUE(c.inside_extents(1, 4));
  EXPECT_FALSE(c.inside_extents(std::nextafter(1.0, 2.0), 3));
  EXPECT_FALSE(c.inside_extents(1, 4.0000001));
  // Comparisons with NaN are false, so it passes only while the check rejects what lies outside;
  // requiring xmin <= x && x <= xmax would drop it.
  EXPECT_TRUE(c.inside_extents(NAN, 3));
}

TEST(ConverterObject, DataSetsAreFoundByKeyInListOrder) {
  testing::internal::CaptureStdout();
  {
    GMStoOXU c;
    auto add = [&](int id, int type) {
      oxu::GMSDataSet* d = c.new_dataset();
      d->object_id = id;
      d->object_type = type;
      return d;
    };
    oxu::GMSDataSet* first = add(4, 3);
    add(4, 4);
    oxu::GMSDataSet* second = add(4, 3);
    // The key is the id plus a hundredth of the type: 4 and 3 give 4.03, while the set of type 4
    // has 4.04 and is not counted.
    EXPECT_EQ(c.count_datasets_with_id(4.03), 2);
    EXPECT_EQ(c.find_dataset_by_id(0, 4.03), first);
    // The index counts matches only, so 1 skips the 4.04 set between them.
    EXPECT_EQ(c.find_dataset_by_id(1, 4.03), second);
    EXPECT_EQ(c.find_dataset_by_id(2, 4.03), nullptr);
    EXPECT_EQ(c.find_dataset_by_id(-1, 4.03), nullptr);
    EXPECT_EQ(c.count_datasets_with_id(0.06), 0);
  }
  testing::internal::GetCapturedStdout();
}

TEST(ConverterObject, MaterialLookup) {
  GMStoOXU c;
  c.material_ids[0] = 7;
  c.material_ids[1] = 9;
  c.material_names[0] = "sand";
  c.material_names[1] = "clay";
  int pos = 5;
  String name("x");
  c.lookup_material(9, pos, name);
  EXPECT_EQ(pos, 1);
  EXPECT_STREQ(name.c_str(), "clay");
  // A miss overwrites both outputs, so the 1 and "clay" of the previous hit do not linger.
  c.lookup_material(3, pos, name);
  EXPECT_EQ(pos, -1);
  EXPECT_STREQ(name.c_str(), "");
}

TEST(BuilderBase, AddFileKeepsEveryEntryInOrder) {
  GMStoOXU c;
  c.tin_builder.add_file("/a/x.tin");
  c.tin_builder.add_file("/a/x.tin");
  ASSERT_EQ(c.tin_builder.files.size(), 2u);
  EXPECT_STREQ(c.tin_builder.files[1].c_str(), "/a/x.tin");
}
