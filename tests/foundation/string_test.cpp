/*
 * Checks the String class: building, slicing, searching, editing in place, formatting, comparing
 * and copying. Out-of-range arguments are expected to be clamped, ignored or answered with -1, and
 * a null pointer counts as an empty text. Several tests pass a string to its own methods, where
 * the source and the target share one text.
 */
#include "foundation/String.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(String, ConstructionAndEmptyTexts) {
  EXPECT_STREQ(String().c_str(), "");
  EXPECT_STREQ(String(static_cast<const char*>(nullptr)).c_str(), "");

  EXPECT_STREQ(String('x').c_str(), "x");
  String s = "abc";
  EXPECT_EQ(s.GetLength(), 3);
  EXPECT_EQ(s.length(), 3);
  EXPECT_EQ(s.size(), 3);
  // The index equal to the length is readable and gives the terminator.
  EXPECT_EQ(s[3], '\0');
  s = static_cast<const char*>(nullptr);
  EXPECT_STREQ(s.c_str(), "");
}

// A negative start for Mid becomes 0 while the count stays, so Mid(-1, 2) is "ab" and not "a".
// SpanExcluding takes a set of characters: with "dc" it stops at the c, whichever is listed first.
TEST(String, PartsClampTheirArguments) {
  const String s = "abcdef";
  const struct {
    String got;
    const char* want;
  } cases[] = {
      {s.Mid(2, 100), "cdef"}, {s.Mid(10, 2), ""},   {s.Mid(-1, 2), "ab"},  {s.Mid(1, 0), ""},
      {s.Mid(6, 1), ""},       {s.Left(-1), ""},     {s.Left(2), "ab"},     {s.Left(100), "abcdef"},
      {String("abc").Right(100), "abc"},             {s.Right(2), "ef"},    {s.Right(-3), ""},
      {s.SpanExcluding("dc"), "ab"},                 {s.SpanExcluding("xyz"), "abcdef"},
  };
  for (const auto& c : cases) EXPECT_STREQ(c.got.c_str(), c.want);
}

// The search includes the start index, and an empty text is found right there. A start at the
// length finds no character, and one below 0 or beyond the length gives -1.
TEST(String, FindAndReverseFind) {
  const String s = "abcabc";
  EXPECT_EQ(s.Find("c", 0), 2);
  EXPECT_EQ(s.Find("c", 3), 5);
  EXPECT_EQ(s.Find(String("bc"), 2), 4);
  EXPECT_EQ(String("abc").Find("", 2), 2);
  EXPECT_EQ(String("abc").Find("c", 3), -1);
  EXPECT_EQ(String("abc").Find("c", 4), -1);
  EXPECT_EQ(String("abc").Find("a", -1), -1);
  EXPECT_EQ(s.ReverseFind('a'), 3);
  EXPECT_EQ(s.ReverseFind('z'), -1);
}

TEST(String, ChangesInPlace) {
  String s = "  xx ab  xx ";
  // The argument is a set of characters, so any mix of blanks and x goes from both ends.
  s.Trim(" x");
  EXPECT_STREQ(s.c_str(), "ab");
  s = "\t\n";
  s.TrimRight("\t\n");
  EXPECT_STREQ(s.c_str(), "");
  s = "MiXed 123";
  s.MakeLower();
  EXPECT_STREQ(s.c_str(), "mixed 123");
  s.MakeUpper();
  EXPECT_STREQ(s.c_str(), "MIXED 123");
  s = "abcdef";
  s.erase(1, 2);
  EXPECT_STREQ(s.c_str(), "adef");
  s = "abcdef";
  s.erase(4, 10);
  EXPECT_STREQ(s.c_str(), "abcd");
  s = "abc";
  s.SetAt(1, 'X');
  EXPECT_STREQ(s.c_str(), "aXc");
  s.SetAt(3, 'Y');  // outside: ignored
  EXPECT_STREQ(s.c_str(), "aXc");
}

// Inserted or newly joined text is not searched again. That is why "aaa" ends at six letters, and
// why removing "ab" from "aabb" leaves the "ab" formed by the outer letters.
TEST(String, ReplaceSearchesOnAfterTheInsertedText) {
  const struct {
    const char *text, *from, *to, *want;
  } cases[] = {
      {"aaa", "a", "aa", "aaaaaa"},
      {"aabb", "ab", "", "ab"},
      {"a\nb\r\nc", "\n", "\r\n", "a\r\nb\r\r\nc"},
      {"abc", "x", "y", "abc"},
      {"abc", "", "y", "abc"},  // an empty search text replaces nothing
      {"abc", "abc", "", ""},
  };
  for (const auto& c : cases) {
    String s = c.text;
    String& r = s.Replace(c.from, c.to);
    EXPECT_EQ(&r, &s);
    EXPECT_STREQ(s.c_str(), c.want) << c.text << " / " << c.from;
  }
}

TEST(String, FormatCutsAt8191Characters) {
  String s;
  s.Format("%d-%s", 42, "x");
  EXPECT_STREQ(s.c_str(), "42-x");
  const std::string big(10000, 'q');
  s.format("%s", big.c_str());
  EXPECT_EQ(s.GetLength(), 8191);
  // The text is already 8191 characters long, so the "!" is cut off. Its old contents must stay
  // readable until the new text is complete.
  s.Format("%s!", s.c_str());  // formatting from its own text
  EXPECT_EQ(s.GetLength(), 8191);
}

TEST(String, ComparisonAndConcatenation) {
  EXPECT_FALSE(String("ABC") == String("abc"));
  EXPECT_TRUE(String("abc") == "abc");
  EXPECT_TRUE("abc" == String("abc"));
  EXPECT_TRUE(String("abc") != "abd");
  EXPECT_FALSE(String("ab") == String("abc"));
  EXPECT_STREQ((String("a") + String("b")).c_str(), "ab");
  // A literal or a char on the left has no members, so these forms need operators outside the
  // class.
  EXPECT_STREQ(("x" + String("y")).c_str(), "xy");
  EXPECT_STREQ(('c' + String("d")).c_str(), "cd");
  EXPECT_STREQ((String("e") + "f").c_str(), "ef");
  EXPECT_STREQ((String("g") + 'h').c_str(), "gh");
  EXPECT_LT(String("a").Compare("b"), 0);
  EXPECT_EQ(String("a").Compare("a"), 0);
}

TEST(String, CopiesAreIndependentAndSelfOperationsAreSafe) {
  String a = "hello";
  String b = a;
  a += " world";
  EXPECT_STREQ(b.c_str(), "hello");
  EXPECT_STREQ(a.c_str(), "hello world");
  String c = b;
  c.MakeUpper();
  EXPECT_STREQ(b.c_str(), "hello");
  String& self = b;
  b = self;
  EXPECT_STREQ(b.c_str(), "hello");
  // The appended text is the target's own, so growing the storage must not invalidate it before it
  // is copied.
  b += b;
  EXPECT_STREQ(b.c_str(), "hellohello");
  // Assignment returns a copy: a change to the result leaves the target alone.
  String d;
  (d = "abc").MakeUpper();
  EXPECT_STREQ(d.c_str(), "abc");
  String e, f;
  // The right assignment runs first, and e takes its value from the copy that returns.
  e = f = "chain";
  EXPECT_STREQ(e.c_str(), "chain");
}

TEST(String, LongAppendsStayLinear) {
  String s;
  for (int i = 0; i < 200000; ++i) s += 'x';
  EXPECT_EQ(s.GetLength(), 200000);
}

}  // namespace
