/*
 * Exercises the buffered stream over a descriptor, and the file object that opens such a stream by
 * name, against in-memory files and a temporary directory. Stream cases create a stream, usually
 * set its protocol, move data and destroy it, then check the bytes, the descriptor's offset or the
 * error state. The protocol selects the encoding: 10 is expected to give big-endian words with
 * padding to four bytes, 7 little-endian words without padding. File cases go through Open and
 * compare the result with files made directly by stdio or zlib.
 */
#include "flipbook/gfa_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "gfa_test_util.h"

using gfatest::ErrCapture;
using gfatest::hex;
using gfatest::MemFile;

namespace {

// Writes through a fresh stream at `protocol` and answers the bytes that reached the file.
template <typename Fn>
std::string written(int protocol, Fn&& fn) {
  MemFile f;
  GFAunixio* s = GFAunixio_create(f.fd());
  GFAset_protocol(s, protocol);
  fn(s);
  // Must come before contents(): nothing here flushes explicitly, so destroying the stream is what
  // pushes the buffered bytes to the file.
  GFAunixio_destroy(s);
  return f.contents();
}

struct TempDir {
  TempDir() {
    char tmpl[] = "/tmp/gfa-stream-XXXXXX";
    if (mkdtemp(tmpl) != nullptr) path = tmpl;
  }
  ~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor. An empty
    // path means mkdtemp failed and there is nothing to remove.
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  std::string file(const char* name) const { return path + "/" + name; }
  std::string path;
};

std::string read_file(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

}  // namespace

TEST(GfaStream, EncodingByProtocol) {
  // At 10 the total is 28 bytes: 4 + 4 + 8 for the padded "abcde" + 4 for the length 3 + 4 for the
  // padded "xyz" + 4 for the zero length. At 7 it is 24: 4 + 4 + 5 + 4 + 3 + 4.
  struct Case {
    int protocol;
    const char* expected;
  } cases[] = {
      {10, "01 02 03 04 3f 80 00 00 61 62 63 64 65 00 00 00 00 00 00 03 78 79 7a 00 00 00 00 00"},
      {7, "04 03 02 01 00 00 80 3f 61 62 63 64 65 03 00 00 00 78 79 7a 00 00 00 00"},
  };
  for (const Case& c : cases) {
    std::string bytes = written(c.protocol, [](GFAunixio* s) {
      EXPECT_TRUE(GFAwrite_int(s, 0x01020304));
      EXPECT_TRUE(GFAwrite_float(s, 1.0f));
      EXPECT_TRUE(GFAwrite_bytes(s, "abcde", 5));  // 8 bytes at 10, 5 below 8
      EXPECT_TRUE(GFAstring_write(s, "xyz"));
      EXPECT_TRUE(GFAstring_write(s, nullptr));  // the null string is the empty one
    });
    EXPECT_EQ(hex(bytes), c.expected) << "protocol " << c.protocol;
  }
}

TEST(GfaStream, NullStringReadsBackEmpty) {
  MemFile f(std::string(4, '\0'));
  GFAunixio* s = GFAunixio_create(f.fd());
  GFAset_protocol(s, 10);
  // A zero length word still yields an allocated string, which the caller frees.
  char* text = nullptr;
  EXPECT_TRUE(GFAstring_read(s, &text));
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "");
  std::free(text);
  GFAunixio_destroy(s);
}

