// The view script text: normalisation, commands and tags as whole words at the start of a line
// (never a longer word, never a message's text), blocks, words of a command and numbers.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "player/modules/ScriptLists.h"
#include "player/modules/ViewScript.h"
#include "model_files.h"

namespace {

// Copies by the stored length instead of stopping at a zero byte, so a stray zero or a wrong
// length makes a comparison fail. As std::string, both sides compare by content and print
// readably.
std::string str(const String& s) { return std::string(s.c_str(), static_cast<std::size_t>(s.length())); }

TEST(ViewScript, NormalisingDropsCommentsAndEmptyLinesAndTrimsEveryLine) {
  // Only the ends of a line are trimmed: the two blanks inside "NAME  Tour" stay. CR LF becomes a
  // plain line feed, and the last line, which has none in the input, gains one.
  EXPECT_EQ(str(NormaliseKDVText("# title\r\n\r\n  NAME  Tour \t\r\n\tSIZE 1 2\n\n#x\nPAUSE 1")),
            "NAME  Tour\nSIZE 1 2\nPAUSE 1\n");
  // Empty text stays empty; the closing line feed is added to lines, not to the text as a whole.
  EXPECT_EQ(str(NormaliseKDVText("")), "");
}

TEST(ViewScript, CommandsAreFoundByTheirFirstOccurrenceAndSplitIntoWords) {
  struct Case {
    // Printed when a row fails, as many rows share the same key.
    const char* what;
    const char* block;
    const char* key;
    // Expected return value: the number of words after the key, 0 for a key alone on its line, -1
    // when no line begins with the key as a whole word.
    int words;
    const char* first;
  };
  const Case cases[] = {
      {"plain", "SIZE 640 480\n", "SIZE", 2, "640"},
      {"a longer key is another word", "SET_VIEW_Q 1 2 3 4 5 6 7 8 9 10 11\nSET_VIEW 1 2 3 4\n", "SET_VIEW", 4, "1"},
      {"the key first, then the longer one", "SET_VIEW 1 2 3 4\nSET_VIEW_Q 1 2 3 4 5 6 7 8 9 10 11\n", "SET_VIEW", 4, "1"},
      {"the same for ROTATE", "ROTATE_Q 1\nROTATE 0 0 1 0 90 0 1 0 1\n", "ROTATE", 9, "0"},
      {"the longer key alone", "SET_VIEW_Q 1 2 3 4 5 6 7 8 9 10 11\n", "SET_VIEW", -1, ""},
      {"a key inside a message's text", "SHOW_MESSAGE 'Pumping PAUSED for maintenance' 8\nPAUSE 6\n", "PAUSE", 1, "6"},
      {"a key only inside a message's text", "SHOW_MESSAGE 'PAUSE 5' 8\n", "PAUSE", -1, ""},
      {"a key as the beginning of a word", "PAUSED 5\n", "PAUSE", -1, ""},
      {"a key that does not begin its line", "SIZE 1 2 POSITION 3 4\n", "POSITION", -1, ""},
      {"only the first occurrence counts", "SIZE 1 2\nSIZE 3 4 5\n", "SIZE", 2, "1"},
      {"a # word ends the words", "SIZE 640 480 # small\n", "SIZE", 2, "640"},
      {"quotes hold blanks", "SHOW_MESSAGE 'Two words' 5\n", "SHOW_MESSAGE", 2, "Two words"},
      {"double quotes too", "SHOW_MESSAGE \"Two words\" 5\n", "SHOW_MESSAGE", 2, "Two words"},
      {"without quotes three words", "SHOW_MESSAGE Two words 5\n", "SHOW_MESSAGE", 3, "Two"},
      {"tabs separate as blanks do", "POSITION 10\t20\n", "POSITION", 2, "10"},
      {"a tab after the key too", "SET_VIEW\t10\t20\t1\t0\n", "SET_VIEW", 4, "10"},
      {"quotes hold tabs", "SHOW_MESSAGE 'Two\twords' 5\n", "SHOW_MESSAGE", 2, "Two\twords"},
      {"a key at the line end has no words", "PERSPECTIVE\nSIZE 1 2\n", "PERSPECTIVE", 0, ""},
      {"a missing key", "SIZE 1 2\n", "POSITION", -1, ""},
  };
  for (const Case& c : cases) {
    // A new array for each row, so words left by an earlier row cannot make this one pass.
    Sk1DArray<String> words;
    EXPECT_EQ(KDVCommand(c.block, c.key, words), c.words) << c.what;
    // With 0 or -1 there is no first word to index.
    if (c.words > 0) {
      EXPECT_EQ(str(words[0]), c.first) << c.what;
    }
  }
}

TEST(ViewScript, ScenesAreTaggedBlocksAndScene1IsTheBeginningOfScene10) {
  const String text = "INIT\nSIZE 1 2\nINIT_END\nSCENE_1\nA\nSCENE_1_END\nSCENE_2\nSCENE_2_END\n";
  String block;
  // Number 0 asks for the INIT block, and n from 1 up for the one between SCENE_n and SCENE_n_END.
  ASSERT_TRUE(FindKDVBlock(text, 0, block));
  // The block keeps its own line's feed and gets one more at the end, hence two here and a single
  // one for an empty block.
  EXPECT_EQ(str(block), "SIZE 1 2\n\n");
  ASSERT_TRUE(FindKDVBlock(text, 1, block));
  EXPECT_EQ(str(block), "A\n\n");
  ASSERT_TRUE(FindKDVBlock(text, 2, block));
  EXPECT_EQ(str(block), "\n") << "an empty block is one line feed";
  EXPECT_FALSE(FindKDVBlock(text, 3, block));
  EXPECT_FALSE(FindKDVBlock("SCENE_4\nNUMBER_OF_FRAMES 2\n", 4, block)) << "no end tag";

  // Written out of order, each scene is its own: SCENE_1 is not the beginning of SCENE_10, and a
  // tag inside a message is none.
  const String late = "SCENE_10\nTEN\nSCENE_10_END\nSCENE_1\nSHOW_MESSAGE 'SCENE_2_END' 1\nONE\nSCENE_1_END\n";
  ASSERT_TRUE(FindKDVBlock(late, 1, block));
  EXPECT_EQ(str(block), "SHOW_MESSAGE 'SCENE_2_END' 1\nONE\n\n");
  ASSERT_TRUE(FindKDVBlock(late, 10, block));
  EXPECT_EQ(str(block), "TEN\n\n");
  EXPECT_FALSE(FindKDVBlock(late, 2, block));
}

TEST(ViewScript, NumbersAreReadAsNumbersAndWordsAreNone) {
  struct Case {
    const char* text;
    bool number;
    double real;
    // KDVInt's result: the fraction is cut towards zero (-3.75 gives -3), values beyond int stop
    // at INT_MAX or INT_MIN, and text that is no number gives 0.
    int integer;
  };
  // The whole text must be a number apart from blanks and tabs around it, so "0,5" is refused, not
  // read as 0. Too large a value such as 1e400 still counts, as infinity, while the written words
  // for infinity and nan do not.
  const Case cases[] = {
      {"12", true, 12.0, 12},
      {"  7 \t", true, 7.0, 7},
      {"  7abc", false, 0, 0},
      {"0,5", false, 0, 0},
      {"12abc", false, 0, 0},
      {"-3.75", true, -3.75, -3},
      {"2.5e1", true, 25.0, 25},
      {"1e9", true, 1e9, 1000000000},
      {"99999999999", true, 99999999999.0, INT_MAX},
      {"-99999999999", true, -99999999999.0, INT_MIN},
      {"1e400", true, HUGE_VAL, INT_MAX},
      {"abc", false, 0, 0},
      {"red", false, 0, 0},
      {"nan", false, 0, 0},
      {"-inf", false, 0, 0},
      {"Infinity", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const Case& c : cases) {
    double v = -1.0;
    EXPECT_EQ(KDVNumber(c.text, v), c.number) << c.text;
    // What a refused text leaves in v is not pinned down, so callers should go by the return
    // value.
    if (c.number) {
      EXPECT_DOUBLE_EQ(v, c.real) << c.text;
    }
    EXPECT_EQ(KDVInt(c.text), c.integer) << c.text;
  }
  // KDVReal is the lenient reader: it takes the leading 7, where KDVNumber refuses the same text
  // and KDVInt gives 0.
  EXPECT_DOUBLE_EQ(KDVReal("  7abc"), 7.0);
  // A command's value is its words: blanks, tabs and a comment after them are none of it.
  Sk1DArray<String> words;
  EXPECT_EQ(KDVCommand("SCENE_COUNT  3 \t# three\n", "SCENE_COUNT", words), 1);
  EXPECT_EQ(str(words[0]), "3");
}

TEST(ViewScript, NameAndNotesOfAnAddedScript) {
  modelfiles::TempDir dir("kdvinfo");
  struct Case {
    const char* what;
    const char* text;
    const char* name;
    const char* notes;
  };
  // A NAME line without words gives an empty name; the default stands in only when no name is
  // found. A NAME_X line ahead of NAME also leads to the default, whereas KDVCommand passes over
  // SET_VIEW_Q to reach SET_VIEW. Notes end in the same extra line feed as scene blocks.
  const Case cases[] = {
      {"both", "NAME Harbour tour\r\nNOTES\r\nSeen from the sea\r\nNOTES_END\r\n", "Harbour tour", "Seen from the sea\n\n"},
      {"neither", "SCENE_COUNT 1\n", "Added Script", ""},
      {"an empty name", "NAME\nNOTES\nNOTES_END\n", "", "\n"},
      {"a longer key first", "NAME_X 1\nNAME Real\n", "Added Script", ""},
      {"a missing file", nullptr, "Added Script", ""},
  };
  for (const Case& c : cases) {
    // A null text writes no file, so the path names one that does not exist.
    const std::string path = c.text ? dir.file("s.kdv", c.text) : dir.path() + "/none.kdv";
    // Both start with a value no row expects, which shows that each is overwritten even when the
    // file is missing.
    String name = "old", notes = "old";
    ReadKDVScriptInfo(path.c_str(), name, notes);
    EXPECT_EQ(str(name), c.name) << c.what;
    EXPECT_EQ(str(notes), c.notes) << c.what;
  }
}

}  // namespace
