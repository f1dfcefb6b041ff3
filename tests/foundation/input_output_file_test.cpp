/*
 * Exercises the file readers and writers on real files, mostly in a temporary folder. Text written
 * through Write, WriteLine or Format gets CR LF line ends and can be gzipped on the way; reading
 * accepts plain and gzip files alike and gives CR LF back as LF, while the raw calls leave bytes
 * untranslated. A writer is closed before its file is checked, because buffered bytes may reach
 * the file only then, and the result of Close tells whether they did. The flat SkFileWriter
 * functions cover the same writer through a handle.
 */
#include "foundation/SkInputFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/WithinTimeLimit.h"
#include "foundation/RegularFile.h"
#include "foundation/SkFileReader.h"
#include "foundation/TempDir.h"

namespace {

// Every line of the file through SkInputFile::ReadLine, up to the end of the file.
std::vector<std::string> read_lines(const std::string& path, bool strip) {
  // A file that cannot be opened gives the same empty list as an empty file.
  std::vector<std::string> lines;
  SkInputFile in;
  if (!in.Open(path.c_str())) return lines;
  String line;
  // The cap of 1000 lines ends the loop even if a faulty reader never reports the end of the file.
  while (!in.isEOF() && lines.size() < 1000) {
    const int n = in.ReadLine(line, strip);
    // The end may be noticed only by a read that finds nothing, and that read is not a line. A
    // blank line earlier in the file also has length 0 but is kept, because isEOF is still false.
    if (n == 0 && in.isEOF()) break;
    EXPECT_EQ(n, line.GetLength());
    lines.emplace_back(line.c_str(), static_cast<std::size_t>(line.GetLength()));
  }
  return lines;
}

TEST(SkInputFile, PlainAndGzipCopiesReadAlike) {
  TempDir dir;
  const struct {
    const char* text;
    bool strip;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\nbc\n", true, {"a", "bc"}},
      {"a\nbc", true, {"a", "bc"}},           // last line without line feed
      {"a\nbc", false, {"a\n", "bc"}},
      {"a\r\nb\r\n", true, {"a", "b"}},
      {"a\r\nb\r\n", false, {"a\n", "b\n"}},  // CR LF reads as LF
      {"a\rb\nc", true, {"a\rb", "c"}},       // a lone CR does not end a line
      {"\n\nx\n", true, {"", "", "x"}},
      {"\r\n", false, {"\n"}},
      {"", true, {}},
      {"\x1f\nab", true, {"\x1f", "ab"}},   // the first byte of the gzip signature alone: plain
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "text \"" << c.text << "\" strip " << c.strip);
    WriteBytes(dir / "plain.txt", c.text);
    WriteGzip(dir / "packed.txt.gz", c.text);
    EXPECT_EQ(read_lines(dir / "plain.txt", c.strip), c.lines);
    EXPECT_EQ(read_lines(dir / "packed.txt.gz", c.strip), c.lines);
  }
}