TEST(GfaStream, ArraysRoundTripAcrossRefills) {
  for (int protocol : {7, 10}) {
    MemFile f;
    std::vector<int> ints(5000);
    std::vector<float> floats(3001);
    // The multiplier spreads the values over all four bytes of the int, so a wrong swap or a
    // shifted word shows up in the comparison.
    for (size_t i = 0; i < ints.size(); ++i) ints[i] = int(i * 2654435761u);
    for (size_t i = 0; i < floats.size(); ++i) floats[i] = float(i) * 0.25f - 7.0f;
    GFAunixio* w = GFAunixio_create(f.fd());
    GFAset_protocol(w, protocol);
    ASSERT_TRUE(GFAwrite_bytes(w, "x", 1));  // puts every later word off the buffer's alignment
    ASSERT_TRUE(GFAwrite_int_array(w, ints.data(), int(ints.size())));
    ASSERT_TRUE(GFAwrite_float_array(w, floats.data(), int(floats.size())));
    ASSERT_TRUE(GFAwrite_int(w, -5));
    GFAunixio_destroy(w);
    // Writer and reader share one descriptor, and writing has left its offset at the end.
    f.rewind();

    GFAunixio* r = GFAunixio_create(f.fd());
    GFAset_protocol(r, protocol);
    // At protocol 10 the single byte was padded to a word, so this read must consume the padding
    // too, or the arrays would start three bytes early.
    char one[4];
    char* p = one;
    ASSERT_TRUE(GFAread_bytes(r, &p, 1));
    // Null destinations make the array reads allocate; the caller releases the result with free.
    int* gi = nullptr;
    float* gf = nullptr;
    ASSERT_TRUE(GFAread_int_array(r, &gi, int(ints.size())));
    ASSERT_TRUE(GFAread_float_array(r, &gf, int(floats.size())));
    int last = 0;
    ASSERT_TRUE(GFAread_int(r, &last));
    EXPECT_EQ(last, -5);
    EXPECT_EQ(std::memcmp(gi, ints.data(), ints.size() * 4), 0);
    EXPECT_EQ(std::memcmp(gf, floats.data(), floats.size() * 4), 0);
    std::free(gi);
    std::free(gf);
    EXPECT_FALSE(GFAread_int(r, &last));  // end of data
    // The failed read overwrites the -5 from before with 0.
    EXPECT_EQ(last, 0);
    GFAunixio_destroy(r);
  }
}

TEST(GfaStream, WordStraddlingTheBufferEndIsAssembled) {
  // The filler leaves room for two bytes in the first bufferful, so 11 22 arrives with one fill
  // and 33 44 with the next. Read as little-endian at protocol 7, they join to 0x44332211.
  std::string bytes(GFA_BUFSIZE - 2, 'p');
  bytes += std::string("\x11\x22\x33\x44", 4);
  MemFile f(bytes);
  GFAunixio* s = GFAunixio_create(f.fd());
  GFAset_protocol(s, 7);
  std::string skip(GFA_BUFSIZE - 2, '\0');
  char* p = skip.data();
  ASSERT_TRUE(GFAread_bytes(s, &p, int(skip.size())));
  int v = 0;
  ASSERT_TRUE(GFAread_int(s, &v));
  EXPECT_EQ(v, 0x44332211);
  GFAunixio_destroy(s);
}

TEST(GfaStream, DestroyPutsThePlainDescriptorWhereReadingStopped) {
  MemFile f(std::string(100, 'a'));
  GFAunixio* s = GFAunixio_create(f.fd());
  GFAset_protocol(s, 7);
  std::string buf(10, '\0');
  char* p = buf.data();
  ASSERT_TRUE(GFAread_bytes(s, &p, 10));
  EXPECT_EQ(f.offset(), 100);  // read ahead
  // Of the 100 bytes fetched, 90 were never handed out; destroying the stream moves the offset
  // back by those, to 10.
  GFAunixio_destroy(s);
  EXPECT_EQ(f.offset(), 10);
}

TEST(GfaStream, FlushDropsReadAheadAndReportsWrites) {
  MemFile f;
  GFAunixio* s = GFAunixio_create(f.fd());
  GFAset_protocol(s, 10);
  GFAwrite_int(s, 1);
  GFAwrite_int(s, 2);
  // Flush returns the number of bytes it wrote: two words make 8, and the second call finds
  // nothing pending.
  EXPECT_EQ(GFAunixio_flush(s), 8);
  EXPECT_EQ(GFAunixio_flush(s), 0);
  GFAunixio_destroy(s);
  EXPECT_EQ(f.contents().size(), 8u);

  // Writing to a read-only descriptor fails, but the word is only buffered at first, so the error
  // surfaces in the flush.
  int ro = ::open("/dev/null", O_RDONLY);
  GFAunixio* bad = GFAunixio_create(ro);
  GFAwrite_int(bad, 1);
  testing::internal::CaptureStderr();
  EXPECT_LT(GFAunixio_flush(bad), 0);
  // The report is tagged with the destroy function although flush was called.
  EXPECT_NE(testing::internal::GetCapturedStderr().find("GFAunixio_destroy - write()"), std::string::npos);
  EXPECT_TRUE(GFAstream_error(bad));
  GFAunixio_destroy(bad);
  ::close(ro);
}

