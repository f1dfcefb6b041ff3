#include "player/modules/ViewScript.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>

#include "foundation/CNumber.h"
#include "foundation/SkFileReader.h"
#include "foundation/TextHelpers.h"

namespace {

bool word_character(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// Where `word` first stands as a whole word at the start of a line, at or after `from`: a script's
// commands and tags begin their lines, so a word inside a message's text, or the beginning of a
// longer word (PAUSED, SET_VIEW_Q, SCENE_10), is none of them. -1 when it stands nowhere.
int find_line_word(const String& text, const char* word, int from) {
  const int length = static_cast<int>(std::strlen(word));
  if (length == 0) return -1;
  for (int at = text.Find(word, from); at >= 0; at = text.Find(word, at + 1)) {
    const bool starts = at == 0 || text[at - 1] == '\n';
    const int after = at + length;
    if (starts && (after >= text.length() || !word_character(text[after]))) return at;
  }
  return -1;
}

}  // namespace

String NormaliseKDVText(String text) {
  RemoveCommentLinesFromString(text, false);
  return text;
}

String KDVSceneTag(int scene) {
  if (scene == 0) return String("INIT");
  String tag;
  tag.Format("SCENE_%d", scene);
  return tag;
}

bool FindKDVTaggedBlock(const String& text, const char* tag, String& block) {
  block = "";
  const int start = find_line_word(text, tag, 0);
  if (start < 0) return false;
  const String endTag = String(tag) + "_END";
  const int end = find_line_word(text, endTag.c_str(), start);
  if (end < 0) return false;
  const int from = start + static_cast<int>(std::strlen(tag)) + 1;
  if (end > from) block = text.Mid(from, end - from);
  block += '\n';
  return true;
}

bool FindKDVBlock(const String& text, int scene, String& block) {
  return FindKDVTaggedBlock(text, KDVSceneTag(scene).c_str(), block);
}

bool FindKDVKey(const String& text, const char* key, String& value) {
  value = "";
  const int at = key != nullptr ? find_line_word(text, key, 0) : -1;
  if (at < 0) return false;
  const int after = at + static_cast<int>(std::strlen(key));
  if (after >= text.length() || text[after] == '\n') return true;
  const int from = after + 1;
  int to = text.Find("\n", from);
  if (to < 0) to = text.length();
  value = text.Mid(from, std::min(to - from, 8192));
  return true;
}

int KDVWords(const String& value, Sk1DArray<String>& words) {
  int count = 0;
  LineToWords(value, String(" \t"), count, words, true);
  return count;
}

int KDVCommand(const String& block, const char* key, Sk1DArray<String>& words) {
  String value;
  if (!FindKDVKey(block, key, value)) return -1;
  return KDVWords(value, words);
}

bool KDVNumber(const String& text, double& number) {
  const char* start = text.c_str();
  char* end = nullptr;
  const double v = oxu::strtod_c(start, &end);
  if (end == nullptr || end == start) return false;
  // The whole word is the number: "12abc" and "0,5" (a decimal comma) are none.
  for (const char* c = end; *c != '\0'; ++c)
    if (std::strchr(" \t\r\n", *c) == nullptr) return false;
  // "nan" and "inf" are words, not numbers (their spellings are the only ones with n or i); digits
  // too many for a double read as infinite, and are held like any large number.
  for (const char* c = start; c < end; ++c)
    if (std::strchr("nNiI", *c) != nullptr) return false;
  if (std::isnan(v)) return false;
  number = v;
  return true;
}

int KDVInt(const String& text) {
  double v = 0.0;
  if (!KDVNumber(text, v)) return 0;
  return KDVIntOf(v);
}

int KDVIntOf(double v) {
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(v);
}

double KDVReal(const String& text) { return oxu::atof_c(text.c_str()); }

String KDVShownValue(String value) {
  value.Trim("\n\r\t ");
  return value;
}

std::string KDVValueCountText(int count, int asked) {
  return "holds " + std::to_string(count) + (count == 1 ? " value" : " values") + " where " + std::to_string(asked) +
         (asked == 1 ? " is" : " are") + " asked for";
}