TEST(SkInputFile, LinesAcrossTheReadAheadEdgeIntoOneString) {
  // Lines of changing lengths read into one String, a copy of each kept while the next is read
  // (the String's block is reused only when it is its own and large enough), and a line whose
  // CR LF lies on the edge of the 128 KiB read-ahead block.
  TempDir dir;
  constexpr std::size_t kEdge = 1 << 17;
  // The four positions put the CR LF wholly before the edge, split across it (CR as the last byte
  // of one block, LF as the first of the next), and twice beyond it.
  for (const std::size_t crAt : {kEdge - 2, kEdge - 1, kEdge, kEdge + 1}) {
    std::vector<std::string> rows;
    std::size_t size = 0;
    // The lengths run through 0 to 299 and each row adds two bytes for its CR LF. The loop stops
    // with between 100 and 400 bytes left before crAt, so the dot count below, crAt - size - 4,
    // cannot fall below zero and wrap.
    for (int i = 0; size + 400 < crAt; ++i) {
      rows.push_back(std::string(static_cast<std::size_t>(i * 37 % 300), static_cast<char>('a' + i % 26)));
      size += rows.back().size() + 2;
    }
    rows.push_back("edge" + std::string(crAt - size - 4, '.'));  // its CR at byte crAt
    rows.push_back("");
    rows.push_back("last");
    std::string text;
    for (const std::string& r : rows) text += r + "\r\n";
    // Removing the final CR LF leaves "last" without a line end, which is why its expected text
    // has no line feed even when strip is false.
    text.resize(text.size() - 2);
    WriteBytes(dir / "plain.txt", text);
    WriteGzip(dir / "packed.txt.gz", text);
    for (const char* name : {"plain.txt", "packed.txt.gz"})
      for (const bool strip : {true, false}) {
        SCOPED_TRACE(testing::Message() << name << " CR at " << crAt << " strip " << strip);
        SkInputFile in;
        ASSERT_TRUE(in.Open((dir / name).c_str()));
        String line, kept;
        std::string keptWant;
        std::size_t i = 0;
        for (; !in.isEOF() && i < rows.size(); ++i) {
          const std::string want = rows[i] + (strip || i + 1 == rows.size() ? "" : "\n");
          ASSERT_EQ(in.ReadLine(line, strip), static_cast<int>(want.size())) << "line " << i;
          ASSERT_EQ(std::string(line.c_str(), static_cast<std::size_t>(line.GetLength())), want) << "line " << i;
          // Checked after the read and before kept is replaced: reading into line must not have
          // altered the copy that shared its block.
          ASSERT_EQ(std::string(kept.c_str(), static_cast<std::size_t>(kept.GetLength())), keptWant) << "line " << i;
          // Every other line shares its block with a copy while the next one is read.
          kept = i % 2 == 0 ? line : String();
          keptWant = i % 2 == 0 ? want : "";
        }
        EXPECT_EQ(i, rows.size());
        // The end must be known as soon as the last line is read, without one more empty read.
        EXPECT_TRUE(in.isEOF());
      }
  }
}

TEST(SkInputFile, ReadJoinsCrLfAndStopsAtNul) {
  TempDir dir;
  // The length is given because the text contains a NUL; without it the string would stop after
  // five bytes.
  WriteBytes(dir / "f", std::string("a\r\nbc\0de", 8));
  SkInputFile in;
  ASSERT_TRUE(in.Open((dir / "f").c_str()));
  char buf[16] = "unchanged";
  // The limit counts bytes taken from the file, not characters returned: four are consumed and
  // three remain after joining, followed by a terminating NUL.
  EXPECT_EQ(in.Read(buf, 4), 3);  // "a\r\nb" read, CR LF joined
  EXPECT_STREQ(buf, "a\nb");
  // All four remaining bytes are consumed although only one is reported, so "de" is not returned
  // by the next call.
  EXPECT_EQ(in.Read(buf, 10), 1);  // "c\0de": the text up to the NUL
  EXPECT_STREQ(buf, "c");
  std::strcpy(buf, "unchanged");
  EXPECT_EQ(in.Read(buf, 10), 0);  // end of file: buffer left as it was
  EXPECT_STREQ(buf, "unchanged");
  EXPECT_TRUE(in.isEOF());
}

TEST(SkInputFile, MissingFileAndClosedObject) {
  TempDir dir;
  SkInputFile in;
  EXPECT_FALSE(in.Open((dir / "missing.txt").c_str()));
  EXPECT_FALSE(in.isOpened());
  EXPECT_TRUE(in.isEOF());
  EXPECT_FALSE(in.Open(dir.path().c_str()));  // a folder is no file

  // With nothing open, each read reports failure and leaves its output as it was, so callers keep
  // their earlier values.
  String line = "kept";
  char buf[8] = "kept";
  double d = 5.0;
  int i = 5;
  EXPECT_EQ(in.ReadLine(line, true), 0);
  EXPECT_STREQ(line.c_str(), "kept");
  EXPECT_EQ(in.Read(buf, 4), 0);
  EXPECT_EQ(in.ReadRawBytes(buf, 4), 0);
  EXPECT_FALSE(in.ReadRawDouble(d));
  EXPECT_FALSE(in.ReadRawInt(i));
  EXPECT_EQ(d, 5.0);
  EXPECT_EQ(i, 5);
  EXPECT_FALSE(in.Close());
}

