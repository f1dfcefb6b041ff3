// The view script text: normalisation, key lookups with their surprises (longer keys, keys inside
// other words, SCENE_1 inside SCENE_10), blocks, words of a command and numbers.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "player/modules/ScriptLists.h"
#include "player/modules/ViewScript.h"
#include "model_files.h"

namespace {

std::string str(const String& s) { return std::string(s.c_str(), static_cast<std::size_t>(s.length())); }

TEST(ViewScript, NormalisingDropsCommentsAndEmptyLinesAndTrimsEveryLine) {
  EXPECT_EQ(str(NormaliseKDVText("# title\r\n\r\n  NAME  Tour \t\r\n\tSIZE 1 2\n\n#x\nPAUSE 1")),
            "NAME  Tour\nSIZE 1 2\nPAUSE 1\n");
  EXPECT_EQ(str(NormaliseKDVText("")), "");
}

TEST(ViewScript, CommandsAreFoundByTheirFirstOccurrenceAndSplitIntoWords) {
  struct Case {
    const char* what;
    const char* block;
    const char* key;
    int words;
    const char* first;
  };
  const Case cases[] = {
      {"plain", "SIZE 640 480\n", "SIZE", 2, "640"},
      {"a longer key first hides the key", "SET_VIEW_Q 1 2 3 4 5 6 7 8 9 10 11\nSET_VIEW 1 2 3 4\n", "SET_VIEW", -1, ""},
      {"the key first, then the longer one", "SET_VIEW 1 2 3 4\nSET_VIEW_Q 1 2 3 4 5 6 7 8 9 10 11\n", "SET_VIEW", 4, "1"},
      {"the same for ROTATE", "ROTATE_Q 1\nROTATE 0 0 1 0 90 0 1 0 1\n", "ROTATE", -1, ""},
      {"a key inside another word", "SHOW_MESSAGE PAUSED 5\nPAUSE 2\n", "PAUSE", 1, "5"},
      {"only the first occurrence counts", "SIZE 1 2\nSIZE 3 4 5\n", "SIZE", 2, "1"},
      {"a # word ends the words", "SIZE 640 480 # small\n", "SIZE", 2, "640"},
      {"quotes hold blanks", "SHOW_MESSAGE 'Two words' 5\n", "SHOW_MESSAGE", 2, "Two words"},
      {"double quotes too", "SHOW_MESSAGE \"Two words\" 5\n", "SHOW_MESSAGE", 2, "Two words"},
      {"without quotes three words", "SHOW_MESSAGE Two words 5\n", "SHOW_MESSAGE", 3, "Two"},
      {"a tab is no separator", "POSITION 10\t20\n", "POSITION", 1, "10\t20"},
      {"a key at the line end has no words", "PERSPECTIVE\nSIZE 1 2\n", "PERSPECTIVE", 0, ""},
      {"a missing key", "SIZE 1 2\n", "POSITION", -1, ""},
  };
  for (const Case& c : cases) {
    Sk1DArray<String> words;
    EXPECT_EQ(KDVCommand(c.block, c.key, words), c.words) << c.what;
    if (c.words > 0) {
      EXPECT_EQ(str(words[0]), c.first) << c.what;
    }
  }
}

TEST(ViewScript, ScenesAreTaggedBlocksAndScene1IsTheBeginningOfScene10) {
  const String text = "INIT\nSIZE 1 2\nINIT_END\nSCENE_1\nA\nSCENE_1_END\nSCENE_2\nSCENE_2_END\n";
  String block;
  ASSERT_TRUE(FindKDVBlock(text, 0, block));
  EXPECT_EQ(str(block), "SIZE 1 2\n\n");
  ASSERT_TRUE(FindKDVBlock(text, 1, block));
  EXPECT_EQ(str(block), "A\n\n");
  ASSERT_TRUE(FindKDVBlock(text, 2, block));
  EXPECT_EQ(str(block), "\n") << "an empty block is one line feed";
  EXPECT_FALSE(FindKDVBlock(text, 3, block));
  EXPECT_FALSE(FindKDVBlock("SCENE_4\nNUMBER_OF_FRAMES 2\n", 4, block)) << "no end tag";

  // Written out of order, scene 1's lookup starts at SCENE_10's tag.
  const String late = "SCENE_10\nTEN\nSCENE_10_END\nSCENE_1\nONE\nSCENE_1_END\n";
  ASSERT_TRUE(FindKDVBlock(late, 1, block));
  EXPECT_NE(str(block).find("TEN"), std::string::npos);
  ASSERT_TRUE(FindKDVBlock(late, 10, block));
  EXPECT_EQ(str(block), "TEN\n\n");
}

TEST(ViewScript, NumbersReadLikeTheCLibraryAndStayInRange) {
  struct Case {
    const char* text;
    int integer;
    double real;
  };
  const Case cases[] = {
      {"12", 12, 12.0},     {"  7abc", 7, 7.0},     {"abc", 0, 0.0},         {"-3.75", -3, -3.75},
      {"2.5e1", 2, 25.0},   {"", 0, 0.0},           {"99999999999", INT_MAX, 99999999999.0},
      {"-99999999999", INT_MIN, -99999999999.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KDVInt(c.text), c.integer) << c.text;
    EXPECT_DOUBLE_EQ(KDVReal(c.text), c.real) << c.text;
  }
  String value;
  EXPECT_TRUE(KDVTrimmedValue("SCENE_COUNT  3 \r\t\n", "SCENE_COUNT", value));
  EXPECT_EQ(str(value), "3");
}

TEST(ViewScript, NameAndNotesOfAnAddedScript) {
  modelfiles::TempDir dir("kdvinfo");
  struct Case {
    const char* what;
    const char* text;
    const char* name;
    const char* notes;
  };
  const Case cases[] = {
      {"both", "NAME Harbour tour\r\nNOTES\r\nSeen from the sea\r\nNOTES_END\r\n", "Harbour tour", "Seen from the sea\n\n"},
      {"neither", "SCENE_COUNT 1\n", "Added Script", ""},
      {"an empty name", "NAME\nNOTES\nNOTES_END\n", "", "\n"},
      {"a longer key first", "NAME_X 1\nNAME Real\n", "Added Script", ""},
      {"a missing file", nullptr, "Added Script", ""},
  };
  for (const Case& c : cases) {
    const std::string path = c.text ? dir.file("s.kdv", c.text) : dir.path() + "/none.kdv";
    String name = "old", notes = "old";
    ReadKDVScriptInfo(path.c_str(), name, notes);
    EXPECT_EQ(str(name), c.name) << c.what;
    EXPECT_EQ(str(notes), c.notes) << c.what;
  }
}

}  // namespace
