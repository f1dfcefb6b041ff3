// The fixture generator's flipbook files, walked block by block through the GFA stream.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "flipbook/gfa_record.h"
#include "flipbook/gfa_stream.h"
#include "tools/gfa/gfa_fixture.h"

namespace {

// What one pass over a file found. The counts hold what was reached before the walk stopped, so
// they mean a whole file only when `ended` is true and `failure` is empty.
struct Walk {
  int frames = 0;         // from the header
  int geometries = 0;     // geometry records decoded
  int frames_read = 0;
  int objects = 0;
  bool ended = false;     // block 19 seen
  std::string failure;    // the first thing that did not fit
};

bool skip_words(GFAunixio* s, int n) {
  int v;
  for (int i = 0; i < n; ++i)
    if (!GFAread_int(s, &v)) return false;
  return true;
}

// Reads `n` raw bytes into a scratch buffer and drops them. GFAread_bytes takes the address of the
// pointer, hence the separate `p`. `n` must not be negative, since it is converted to size_t.
bool skip_run(GFAunixio* s, int n) {
  std::string buf(size_t(n), '\0');
  char* p = buf.data();
  return GFAread_bytes(s, &p, n);
}

// Reads one object and, by recursion, those below it. The alternate object, if its word is
// nonzero, comes before the children, and both kinds add to `w.objects`.
bool object(GFAunixio* s, Walk& w) {
  int type;
  if (!GFAread_int(s, &type) || type != 18 || !skip_words(s, 6)) return false;
  int children;
  // The trailing sum is 25 words between the 128-byte run and the alternate word. One word too
  // many or too few would make the next type check read the wrong word.
  if (!GFAread_int(s, &children) || !skip_run(s, 128) || !skip_words(s, 1 + 6 + 7 + 1 + 3 + 7)) return false;
  int alternate;
  if (!GFAread_int(s, &alternate)) return false;
  ++w.objects;
  if (alternate && !object(s, w)) return false;
  for (int i = 0; i < children; ++i)
    if (!object(s, w)) return false;
  return true;
}

Walk walk(const std::string& path) {
  Walk w;
  GFAFile file;
  // The comma form used for failures here sets the reason first and then returns `w` with the
  // counts gathered so far.
  if (!file.Open(path.c_str(), 0, 1)) return w.failure = "open", w;
  GFAunixio* s = file.stream;
  int head[5];
  for (int& h : head)
    if (!GFAread_int(s, &h)) return w.failure = "header", w;
  if (head[0] != 0x47454F34 || head[1] != 0) return w.failure = "magic", w;
  w.frames = head[2];
  // Leaves only by a return: at block 19, or at the first failure. Each block opens with two
  // words, its type and a second one that only block 17 uses here, as its number of top-level
  // objects.
  for (;;) {
    int type, word;
    if (!GFAread_int(s, &type) || !GFAread_int(s, &word)) return w.failure = "block", w;
    switch (type) {
      case 2: {
        int entries;
        GFAread_int(s, &entries);
        for (int e = 0; e < entries; ++e) {
          skip_words(s, 3);
          GFAobj* obj = GFAunserialize_obj(s, 0, 10);
          if (!obj) return w.failure = "geometry", w;
          ++w.geometries;
          GFAdestroy_obj(obj);
        }
        break;
      }
      case 5:
      case 11: skip_words(s, 62); break;
      case 7: skip_words(s, 33) && skip_run(s, 128) && skip_words(s, 2); break;
      case 9: skip_words(s, 10); break;
      case 13: {
        int t[10], flag;
        for (int& x : t) GFAread_int(s, &x);
        GFAread_int(s, &flag);
        // A zero in t[4] counts as 1: sizes 4, 2, 3 and 0 skip 24 bytes, not none.
        if (flag) skip_run(s, t[1] * t[2] * t[3] * (t[4] ? t[4] : 1));
        GFAread_int(s, &flag);
        if (flag) skip_run(s, 1024);
        break;
      }
      case 17:
        ++w.frames_read;
        for (int i = 0; i < word; ++i)
          if (!object(s, w)) return w.failure = "object", w;
        break;
      case 19: w.ended = true; return w;
      default: break;  // list starts, cameras: no body
    }
    // The skips in the cases above drop their results, so a read that fell short is noticed here,
    // through the stream's error state.
    if (GFAstream_error(s)) return w.failure = "short block " + std::to_string(type), w;
  }
}

struct TempDir {
  TempDir() {
    char tmpl[] = "/tmp/gfa-fixture-XXXXXX";
    // mkdtemp writes the final name into `tmpl`, which is why that is a local array. If it fails,
    // `path` stays empty and the destructor removes nothing.
    if (mkdtemp(tmpl) != nullptr) path = tmpl;
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  std::string path;
};

}  // namespace

TEST(GfaFixture, FlipbookFilesWalkAlikePlainGzipAndWithTrailer) {
  TempDir dir;
  gfafix::FlipbookShape shape;
  shape.frames = 3;
  shape.geometries = 4;
  std::string body = gfafix::flipbook(shape);
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"plain", body},
      {"gzip", gfafix::gzip(body)},
      {"trailer", gfafix::gzip_with_trailer(body, "[TAVO]\r\nname=model\r\n")},
  };
  for (const Case& c : cases) {
    std::string path = dir.path + "/" + c.name;
    ASSERT_TRUE(gfafix::write_file(path, c.bytes));
    Walk w = walk(path);
    EXPECT_EQ(w.failure, "") << c.name;
    EXPECT_TRUE(w.ended) << c.name;
    EXPECT_EQ(w.frames, 3);
    EXPECT_EQ(w.frames_read, 3);
    EXPECT_EQ(w.geometries, 4);
    EXPECT_EQ(w.objects, 3 * 2 + 3);  // two per frame, every second one with a child
  }
}

TEST(GfaFixture, DamagedFlipbooksShowTheirDamage) {
  TempDir dir;
  gfafix::FlipbookShape shape;
  shape.end_block = false;
  std::string path = dir.path + "/cut";
  ASSERT_TRUE(gfafix::write_file(path, gfafix::flipbook(shape)));
  Walk w = walk(path);
  // Without block 19 the loop goes on to read another block's two words, finds the data at its end
  // and reports "block".
  EXPECT_FALSE(w.ended);
  EXPECT_EQ(w.failure, "block");

  std::string body = gfafix::flipbook(gfafix::FlipbookShape{});
  ASSERT_TRUE(gfafix::write_file(path, gfafix::truncate(body, body.size() / 2)));
  // Where the middle of the file falls depends on its contents, so only some failure is asked for,
  // not a particular one.
  EXPECT_NE(walk(path).failure, "");
  ASSERT_TRUE(gfafix::write_file(path, gfafix::set_word(body, 0, 0x12345678)));
  EXPECT_EQ(walk(path).failure, "magic");
}
