// StagedFile: a converted file under a temporary name until it is written and closed without
// error; the test hook that fills the disk; and OutputRun, the set of files of one conversion.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "converters/GzipMember.h"
#include "converters/formats/StagedFile.h"
#include "project/ProjectTestUtil.h"

namespace {

namespace fs = std::filesystem;
using oxu::formats::OutputRun;
using oxu::formats::StagedFile;

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct NoLimit {
  ~NoLimit() { oxu::formats::set_write_limit(-1); }
};

// Text of many lines, so that the compressed stream spans several output buffers.
std::string Text() {
  std::string s;
  for (int i = 0; i < 40000; ++i) s += std::to_string(i * 7919 % 100003) + " 1.250000 row\r\n";
  return s;
}

}  // namespace

TEST(StagedFile, TakesItsNameOnlyWhenCommitted) {
  TempDir dir;
  for (bool compressed : {false, true}) {
    SCOPED_TRACE(compressed);
    const std::string path = dir / (compressed ? "a.efz" : "a.eff");
    StagedFile f;
    ASSERT_TRUE(f.open(path, compressed));
    const std::string text = Text();
    ASSERT_TRUE(f.write(text.data(), text.size()));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(fs::exists(f.temp_path()));
    ASSERT_TRUE(f.commit()) << f.error();
    EXPECT_TRUE(fs::exists(path));
    if (!compressed) {
      EXPECT_TRUE(ReadAll(path) == text);
      continue;
    }
    // The bytes gzopen(path, "wb9") writes: compressed field files keep their bytes.
    const std::string other = dir / "by_zlib.efz";
    gzFile gz = gzopen(other.c_str(), "wb9");
    ASSERT_NE(gz, nullptr);
    ASSERT_EQ(gzwrite(gz, text.data(), static_cast<unsigned>(text.size())), static_cast<int>(text.size()));
    ASSERT_EQ(gzclose(gz), Z_OK);
    EXPECT_TRUE(ReadAll(path) == ReadAll(other));
    fs::remove(other);
  }
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"a.eff", "a.efz"}));

  // Aborted, or dropped unfinished: nothing stays, and an earlier file of the name is untouched.
  {
    StagedFile f;
    ASSERT_TRUE(f.open(dir / "a.eff", false));
    ASSERT_TRUE(f.write("new", 3));
    f.abort();
    StagedFile g;
    ASSERT_TRUE(g.open(dir / "b.eff", true));
  }
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"a.eff", "a.efz"}));
  // A folder where the file goes fails at once.
  fs::create_directory(dir / "sub");
  StagedFile f;
  EXPECT_FALSE(f.open(dir / "sub", false));
  EXPECT_EQ(f.error_number(), EISDIR);
}

TEST(StagedFile, AFullDiskFailsTheFileAndRemovesIt) {
  NoLimit reset;
  TempDir dir;
  const std::string text = Text();
  // The disk fills before the first byte, in the middle, and at the last byte (plain and gzip,
  // where the last bytes go out only on closing).
  for (bool compressed : {false, true}) {
    for (long long room : {0LL, 1000LL, compressed ? 2000LL : static_cast<long long>(text.size()) - 1}) {
      SCOPED_TRACE(std::to_string(room) + (compressed ? " gzip" : " plain"));
      StagedFile f;
      ASSERT_TRUE(f.open(dir / "x.eff", compressed));
      oxu::formats::set_write_limit(room);
      f.write(text.data(), text.size());
      EXPECT_FALSE(f.commit());
      oxu::formats::set_write_limit(-1);
      EXPECT_EQ(f.error_number(), ENOSPC);
      EXPECT_EQ(f.error(), (dir / "x.eff") + ": " + std::strerror(ENOSPC));
      EXPECT_TRUE(Names(dir.path()).empty());
    }
  }
}