TEST(GfaStream, ShortReadsSetAStickyError) {
  // The explicit length is needed because the literal contains zero bytes. It holds one whole
  // word, 7, and two bytes of a second.
  MemFile f(std::string("\0\0\0\7\0\0", 6));
  GFAunixio* s = GFAunixio_create(f.fd());
  GFAset_protocol(s, 10);
  int v = 0;
  ASSERT_TRUE(GFAread_int(s, &v));
  EXPECT_EQ(v, 7);
  float* arr = nullptr;
  EXPECT_FALSE(GFAread_float_array(s, &arr, 2));
  EXPECT_EQ(arr, nullptr);  // nothing half-read is handed out
  EXPECT_TRUE(GFAstream_error(s));
  GFAclear_error(s);
  EXPECT_FALSE(GFAread_int(s, &v));  // only 2 bytes were left and they are gone
  GFAunixio_destroy(s);
}

TEST(GfaStream, HugeCountsAreRefusedWithoutHugeAllocations) {
  // Each case is a count word followed by a few bytes: arrays and strings announce far more
  // than follows and must fail after allocating little.
  MemFile f(std::string(64, 'z'));
  GFAunixio* s = GFAunixio_create(f.fd());
  GFAset_protocol(s, 10);
  float* arr = nullptr;
  // INT_MAX floats would take about 8 GiB, while the file holds 64 bytes.
  EXPECT_FALSE(GFAread_float_array(s, &arr, INT_MAX));
  EXPECT_EQ(arr, nullptr);
  // Without this the sticky error alone could make the next read fail, whatever its count.
  GFAclear_error(s);
  int* ints = nullptr;
  EXPECT_FALSE(GFAread_int_array(s, &ints, -1));
  GFAunixio_destroy(s);

  // Over the limit, the XDR string costs only its length word and the stream goes on; a string
  // that does not arrive fails the stream.
  struct Case {
    int protocol;
    std::string bytes;
    // Whether the stream is free of errors after the refused string, so that the next word, "abcd"
    // or 0x61626364, can still be read.
    bool usable;
  } cases[] = {
      {10, std::string("\x00\x98\x96\x80", 4) + "abcd", true},   // 10000000 > the limit
      {10, std::string("\xff\xff\xff\xff", 4) + "abcd", true},   // 0xFFFFFFFF
      {10, std::string("\x00\x90\x00\x00", 4) + "abcd", false},  // 9437184: within it, but absent
      {7, std::string("\xff\xff\xff\xff", 4) + "abcd", false},   // negative raw length
      {7, std::string("\xff\xff\xff\x7f", 4) + "abcd", false},   // INT_MAX raw length
  };
  for (const Case& c : cases) {
    MemFile g(c.bytes);
    GFAunixio* t = GFAunixio_create(g.fd());
    GFAset_protocol(t, c.protocol);
    char* text = nullptr;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(GFAstring_read(t, &text));
    std::string err = testing::internal::GetCapturedStderr();
    if (c.protocol >= 8) {
      EXPECT_EQ(err, "GFAstring_read: received NULL string\n");
    }
    // Even a failed read hands out an allocated empty string, so the caller has to free it in both
    // outcomes.
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "");
    std::free(text);
    EXPECT_EQ(GFAstream_error(t) == 0, c.usable);
    int next = 0;
    EXPECT_EQ(GFAread_int(t, &next) != 0, c.usable);
    if (c.usable) {
      EXPECT_EQ(next, 0x61626364);
    }
    GFAunixio_destroy(t);
  }
}

TEST(GfaFile, OpenFailureIsReportedUnderTheFileTag) {
  ErrCapture cap;
  GFAFile named;
  EXPECT_EQ(named.Open("/nonexistent/dir/file.gfa", 0, 1), 0);
  GFAFile unnamed;
  // A null name is accepted and appears as "(null)" in the report.
  EXPECT_EQ(unnamed.Open(nullptr, 0, 1), 0);
  ASSERT_EQ(cap.messages().size(), 2u);
  EXPECT_EQ(cap.messages()[0], "Failed to open disk file \"/nonexistent/dir/file.gfa\"");
  EXPECT_EQ(cap.messages()[1], "Failed to open disk file \"(null)\"");
  EXPECT_EQ(named.fd, -1);
  EXPECT_EQ(named.stream, nullptr);
}

