// The model-file trailer: where it is found (and where not), its soundtrack offsets, and the key
// and tagged-block lookups, on model files written by the tests (a gzip flipbook body followed by
// a trailer).
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "model_files.h"
#include "player/modules/ModelTrailer.h"

namespace {

using modelfiles::kStars;
using modelfiles::model;
using modelfiles::TempDir;

// The expected offsets further down are computed from this body's size, so it has to be the same
// bytes that model() puts in front of the trailer.
const std::string& body() { return modelfiles::flipbook_body(); }

struct Read {
  bool found;
  std::string text;
  long long start, end;
};

// The outputs start with values no case expects, so a match proves that ReadTAVOTrailer set them
// itself, also when it finds nothing: "unchanged" has to become the expected text and 7 has to
// become -1 or a real offset. Copying through c_str() ends the text at its first NUL.
Read read(const std::string& path) {
  String text("unchanged");
  std::int64_t start = 7, end = 7;
  const bool found = ReadTAVOTrailer(path.c_str(), text, start, end);
  return {found, text.c_str(), start, end};
}

// A marker is 32 stars, and the opening one is matched from the left: of 33 stars the first 32
// open the trailer and the last one belongs to the text, giving "*ab". The truncated case loses 10
// bytes, the CR LF and 8 stars, so only 24 stars are left to close it. A body is not required: two
// markers with "x" between them are enough.
TEST(ModelTrailer, FoundOnlyBetweenTheTwoMarkers) {
  TempDir dir;
  const std::string text = "KDNAME Demo\nAUTHOR Jo\n";
  struct Case {
    const char* name;
    std::string bytes;
    bool found;
    std::string text;
  } cases[] = {
      {"CR LF after the closing marker", model(text), true, text},
      {"and one more NUL byte", model(text, true), true, text},
      {"three bytes after the marker, the last not NUL", body() + kStars + text + kStars + "\r\nx", false, ""},
      {"the only run of stars is the closing one", body() + text + kStars + "\r\n", false, ""},
      {"33 stars open: the 33rd starts the text", body() + "*" + kStars + "ab" + kStars + "\r\n", true, "*ab"},
      {"an empty text", model(""), true, ""},
      {"the text ends at its first NUL", model(std::string("AUTHOR a\n") + '\0' + "KDNAME b\n"), true, "AUTHOR a\n"},
      {"a truncated trailer", model(text).substr(0, model(text).size() - 10), false, ""},
      {"no body, markers only", kStars + "x" + kStars + "\r\n", true, "x"},
      {"shorter than a marker and its tail", std::string(33, '*'), false, ""},
      {"an empty file", "", false, ""},
      {"a plain flipbook", body(), false, ""},
  };
  for (const Case& c : cases) {
    const Read r = read(dir.file("m.kd", c.bytes));
    EXPECT_EQ(r.found, c.found) << c.name;
    EXPECT_EQ(r.text, c.text) << c.name;
    // None of these texts holds a SOUNDTRACK block, so both offsets are -1 whether or not the
    // trailer is found.
    EXPECT_EQ(r.start, -1) << c.name;
    EXPECT_EQ(r.end, -1) << c.name;
  }
  EXPECT_FALSE(read(dir.path() + "/missing.kd").found);
  EXPECT_FALSE(read(dir.path()).found) << "a folder";
}

TEST(ModelTrailer, SoundtrackOffsetsFrameTheSoundBytes) {
  TempDir dir;
  // The NUL is added on its own because a string built from a literal would stop there. It also
  // parts SOUND from TRACK, so the data comes close to the block's word without containing it. The
  // sound is 23 bytes long.
  const std::string sound = std::string("RIFF\x01\x02SOUND") + '\0' + "TRACK bytes";
  // SOUNDT_TYPE shares its first six letters with SOUNDTRACK and must not be taken for the start
  // of the block.
  const std::string head = "SOUNDT_TYPE wav\nKDNAME n\n";
  const std::string bytes = model(head + "SOUNDTRACK" + sound + "SOUNDTRACK_END\nAUTHOR late\n");
  const Read r = read(dir.file("m.kd", bytes));
  ASSERT_TRUE(r.found);
  // The sound begins after the body, the 32 opening stars, the 25 bytes of head and the 10 letters
  // of SOUNDTRACK, so at body size + 67. The end offset is exclusive: 23 bytes later, at body size
  // + 90, where SOUNDTRACK_END begins.
  const long long expectStart = static_cast<long long>(body().size() + 32 + head.size() + 10);
  EXPECT_EQ(r.start, expectStart);
  EXPECT_EQ(r.end, expectStart + static_cast<long long>(sound.size()));
  EXPECT_EQ(bytes.substr(r.start, r.end - r.start), sound);
  // The NUL inside the sound ends the text: the key after the block is not seen.
  EXPECT_EQ(r.text, head + "SOUNDTRACK" + "RIFF\x01\x02SOUND");

  // An unclosed block still counts as a found trailer with a valid start. Only the end of -1 tells
  // a caller that there is no range to read.
  const Read open = read(dir.file("m.kd", model("SOUNDTRACKabc")));
  EXPECT_TRUE(open.found);
  EXPECT_GT(open.start, 0);
  EXPECT_EQ(open.end, -1) << "a block without its end word";
}

// The leads place the 65536-byte edge at different spots. With 65536 - 40 the 34 stars end before
// it and the edge cuts KDNAME, with 65536 - 16 it falls after 16 stars, and with 65536 - 1 after a
// single one. The last lead puts 20 stars before the second edge, at 131072.
TEST(ModelTrailer, MarkersAndWordsAcrossReadBufferEdges) {
  TempDir dir;
  // Plain bytes without stars or 'S' around 64 KiB, the size of the reader's window.
  for (std::size_t lead : {65536 - 40, 65536 - 16, 65536 - 1, 131072 - 20}) {
    const std::string text = "KDNAME x\nSOUNDTRACKabcSOUNDTRACK_END\n";
    // The two extra stars make a run of 34. Since the first 32 are the marker, the text has to
    // begin with "**", which shows that the match does not slide when the run is split between two
    // windows.
    const std::string bytes = std::string(lead, 'a') + "**" + kStars + text + kStars + "\r\n";
    const Read r = read(dir.file("m.kd", bytes));
    ASSERT_TRUE(r.found) << lead;
    EXPECT_EQ(r.text, "**" + text) << lead;
    EXPECT_EQ(bytes.substr(r.start, r.end - r.start), "abc") << lead;
  }
  // A text longer than one read piece.
  const std::string big(20000, 'k');
  EXPECT_EQ(read(dir.file("m.kd", model(big))).text, big);
}

// The first place where the key's letters occur decides, even in the middle of a line. If a
// character such as '_' follows, as in AUTHOR_NOTE, the lookup fails and leaves the value alone,
// although a proper AUTHOR line comes later. A key that occurs nowhere clears the value. One
// separator, a space or '=', is skipped, and a CR before the line end stays in the value.
TEST(ModelTrailer, KeyValues) {
  struct Case {
    const char* text;
    const char* key;
    bool found;
    const char* value;
  } cases[] = {
      {"KDNAME Demo model\nAUTHOR Jo\n", "AUTHOR", true, "Jo"},
      {"KDNAME Demo model\nAUTHOR Jo\n", "KDNAME", true, "Demo model"},
      {"AUTHOR\nKDNAME x\n", "AUTHOR", true, ""},
      {"AUTHOR=Jo\r\n", "AUTHOR", true, "Jo\r"},
      {"AUTHOR Jo", "AUTHOR", true, "Jo"},
      {"text AUTHOR", "AUTHOR", true, ""},
      {"AUTHOR_NOTE x\nAUTHOR Jo\n", "AUTHOR", false, "kept"},
      {"KDNOTES_END\n", "KDNOTES", false, "kept"},
      {"KDNAME x\n", "AUTHOR", false, ""},
      {"", "AUTHOR", false, ""},
  };
  for (const Case& c : cases) {
    // The preset tells the two kinds of failure apart: "kept" means the value was not touched, ""
    // that it was cleared.
    String value("kept");
    EXPECT_EQ(FindKeyValue(String(c.text), c.key, value), c.found) << c.text;
    EXPECT_STREQ(value.c_str(), c.value) << c.text;
  }
  String value;
  ASSERT_TRUE(FindKeyValue(String(("NAME " + std::string(9000, 'v')).c_str()), "NAME", value));
  // A value is cut at 8192 characters, here from 9000.
  EXPECT_EQ(value.length(), 8192);
}

// With keep the block includes both tags, without it only what follows the start tag's line up to
// the end tag; either way a newline is added. So "abc\n" comes back as "abc\n\n", and a block with
// nothing between its tags as "\n". An end tag that begins with the start tag's letters, like
// KDNOTES_END, does not open a block.
TEST(ModelTrailer, TaggedBlocks) {
  const char* scripts = "KDV_START\nNAME one\nKDV_END\nx\nKDV_START\nNAME two\nKDV_END\n";
  struct Case {
    const char* text;
    const char* start;
    const char* end;
    int n;
    bool keep;
    bool found;
    const char* block;
  } cases[] = {
      {scripts, "KDV_START", "KDV_END", 0, true, true, "KDV_START\nNAME one\nKDV_END\n"},
      {scripts, "KDV_START", "KDV_END", 1, true, true, "KDV_START\nNAME two\nKDV_END\n"},
      {scripts, "KDV_START", "KDV_END", 1, false, true, "NAME two\n\n"},
      {scripts, "KDV_START", "KDV_END", 2, true, false, ""},
      {scripts, "KDV_START", "KDV_END", -1, true, false, ""},
      {"NOTES\nabc\nNOTES_END", "NOTES", "NOTES_END", 0, false, true, "abc\n\n"},
      {"NOTES\nNOTES_END", "NOTES", "NOTES_END", 0, false, true, "\n"},
      {"KDNOTES_END\nKDNOTES\nn\nKDNOTES_END\n", "KDNOTES", "KDNOTES_END", 0, false, true, "n\n\n"},
      // A plain substring search: NOTES also matches the end of KDNOTES.
      {"KDNOTES\nk\nKDNOTES_END\n", "NOTES", "NOTES_END", 0, false, true, "k\nKD\n"},
      {"KDNOTES\nnever ends\n", "KDNOTES", "KDNOTES_END", 0, false, false, ""},
      {"", "KDV_START", "KDV_END", 0, true, false, ""},
      // An end tag found where the start tag stands: every pass finds that block again.
      {"A x A", "A", "A", INT_MAX, true, true, "A\n"},
  };
  for (const Case& c : cases) {
    String block("old");
    EXPECT_EQ(FindTaggedBlock(String(c.text), c.start, c.end, block, c.n, c.keep), c.found) << c.text << " n=" << c.n;
    EXPECT_STREQ(block.c_str(), c.block) << c.text << " n=" << c.n;
  }
  // One after another, the blocks FindTaggedBlock gives for n = 0, 1, ...
  String text(scripts), block;
  TaggedBlocks blocks(text, "KDV_START", "KDV_END");
  // The loop has no bound of its own. Both ways of walking the text must agree on every step, and
  // the assertion stops the test at the first difference; with these scripts n = 0 and 1 give
  // blocks and n = 2 ends it.
  for (int n = 0;; ++n) {
    String expected;
    const bool more = FindTaggedBlock(text, "KDV_START", "KDV_END", expected, n, true);
    ASSERT_EQ(blocks.next(block, true), more) << n;
    if (!more) break;
    EXPECT_STREQ(block.c_str(), expected.c_str());
  }
}

}  // namespace