// Pieces written in one call come out whole and in their order, also more pieces than a call
// takes and empty ones; a file the system stops partway (here the process's file size limit:
// a short write, then a failure) fails and is removed, as with one piece at a time.
TEST(StagedFile, PiecesWrittenTogether) {
  TempDir dir;
  const std::string text = Text();
  std::vector<std::string_view> pieces;
  std::string expected;
  for (std::size_t at = 0, k = 0; at < text.size(); ++k) {
    const std::size_t n = std::min(text.size() - at, k % 5 == 3 ? 0 : 100 + 37 * k);
    pieces.push_back(std::string_view(text).substr(at, n));
    expected += pieces.back();
    at += n;
  }
  ASSERT_GT(pieces.size(), 64u);
  for (bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "gzip" : "plain");
    StagedFile f;
    ASSERT_TRUE(f.open(dir / "p.eff", compressed));
    ASSERT_TRUE(f.write(pieces));
    ASSERT_TRUE(f.commit()) << f.error();
    bool ok = true;
    EXPECT_TRUE((compressed ? Gunzip(ReadAll(dir / "p.eff"), ok) : ReadAll(dir / "p.eff")) == expected);
    EXPECT_TRUE(ok);
    fs::remove(dir / "p.eff");
  }
  // Past the size limit a write is short, then fails (EFBIG, the signal ignored).
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto* const was = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = static_cast<rlim_t>(text.size() / 2 + 4097);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  StagedFile f;
  const bool opened = f.open(dir / "q.eff", false);
  const bool wrote = opened && f.write(pieces);
  const bool committed = opened && f.commit();
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, was);
  ASSERT_TRUE(opened);
  EXPECT_FALSE(wrote);
  EXPECT_FALSE(committed);
  EXPECT_EQ(f.error_number(), EFBIG);
  EXPECT_TRUE(Names(dir.path()).empty());
}

// A run notes the files it committed and its failures, and removes nothing: not the files it
// completed before a failure, nor the earlier file of a name it could not write.
TEST(StagedFile, OutputRunNotesFailuresAndRemovesNothing) {
  TempDir dir;
  WriteBytes(dir / "mod_a.tcf", "old");
  auto commit = [&](const char* name) {
    StagedFile f;
    return f.open(dir / name, false) && f.write("new", 3) && f.commit();
  };
  {
    OutputRun outer;
    ASSERT_TRUE(commit("mod_a_1_000.eff"));
    {
      OutputRun inner;
      ASSERT_TRUE(commit("mod_a_2_000.eff"));
      // A file that cannot be created (a folder stands at its name) fails the run.
      fs::create_directory(dir / "sub");
      EXPECT_FALSE(commit("sub"));
      fs::remove(dir / "sub");
      EXPECT_TRUE(inner.failed());
    }
    // The inner run's files and failure are the outer run's too.
    EXPECT_EQ(outer.committed().size(), 2u);
    EXPECT_TRUE(outer.failed());
    // Dropped while written: the earlier file of the name stays as it was.
    StagedFile f;
    ASSERT_TRUE(f.open(dir / "mod_a.tcf", false));
    ASSERT_TRUE(f.write("new", 3));
  }
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"mod_a.tcf", "mod_a_1_000.eff", "mod_a_2_000.eff"}));
  EXPECT_EQ(ReadAll(dir / "mod_a.tcf"), "old");
  EXPECT_EQ(ReadAll(dir / "mod_a_2_000.eff"), "new");
}

