/*
 * Checks how the installation folder is derived from the program's path and how the search list is
 * built from XP_PATH with that folder at its end. Both work on path text, so the sample folders
 * need not exist.
 */
#include "kit/kernel/om_paths.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SearchPaths, InstallDirectoryDropsFinalBinFolders) {
  const struct {
    const char* exe;
    const char* dir;
  } cases[] = {
      {"/opt/oxu/bin/pc/oxu_ikv", "/opt/oxu"},
      {"/opt/oxu/bin/oxu_ikv", "/opt/oxu"},
      {"/opt/oxu/tools/oxu_ikv", "/opt/oxu/tools"},
      {"/opt/cabin/oxu_ikv", "/opt/cabin"},  // "bin" only as a whole folder name
      {"/bin/oxu_ikv", "/"},
      {"oxu_ikv", "."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(uruzuzu::install_directory_of(c.exe), c.dir) << c.exe;
  }
}

TEST(SearchPaths, XpPathFoldersComeFirstAndInstallationFolderLast) {
  setenv("XP_PATH", "/a::/b/c", 1);
  // The empty entry between the two colons is dropped: two folders plus the installation folder
  // make 3.
  ASSERT_EQ(OMget_num_paths(0), 3);
  char buf[1024];
  ASSERT_EQ(OMget_path_index(0, 0, buf), 1);
  EXPECT_STREQ(buf, "/a");
  ASSERT_EQ(OMget_path_index(0, 1, buf), 1);
  EXPECT_STREQ(buf, "/b/c");
  ASSERT_EQ(OMget_path_index(0, 2, buf), 1);
  EXPECT_EQ(std::string(buf), uruzuzu::install_directory());
  EXPECT_EQ(OMget_path_index(0, 3, buf), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(OMget_path_index(0, -1, buf), 0);
  char small[3];
  // "/b/c" needs 5 bytes with its terminator, so a 3-byte buffer is refused.
  EXPECT_EQ(OMget_path_index_n(0, 1, small, sizeof small), 0);
}

}  // namespace
