/*
 * Checks how file and folder names are brought to one form, taken apart and matched with what is
 * on disk. SkFile turns backslashes into slashes, resolves dot parts and lower-cases the text, so
 * finding a file has to ignore case and keep the real spelling apart. SkDirectory handles the
 * folder part alone, and path variables are replaced before the rest of the work. The tests on
 * real files each use a temporary folder of their own; the others need only text.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "TempDir.h"
#include "foundation/PathVariables.h"
#include "foundation/SkFile.h"
#include "foundation/SkInputFile.h"

namespace {

TEST(SkFile, NormalisesPathsPartByPart) {
  const std::string longPart(200, 'n');
  const struct {
    std::string in;
    // A null path or directory means that the table does not check it. The drive is "/" for a path
    // from the root and empty for one with a drive letter.
    const char *path, *name, *title, *extension, *directory, *drive;
  } cases[] = {
      {"/Data/Sub/../Model.KD", "/data/model.kd", "model.kd", "model", "kd", "/data", "/"},
      {"C:\\Data\\Sub\\..\\Model.KD", "c:/data/model.kd", "model.kd", "model", "kd", "c:/data", ""},
      {"c:\\a\\.\\b.txt", "c:/a/b.txt", "b.txt", "b", "txt", "c:/a", ""},
      // ".." cancels the part before it, as often as it appears.
      {"c:/a/b/../../c.txt", "c:/c.txt", "c.txt", "c", "txt", "c:", ""},
      {"/a/b/../../../c.txt", "/c.txt", "c.txt", "c", "txt", "/", "/"},
      {"c:/a/..", "c:", "c:", "c:", "", "", ""},
      {"../x/y.z", "../x/y.z", "y.z", "y", "z", "../x", ""},
      // A part that begins with a dot is a part of its own.
      {"/home/u/.config/f.cfg", "/home/u/.config/f.cfg", "f.cfg", "f", "cfg", "/home/u/.config", "/"},
      {"c:/dir/.cfg", "c:/dir/.cfg", ".cfg", "", "cfg", "c:/dir", ""},
      {"data/x.txt", "data/x.txt", "x.txt", "x", "txt", "data", ""},
      {"x.txt", "x.txt", "x.txt", "x", "txt", "", ""},
      {"file.", "file.", "file.", "file", "", "", ""},
      {".profile", ".profile", ".profile", "", "profile", "", ""},
      {"ReadMe", "readme", "readme", "readme", "", "", ""},
      {"dir.old/file", "dir.old/file", "file", "file", "", "dir.old", ""},
      // A leading double separator stays; other runs of separators count as one.
      {"\\\\Server\\Share\\f.txt", "//server/share/f.txt", "f.txt", "f", "txt", "//server/share", "/"},
      {"/a//b///c", "/a/b/c", "c", "c", "", "/a/b", "/"},
      {"/x/" + longPart + "/y", nullptr, "y", "y", "", nullptr, "/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    const SkFile f(c.in.c_str());
    if (c.path) {
      EXPECT_STREQ(f.GetFilePath().c_str(), c.path);
    }
    EXPECT_STREQ(f.GetFileName().c_str(), c.name);
    // The last dot divides title from extension, so ".cfg" has an empty title and the extension
    // "cfg", while "file." has an empty extension.
    EXPECT_STREQ(f.GetFileTitle().c_str(), c.title);
    EXPECT_STREQ(f.GetFileExtension().c_str(), c.extension);
    if (c.directory) {
      EXPECT_STREQ(f.GetDirectoryName().c_str(), c.directory);
    }
    EXPECT_STREQ(f.GetDrive().c_str(), c.drive);
    // Relative names are looked up too, so a file such as README in the working directory could
    // make this fail, as case is ignored.
    EXPECT_FALSE(f.FileExists());
  }
  // Long parts are kept whole.
  EXPECT_EQ(std::string(SkFile(("/x/" + longPart + "/y").c_str()).GetFilePath().c_str()),
            "/x/" + longPart + "/y");
}

TEST(SkFile, EmptyNamesAndJoining) {
  SkFile empty;
  EXPECT_STREQ(empty.GetFilePath().c_str(), "");
  // A file without a name still reports the root as its folder, although its path is empty.
  EXPECT_STREQ(empty.GetDirectoryName().c_str(), "/");
  EXPECT_FALSE(empty.FileExists());
  const struct {
    const char *dir, *name, *path;
  } joins[] = {
      {"/a/B", "c.txt", "/a/b/c.txt"},
      {"/a/", "c.txt", "/a/c.txt"},
      {"c:\\a\\", "c.txt", "c:/a/c.txt"},
      {"", "c.txt", "c.txt"},  // an empty folder keeps the name relative
  };
  for (const auto& j : joins) {
    // Exactly one separator ends up between folder and name, whether or not the folder already
    // ends in one: "/a/" and "c.txt" give "/a/c.txt".
    SkFile f(String(j.dir), String(j.name));
    EXPECT_STREQ(f.GetFilePath().c_str(), j.path) << j.dir;
  }
}

TEST(SkDirectory, FolderPartsAndParents) {
  // With true, the text names a file and its last part is cut off; with false, the whole text is
  // the folder. Conversion to String keeps a separator at the end.
  EXPECT_STREQ(String(SkDirectory("c:/temp/x.dat", true)).c_str(), "c:/temp/");
  EXPECT_STREQ(SkDirectory("c:/temp/x.dat", false).GetDirectory(false).c_str(), "c:/temp/x.dat");
  EXPECT_STREQ(SkDirectory("c:\\temp\\\\", false).GetDirectory(false).c_str(), "c:/temp");
  EXPECT_STREQ(SkDirectory().GetDirectory(true).c_str(), "/");
  EXPECT_STREQ(SkDirectory("/x.dat", true).GetDirectory(false).c_str(), "/");
  // Without a folder part the result stays empty even when a closing separator is asked for; "/"
  // would turn a relative name into one at the root.
  EXPECT_STREQ(SkDirectory("x.dat", true).GetDirectory(true).c_str(), "");
  const SkDirectory d("/c/a/b", false);
  EXPECT_STREQ(d.GetParentDirectory(1).GetDirectory(false).c_str(), "/c/a");
  // Asking for more levels than there are stops at the root, or at the drive in the next check,
  // instead of failing.
  EXPECT_STREQ(d.GetParentDirectory(5).GetDirectory(false).c_str(), "/");
  EXPECT_STREQ(SkDirectory("c:/a/b", false).GetParentDirectory(5).GetDirectory(false).c_str(), "c:");
  SkDirectory copy;
  copy = d;
  EXPECT_STREQ(copy.GetDirectory(true).c_str(), "/c/a/b/");
}

TEST(SkFile, FindsFilesOnDiskInAnyCase) {
  TempDir tmp;
  ASSERT_FALSE(tmp.path().empty());
  ASSERT_EQ(::mkdir((tmp / "Sub").c_str(), 0700), 0);
  WriteBytes(tmp / "Sub/Model.KD", "0123456789");
  const SkFile exact((tmp / "Sub/Model.KD").c_str());
  EXPECT_TRUE(exact.FileExists());
  EXPECT_EQ(exact.FileSize(), 10);
  EXPECT_FALSE(exact.IsReadOnly());
  // The texts are lower-cased; the file is still found and opened.
  const SkFile lower((tmp / "sub/model.kd").c_str());
  EXPECT_TRUE(lower.FileExists());
  // DiskPath gives the spelling found on disk, while the path texts stay in lower case. On a
  // case-sensitive file system only this spelling opens the file.
  EXPECT_EQ(std::string(lower.DiskPath()), tmp / "Sub/Model.KD");
  SkInputFile in;
  ASSERT_TRUE(in.Open((tmp / "SUB/model.kd").c_str()));
  // One byte more than is read, all zero, so that the ten characters end in a NUL for the string
  // comparison.
  char buf[11] = {};
  EXPECT_EQ(in.Read(buf, 10), 10);
  EXPECT_STREQ(buf, "0123456789");
  // A folder is found too; a missing file is not.
  EXPECT_TRUE(SkFile((tmp / "sub").c_str()).FileExists());
  EXPECT_FALSE(SkFile((tmp / "sub/other.kd").c_str()).FileExists());
  // Mode 0444 takes away write permission for everyone, which the SkFile built afterwards reports
  // as read-only.
  ASSERT_EQ(::chmod((tmp / "Sub/Model.KD").c_str(), 0444), 0);
  EXPECT_TRUE(SkFile((tmp / "Sub/Model.KD").c_str()).IsReadOnly());
}

TEST(SkFile, AssignmentOfTheSamePathKeepsTheTargetAsItIs) {
  TempDir tmp;
  WriteBytes(tmp / "f.txt", "abc");
  SkFile found((tmp / "f.txt").c_str());
  // This query must come before the removal. What is learnt about the file is kept in the object,
  // so it can later be told apart from one that never saw the file.
  ASSERT_TRUE(found.FileExists());
  std::remove((tmp / "f.txt").c_str());
  const SkFile gone((tmp / "f.txt").c_str());
  ASSERT_FALSE(gone.FileExists());
  // Both sides hold the same path, so the assignment changes nothing: found still reports the file
  // and its 3 bytes, though it is gone from disk.
  found = gone;
  EXPECT_TRUE(found.FileExists());
  EXPECT_EQ(found.FileSize(), 3);
  const SkFile other((tmp / "g.txt").c_str());
  // A different path replaces everything, including the remembered existence.
  found = other;
  EXPECT_FALSE(found.FileExists());
  EXPECT_STREQ(found.GetFileName().c_str(), "g.txt");
  SkFile copy(found);
  EXPECT_STREQ(copy.GetFilePath().c_str(), found.GetFilePath().c_str());
}

TEST(SkFile, ResolvesPathVariables) {
  // The tag is registered once for all later lookups and is matched in any case. Its value may mix
  // both kinds of separator.
  SetFileTag("$Models>", "/Srv\\Models");
  const SkFile f("$MODELS>/Site/A.kd");
  EXPECT_STREQ(f.GetFilePath().c_str(), "/srv/models/site/a.kd");
  // GetFilename on a String replaces the tag and evens out the separators but keeps the capitals,
  // whereas SkFile above lower-cases the same folder.
  EXPECT_STREQ(String("$models>\\x").GetFilename().c_str(), "/Srv/Models/x");
}

}  // namespace