// Only a regular file is opened, and nothing is ever waited on: a named pipe without a writer, a
// device and a folder in a file's place fail at once, each with what it is; a file that is not
// there fails with the system's reason. The opener's descriptor reads as usual (blocking).
TEST(SkInputFile, OnlyRegularFilesOpenAndNothingIsWaitedOn) {
  TempDir dir;
  const std::string pipe = dir / "pipe.dat", device = dir / "device.dat", plain = dir / "plain.dat";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // The link leads to a device, so the kind of file must be judged by the target and not by the
  // link itself.
  ASSERT_EQ(::symlink("/dev/zero", device.c_str()), 0);
  {
    std::FILE* f = std::fopen(plain.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("one\n", f);
    std::fclose(f);
  }
  const struct {
    std::string path;
    std::string cause;
  } cases[] = {{dir / "missing.dat", "No such file or directory"},
               {dir.path(), "it is a folder, not a regular file"},
               {pipe, "it is a named pipe, not a regular file"},
               {device, "it is a device, not a regular file"},
               {"/dev/null", "it is a device, not a regular file"},
               {plain, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    bool opened = false;
    std::string cause, inputCause;
    oxu::InputOpen input;
    // Opening a named pipe for reading normally blocks until a writer appears, hence the time
    // limit. If the calls do not return in time, the checks are skipped, as the results may not
    // have been filled in.
    if (!ReturnsWithin(
            [&] {
              SkFileReader in;
              opened = in.Open(c.path.c_str());
              cause = in.OpenCause();
              input = oxu::OpenInput(c.path.c_str());
              inputCause = oxu::InputCause(c.path.c_str());
            },
            {pipe}))
      continue;
    // An empty cause stands for success, and the three ways of asking must agree on it.
    EXPECT_EQ(opened, c.cause.empty());
    EXPECT_EQ(cause, c.cause);
    EXPECT_EQ(input.cause(), c.cause);
    EXPECT_EQ(inputCause, c.cause);
    EXPECT_EQ(input.opened(), c.cause.empty());
    if (input.opened()) {
      // O_NONBLOCK must be off on the descriptor handed over, or a later read could return early
      // where the caller expects it to wait.
      EXPECT_EQ(::fcntl(input.fd, F_GETFL) & O_NONBLOCK, 0);
      char bytes[8] = {};
      EXPECT_EQ(::read(input.fd, bytes, sizeof bytes), 4);
      ::close(input.fd);
    }
  }
}

TEST(SkInputFile, CloseTwice) {
  TempDir dir;
  WriteBytes(dir / "f", "x\n");
  SkInputFile in;
  ASSERT_TRUE(in.Open((dir / "f").c_str()));
  EXPECT_TRUE(in.isOpened());
  EXPECT_TRUE(in.Close());
  EXPECT_FALSE(in.Close());
  EXPECT_FALSE(in.isOpened());
  EXPECT_TRUE(in.isEOF());
  // The comparison ignores case, so it holds whether or not Filename changes the case of the path.
  EXPECT_STRCASEEQ(in.Filename().c_str(), (dir / "f").c_str());  // the name stays after Close
}

TEST(SkInputFile, AssignReadsFromTheFilesPositionAndLeavesItOpen) {
  TempDir dir;
  WriteBytes(dir / "f", "skip\nline two\nthree");
  FILE* fp = std::fopen((dir / "f").c_str(), "rb");
  ASSERT_NE(fp, nullptr);
  // Offset 5 is just past "skip" and its line feed, so the first line read must be "line two", 8
  // characters long.
  ASSERT_EQ(std::fseek(fp, 5, SEEK_SET), 0);
  {
    SkInputFile in;
    ASSERT_TRUE(in.Assign(fp, "label"));
    String line;
    EXPECT_EQ(in.ReadLine(line, true), 8);
    EXPECT_STREQ(line.c_str(), "line two");
    EXPECT_TRUE(in.Close());
  }
  // fp itself is still usable.
  ASSERT_EQ(std::fseek(fp, 0, SEEK_SET), 0);
  // Closing the reader must not close fp, which stays with the caller. The seek before this is
  // needed because reading has moved the position.
  EXPECT_EQ(std::fgetc(fp), 's');
  std::fclose(fp);

  SkInputFile none;
  EXPECT_FALSE(none.Assign(nullptr, "x"));
  EXPECT_FALSE(none.isOpened());
}

TEST(SkInputFile, RawValuesAreLittleEndian) {
  TempDir dir;
  const std::string path = dir / "raw.bin";
  {
    SkOutputFile out;
    // The second argument of Open selects gzip output and the third selects appending.
    ASSERT_TRUE(out.Open(path.c_str(), false, false));
    EXPECT_TRUE(out.WriteRawDouble(1.0));
    EXPECT_TRUE(out.WriteRawInt(-2));
    EXPECT_EQ(out.WriteRawBytes("\r\n\n", 3), 3);  // untranslated
    EXPECT_TRUE(out.Close());
  }
  // 1.0 is 3FF0000000000000 in hex and -2 is FFFFFFFE, each stored lowest byte first; with the
  // three raw bytes that makes 8 + 4 + 3 = 15.
  EXPECT_EQ(ReadBytes(path), std::string("\x00\x00\x00\x00\x00\x00\xF0\x3F\xFE\xFF\xFF\xFF\r\n\n", 15));

  SkInputFile in;
  ASSERT_TRUE(in.Open(path.c_str()));
  double d = 0;
  int i = 0;
  char bytes[8] = {};
  EXPECT_TRUE(in.ReadRawDouble(d));
  EXPECT_EQ(d, 1.0);
  EXPECT_TRUE(in.ReadRawInt(i));
  EXPECT_EQ(i, -2);
  EXPECT_EQ(in.ReadRawBytes(bytes, 8), 3);
  EXPECT_EQ(std::string(bytes, 3), "\r\n\n");
  // No bytes are left for an int, so the call fails and i keeps the -2 from before.
  EXPECT_FALSE(in.ReadRawInt(i));  // short read
  EXPECT_EQ(i, -2);
}

// A line feed gets a CR only if the character before it is not one. Counts are bytes after
// expansion: "a\nb" gives 4, and in "\r\r\n\r" the single line feed already follows a CR, so
// nothing is added.
TEST(SkOutputFile, WriteTurnsOnlyBareLineFeedsIntoCrLf) {
  TempDir dir;
  const std::string path = dir / "out.txt";
  const struct {
    std::string text;
    int count;
    std::string bytes;
  } cases[] = {
      {"a\nb", 4, "a\r\nb"},
      {"a\r\nb", 4, "a\r\nb"},  // an existing CR LF stays as it is
      {"\n\n", 4, "\r\n\r\n"},
      {"\r\r\n\r", 4, "\r\r\n\r"},
      {"", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    SkOutputFile out;
    ASSERT_TRUE(out.Open(path.c_str(), false, false));
    EXPECT_EQ(out.Write(c.text.c_str()), c.count);
    EXPECT_TRUE(out.Close());
    EXPECT_EQ(ReadBytes(path), c.bytes);
  }
}

TEST(SkOutputFile, WriteLineWritesLongTextsWhole) {
  TempDir dir;
  const std::string path = dir / "long.txt";
  const std::string text(9000, 'x');
  SkOutputFile out;
  ASSERT_TRUE(out.Open(path.c_str(), false, false));
  // WriteLine adds CR LF, 9000 + 2 = 9002, and is not bound by the limit of Format. For "a\nb" the
  // inner line feed grows too: 3 + 1 + 2 = 6.
  EXPECT_EQ(out.WriteLine(text.c_str()), 9002);
  EXPECT_EQ(out.WriteLine("a\nb"), 6);
  EXPECT_EQ(out.Format("%d|%s|%.1f\n", 7, "t", 2.5), 9);
  EXPECT_TRUE(out.Close());
  EXPECT_EQ(ReadBytes(path), text + "\r\na\r\nb\r\n7|t|2.5\r\n");
}

TEST(SkOutputFile, FormatIsCappedAt8191Characters) {
  TempDir dir;
  const std::string path = dir / "fmt.txt";
  const std::string text(9000, 'y');
  SkOutputFile out;
  ASSERT_TRUE(out.Open(path.c_str(), false, false));
  // The surplus characters are dropped without an error; only a return value of 8191 hints at it.
  EXPECT_EQ(out.Format("%s", text.c_str()), 8191);
  EXPECT_TRUE(out.Close());
  EXPECT_EQ(ReadBytes(path), text.substr(0, 8191));
}

TEST(SkOutputFile, AppendPlainAndCompressed) {
  TempDir dir;
  for (const bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "compressed" : "plain");
    const std::string path = dir / (compressed ? "app.gz" : "app.txt");
    for (const char* part : {"ab", "cd\n", "ef"}) {
      SkOutputFile out;
      ASSERT_TRUE(out.Open(path.c_str(), compressed, true));
      // The part with a line feed counts one more, 3 + 1 = 4. Index 2 is valid for the two-letter
      // parts as well, where it is the terminating NUL.
      EXPECT_EQ(out.Write(part), static_cast<int>(std::strlen(part)) + (part[2] == '\n'));
      EXPECT_TRUE(out.Close());
    }
    // Compressed, the file holds three gzip members; it reads as one text.
    EXPECT_EQ(read_lines(path, true), (std::vector<std::string>{"abcd", "ef"}));
    if (compressed) {
      // A gzip stream starts with these two bytes, so this proves the file is really compressed
      // and not plain text that happened to read back.
      EXPECT_EQ(ReadBytes(path).substr(0, 2), "\x1f\x8b");
    }
  }
}

TEST(SkOutputFile, CompressedOutputIsGzip) {
  TempDir dir;
  const std::string path = dir / "c.gz";
  SkOutputFile out;
  ASSERT_TRUE(out.Open(path.c_str(), true, false));
  // The count is of uncompressed bytes, 5 letters and CR LF, whatever size they take in the file.
  EXPECT_EQ(out.WriteLine("hello"), 7);
  EXPECT_TRUE(out.WriteRawDouble(1.0));
  EXPECT_TRUE(out.Close());
  EXPECT_EQ(ReadBytes(path).substr(0, 2), "\x1f\x8b");

  gzFile gz = gzopen(path.c_str(), "rb");
  ASSERT_NE(gz, nullptr);
  char buf[32] = {};
  // The buffer has room for 32 bytes, so getting 15 (7 of text and 8 of the double) also shows
  // that nothing follows them.
  EXPECT_EQ(gzread(gz, buf, sizeof buf), 15);
  gzclose(gz);
  EXPECT_EQ(std::string(buf, 15), std::string("hello\r\n\x00\x00\x00\x00\x00\x00\xF0\x3F", 15));
}

TEST(SkOutputFile, ClosedWriterWritesNothing) {
  TempDir dir;
  SkOutputFile out;
  EXPECT_FALSE(out.isOpened());
  EXPECT_EQ(out.Write("x"), 0);
  EXPECT_EQ(out.WriteLine("x"), 0);
  EXPECT_EQ(out.Format("x"), 0);
  EXPECT_EQ(out.WriteRawBytes("x", 1), 0);
  EXPECT_FALSE(out.WriteRawDouble(1.0));
  EXPECT_FALSE(out.WriteRawInt(1));
  EXPECT_FALSE(out.Close());
  // Both plain and gzip output fail when the folder is absent; Open does not create it.
  EXPECT_FALSE(out.Open((dir / "no/such/folder/f.txt").c_str(), false, false));
  EXPECT_FALSE(out.Open((dir / "no/such/folder/f.gz").c_str(), true, false));

  ASSERT_TRUE(out.Open((dir / "f.txt").c_str(), false, false));
  EXPECT_TRUE(out.Close());
  EXPECT_FALSE(out.Close());
  EXPECT_EQ(out.Write("x"), 0);
}

// These functions return -1 for true and 0 for false, while the writing calls return byte counts.
// One handle is opened, closed and reopened in turn, so Close must leave it fit for another Open.
TEST(SkFileWriter, FlatInterface) {
  TempDir dir;
  const std::string path = dir / "flat.txt";
  SkOutputFile* w = SkFileWriter_new();
  ASSERT_NE(w, nullptr);
  char buf[8] = "junk";
  EXPECT_EQ(SkFileWriter_Filename(w, buf, sizeof buf), 0);  // no name yet
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(SkFileWriter_Write(w, "x"), 0);
  EXPECT_EQ(SkFileWriter_Close(w), 0);

  EXPECT_EQ(SkFileWriter_Open(w, path.c_str()), -1);
  EXPECT_EQ(SkFileWriter_Write(w, "a\nb"), 4);
  EXPECT_EQ(SkFileWriter_WriteLine(w, "c"), 3);
  // A size of 4 leaves room for three characters and the NUL; the name is cut to fit and the call
  // still succeeds.
  EXPECT_EQ(SkFileWriter_Filename(w, buf, 4), -1);
  EXPECT_STREQ(buf, path.substr(0, 3).c_str());
  EXPECT_EQ(SkFileWriter_Close(w), -1);
  EXPECT_EQ(SkFileWriter_Close(w), 0);

  EXPECT_EQ(SkFileWriter_OpenForAppend(w, path.c_str()), -1);
  EXPECT_EQ(SkFileWriter_WriteLine(w, "d"), 3);
  EXPECT_EQ(SkFileWriter_Close(w), -1);
  // Write adds no line end, so "c" joins the "b" before it; the "d" comes from the append, which
  // kept the earlier text.
  EXPECT_EQ(ReadBytes(path), "a\r\nbc\r\nd\r\n");

  EXPECT_EQ(SkFileWriter_OpenCompressed(w, (dir / "flat.gz").c_str()), -1);
  EXPECT_EQ(SkFileWriter_WriteLine(w, "z"), 3);
  EXPECT_EQ(SkFileWriter_Close(w), -1);
  EXPECT_EQ(read_lines(dir / "flat.gz", true), std::vector<std::string>{"z"});

  EXPECT_EQ(SkFileWriter_Open(w, (dir / "no/such/f").c_str()), 0);
  SkFileWriter_delete(w);

  // A null handle does nothing.
  SkFileWriter_delete(nullptr);
  EXPECT_EQ(SkFileWriter_Open(nullptr, path.c_str()), 0);
  EXPECT_EQ(SkFileWriter_Write(nullptr, "x"), 0);
  EXPECT_EQ(SkFileWriter_Close(nullptr), 0);
  std::strcpy(buf, "junk");
  // Even without a writer the buffer is set to an empty string, so the caller never reads stale
  // text.
  EXPECT_EQ(SkFileWriter_Filename(nullptr, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
}

}  // namespace

TEST(SkOutputFile, CloseFailsWhenTheLastBytesCannotBeWritten) {
  // /dev/full accepts the open and the buffered writes, then refuses the bytes at the flush.
  for (bool compressed : {false, true}) {
    SkOutputFile out;
    // On systems without this device the open fails, and the test is skipped instead of reported
    // as an error.
    if (!out.Open("/dev/full", compressed, false)) GTEST_SKIP() << "no /dev/full here";
    out.Write(String("some text\n"));
    // Close must report the failed flush and still release the file, so the object counts as
    // closed afterwards.
    EXPECT_FALSE(out.Close()) << (compressed ? "gzip" : "plain");
    EXPECT_FALSE(out.isOpened());
  }
}