// No final path is committed twice in one run (a run inside it included): the second commit fails
// and says so, the first file stays, and the run fails. Outside a run a file replaces another.
TEST(StagedFile, ASecondCommitOfAPathInOneRunFails) {
  TempDir dir;
  auto commit = [&](const std::string& name, const char* bytes, std::string* why = nullptr) {
    StagedFile f;
    const bool done = f.open(dir / name, false) && f.write(bytes, std::strlen(bytes)) && f.commit();
    if (why) *why = f.error();
    return done;
  };
  {
    OutputRun run;
    ASSERT_TRUE(commit("node_coordinates.xyz", "first"));
    EXPECT_TRUE(OutputRun::written(dir / "node_coordinates.xyz"));
    EXPECT_FALSE(OutputRun::written(dir / "fem_site.xyz"));
    {
      OutputRun inner;
      std::string why;
      // The same file on disk under another case of its name.
      EXPECT_FALSE(commit("Node_Coordinates.XYZ", "second", &why));
      EXPECT_EQ(why, (dir / "Node_Coordinates.XYZ") + ": written already in this conversion");
    }
    EXPECT_TRUE(run.failed());
    EXPECT_EQ(run.committed().size(), 1u);
    // A writer that writes its own file again, whole, says so first.
    ASSERT_TRUE(commit("head.gmf", "head"));
    OutputRun::rewrite(dir / "head.gmf");
    EXPECT_TRUE(commit("head.gmf", "head and rows"));
    // Only the writer of a file says so: a run inside this one (a builder's, say) cannot take
    // the file of the run around it, nor that of a run before it, but it can its own.
    {
      OutputRun first;
      ASSERT_TRUE(commit("surface.gmf", "first"));
    }
    OutputRun other;
    for (const char* name : {"head.gmf", "surface.gmf"}) {
      OutputRun::rewrite(dir / name);
      std::string why;
      EXPECT_FALSE(commit(name, "other", &why));
      EXPECT_EQ(why, (dir / name) + ": written already in this conversion");
    }
    ASSERT_TRUE(commit("own.gmf", "head"));
    OutputRun::rewrite(dir / "own.gmf");
    EXPECT_TRUE(commit("own.gmf", "head and rows"));
  }
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"head.gmf", "node_coordinates.xyz", "own.gmf", "surface.gmf"}));
  EXPECT_EQ(ReadAll(dir / "surface.gmf"), "first");
  EXPECT_EQ(ReadAll(dir / "own.gmf"), "head and rows");
  EXPECT_EQ(ReadAll(dir / "head.gmf"), "head and rows");
  EXPECT_EQ(ReadAll(dir / "node_coordinates.xyz"), "first");
  EXPECT_FALSE(OutputRun::written(dir / "node_coordinates.xyz"));
  // Another run, or none, writes it anew.
  {
    OutputRun again;
    EXPECT_TRUE(commit("node_coordinates.xyz", "again"));
    EXPECT_FALSE(again.failed());
  }
  EXPECT_TRUE(commit("node_coordinates.xyz", "none"));
  EXPECT_TRUE(commit("node_coordinates.xyz", "none again"));
  EXPECT_EQ(ReadAll(dir / "node_coordinates.xyz"), "none again");
}

// A file cut back goes on from there, its failure past the cut forgotten; the bytes of a file
// cut back or removed are free again under the test limit, as on a disk.
TEST(StagedFile, CutBackAndBytesGivenBack) {
  NoLimit reset;
  TempDir dir;
  oxu::formats::set_write_limit(100);
  StagedFile a;
  ASSERT_TRUE(a.open(dir / "a.eff", false));
  ASSERT_TRUE(a.write(std::string(60, 'a').data(), 60));
  EXPECT_FALSE(a.write(std::string(60, 'b').data(), 60));  // 40 of them fit
  EXPECT_EQ(a.error_number(), ENOSPC);
  EXPECT_EQ(a.size(), 100u);
  ASSERT_TRUE(a.cut(50));
  EXPECT_FALSE(a.failed());
  ASSERT_TRUE(a.write("end", 3));
  ASSERT_TRUE(a.commit());
  EXPECT_EQ(ReadAll(dir / "a.eff"), std::string(50, 'a') + "end");
  // 47 bytes left: a file of 47 fits, and once removed its bytes fit again.
  for (int round = 0; round < 2; ++round) {
    StagedFile b;
    ASSERT_TRUE(b.open(dir / "b.eff", false));
    EXPECT_TRUE(b.write(std::string(47, 'b').data(), 47));
    EXPECT_FALSE(b.write("x", 1));
    b.abort();
  }
  StagedFile c;
  ASSERT_TRUE(c.open(dir / "c.eff", false));
  EXPECT_FALSE(c.cut(1));  // beyond what it holds
}