TEST(GfaFile, PlainAndGzipFilesReadAlike) {
  TempDir dir;
  std::string payload;
  for (int i = 0; i < 20000; ++i) payload += char('a' + i % 23);
  {
    FILE* f = std::fopen(dir.file("plain").c_str(), "wb");
    std::fwrite(payload.data(), 1, payload.size(), f);
    std::fclose(f);
    gzFile g = gzopen(dir.file("packed").c_str(), "wb9");
    gzwrite(g, payload.data(), unsigned(payload.size()));
    gzclose(g);
  }
  // Both files are opened with the same arguments, so Open has to tell gzip from plain data by
  // itself.
  for (const char* name : {"plain", "packed"}) {
    GFAFile file;
    ASSERT_EQ(file.Open(dir.file(name).c_str(), 0, 1), 1);
    EXPECT_EQ(GFAget_protocol(file.stream), 10);
    EXPECT_STREQ(file.name, dir.file(name).c_str());
    std::string got(payload.size(), '\0');
    EXPECT_EQ(GFAunixio_read(file.stream, got.data(), int(got.size())), int(payload.size()));
    EXPECT_EQ(got, payload) << name;
    char extra;
    EXPECT_EQ(GFAunixio_read(file.stream, &extra, 1), 0);
  }
}

TEST(GfaFile, CompressionLevelComesFromTheEnvironment) {
  TempDir dir;
  std::string payload;
  for (int i = 0; i < 50000; ++i) payload += char('a' + (i * 7 + i / 13) % 19);
  // Compresses the payload with zlib directly; the mode string doubles as the file name.
  auto reference = [&](const char* mode) {
    std::string path = dir.file(mode);
    gzFile g = gzopen(path.c_str(), mode);
    gzwrite(g, payload.data(), unsigned(payload.size()));
    gzclose(g);
    return read_file(path);
  };
  // Unset, "0" and "x" fall back to level 6, while "9abc" counts as 9 because of its leading
  // digit.
  struct Case {
    const char* value;
    const char* mode;
  } cases[] = {{nullptr, "wb6"}, {"0", "wb6"}, {"x", "wb6"}, {"9abc", "wb9"}, {"1", "wb1"}};
  // If both levels gave the same bytes, the comparisons below could not tell them apart.
  ASSERT_NE(reference("wb9"), reference("wb6"));
  for (const Case& c : cases) {
    if (c.value)
      setenv("XP_GFA_COMPRESSION_LEVEL", c.value, 1);
    else
      unsetenv("XP_GFA_COMPRESSION_LEVEL");
    std::string path = dir.file("out");
    {
      // The inner scope ends the file object before the output is read back, so that the gzip data
      // is complete.
      GFAFile file;
      ASSERT_EQ(file.Open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 1), 1);
      GFAunixio_write(file.stream, payload.data(), int(payload.size()));
    }
    // Whole files can be compared because gzopen stores neither a name nor a time in the header.
    EXPECT_EQ(read_file(path), reference(c.mode)) << (c.value ? c.value : "(unset)");
  }
  unsetenv("XP_GFA_COMPRESSION_LEVEL");
}

TEST(GfaFile, DebugSwitchAnnouncesOpenedFiles) {
  TempDir dir;
  std::string path = dir.file("f");
  std::fclose(std::fopen(path.c_str(), "wb"));
  setenv("DEZ_GFA_DEBUG", "", 1);
  ErrCapture cap;
  {
    GFAFile file;
    EXPECT_EQ(file.Open(path.c_str(), 0, 0), 1);
  }
  // Cleared before the assertions, since a failing ASSERT returns at once and would leave it set
  // for later tests.
  unsetenv("DEZ_GFA_DEBUG");
  ASSERT_EQ(cap.messages().size(), 1u);
  EXPECT_EQ(cap.messages()[0], "Opened GFA file \"" + path + "\"");
}

TEST(GfaStream, RefusedGzipModeLeaksNoDescriptor) {
  auto open_fds = [] {
    int n = 0;
    // F_GETFD fails on a number that is not open, so this counts the open descriptors below 1024.
    for (int fd = 0; fd < 1024; ++fd) n += ::fcntl(fd, F_GETFD) != -1;
    return n;
  };
  MemFile f;
  int before = open_fds();
  // zlib refuses a mode without r, w or a. The equal count also shows that the caller's descriptor
  // was not closed.
  EXPECT_EQ(GFAunixio_create_gz(f.fd(), "q"), nullptr);
  EXPECT_EQ(open_fds(), before);
}
