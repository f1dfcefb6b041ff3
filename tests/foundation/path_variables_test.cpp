#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "TempDir.h"
#include "player/process_util.h"
#include "foundation/PathVariables.h"
#include "kit/kernel/om_paths.h"

namespace {

std::string fix(const std::string& name) {
  char buf[1024];
  std::snprintf(buf, sizeof buf, "%s", name.c_str());
  FixFilenameString(buf);
  return buf;
}

// Copies the probe program into <tmp>/inst/bin/pc, writes the tag file (when given) and runs the
// probe with the requests; its output lines.
std::vector<std::string> run_probe(const TempDir& tmp, const std::string* tagFile,
                                   const std::vector<std::string>& requests) {
  namespace fs = std::filesystem;
  fs::create_directories(tmp / "inst/bin/pc");
  fs::create_directories(tmp / "inst/data/special");
  fs::copy_file(OXU_TAG_PROBE, tmp / "inst/bin/pc/tag_probe", fs::copy_options::overwrite_existing);
  if (tagFile) WriteBytes(tmp / "inst/data/special/file_tags.txt", *tagFile);
  std::vector<std::string> args = {tmp / "inst/bin/pc/tag_probe"};
  args.insert(args.end(), requests.begin(), requests.end());
  int status = -1;
  std::istringstream out(run_output(args, {"XP_PATH"}, &status));
  EXPECT_EQ(status, 0);
  std::vector<std::string> lines;
  for (std::string line; std::getline(out, line);) lines.push_back(line);
  return lines;
}

TEST(PathVariables, InstallationFolderAndKitPaths) {
  setenv("XP_PATH", "/p1:/p2", 1);
  const std::string inst = uruzuzu::install_directory();
  const struct {
    const char *in, *out;
  } cases[] = {
      {"$XP_PATH<1>/a", "/p2/a"},   // the kit's list in reverse: the installation folder first
      {"$XP_PATH<2>/a", "/p1/a"},
      {"$XP_PATH<12>/a", "/p2/a"},  // only one digit counts
      {"a\\b/c", "a/b/c"},
      {">x$y", ">x$y"},             // a ">" before the first "$": nothing is expanded
      {"$XP_PATH<x>/a", "$XP_PATH<x>/a"},  // no digit: left as it is, and the scan ends
      {"$none>/a.txt", "/a.txt"},   // an unmatched tag is removed
  };
  for (const auto& c : cases) EXPECT_EQ(fix(c.in), c.out) << c.in;
  EXPECT_EQ(fix("$XP_PATH<3>/a"), inst + "/a");  // past the last path: entry 0
  EXPECT_EQ(fix("$xp_path<0>/runtime/help/x.chm"), inst + "/runtime/help/x.chm");
  EXPECT_EQ(ResolveFilename("$XP_PATH<0>"), inst);
}

TEST(PathVariables, TagsAddedAtRunTime) {
  SetFileTag("$PROJ>", "/work/p");
  SetFileTag("$proj>", "/other");  // differs in case: a second slot, the first one still wins
  EXPECT_EQ(fix("$proj>/a.txt"), "/work/p/a.txt");
  SetFileTag("$PROJ>", "/work/q");  // same tag: its folder changes
  EXPECT_EQ(fix("$Proj>/a.txt"), "/work/q/a.txt");
  for (int i = 0; i < 45; ++i) SetFileTag(("$T" + std::to_string(i) + ">").c_str(), ("/t" + std::to_string(i)).c_str());
  EXPECT_EQ(fix("$T44>/f"), "/t44/f");  // the table grows past its first 20 slots
  SetFileTag("$NEST>", "$PROJ>/nested");
  EXPECT_EQ(fix("$NEST>/f"), "/work/q/nested/f");  // a replacement is resolved in turn
  SetFileTag("$SELF>", "/x/$SELF>");
  const std::string self = fix("$SELF>/f");  // a tag holding its own token ends
  EXPECT_EQ(self.rfind("/x//x/", 0), 0u) << self;
  EXPECT_NE(self.find("$SELF>"), std::string::npos);
}

TEST(PathVariables, Extensions) {
  const struct {
    const char *in, *out;
  } cases[] = {{"dir.old\\file", ""}, {"file.TXT", "txt"}, {"a/b.c.Gz", "gz"}, {"noext", ""}};
  for (const auto& c : cases) {
    char out[1024] = "junk";
    SetExtension(c.in, out);
    EXPECT_STREQ(out, c.out) << c.in;
  }
  char small[3];
  SetExtension_n("x.abcdef", small, sizeof small);
  EXPECT_STREQ(small, "ab");
}

TEST(PathVariables, SizeTakingFormNeverOverflows) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%s", "abcdefg");
  FixFilenameString_n(buf, 5);
  EXPECT_STREQ(buf, "abcd");
}

TEST(PathVariables, TagFileOfTheInstallationFolder) {
  TempDir tmp;
  // Comments, blank lines, a quoted folder, a line with one word, and a last line without a
  // line feed.
  const std::string tags =
      "# project tags\r\n"
      "\r\n"
      "$PROJ> d:\\work\r\n"
      "$ONLY>\n"
      "$Q>, \"/with blank\" ignored\n"
      "   # indented comment\n"
      "$LAST> /last";
  const auto out = run_probe(tmp, &tags,
                             {"fix:$proj>/a.txt", "fix:$none>/a.txt", "fix:$q>/f", "fix:$LAST>/x",
                              "fix:$ONLY>/y", "fix:$XP_PATH<0>/runtime/help/x.chm", "tag:$NEW>=/n",
                              "fix:$new>/f", "ext:$proj>/Data.TXT"});
  const std::vector<std::string> want = {
      "ERROR: Project Tag file (file_tags.txt) has an error on line 4",
      "d:/work/a.txt",
      "/a.txt",
      "/with blank/f",
      "/last/x",
      "/y",
      tmp.path() + "/inst/runtime/help/x.chm",
      "/n/f",
      "txt",
  };
  EXPECT_EQ(out, want);
}

TEST(PathVariables, GzipTagFileAndNoTagFile) {
  TempDir tmp;
  auto out = run_probe(tmp, nullptr, {"fix:$proj>/a.txt", "fix:$XP_PATH<1>/b"});
  EXPECT_EQ(out, (std::vector<std::string>{"/a.txt", tmp.path() + "/inst/b"}));
  TempDir tmp2;
  std::filesystem::create_directories(tmp2 / "inst/data/special");
  WriteGzip(tmp2 / "inst/data/special/file_tags.txt", "$Z> /zipped\n");
  out = run_probe(tmp2, nullptr, {"fix:$z>/a"});
  EXPECT_EQ(out, (std::vector<std::string>{"/zipped/a"}));
}

}  // namespace
