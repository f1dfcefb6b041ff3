#include "player/modules/ViewScript.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "foundation/CNumber.h"
#include "foundation/SkFileReader.h"
#include "foundation/TextHelpers.h"
#include "player/modules/ModelTrailer.h"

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

bool FindKDVBlock(const String& text, int scene, String& block) {
  const String tag = KDVSceneTag(scene);
  const String end = tag + "_END";
  return FindTaggedBlock(text, tag.c_str(), end.c_str(), block, 0, false);
}

int KDVWords(const String& value, Sk1DArray<String>& words) {
  int count = 0;
  LineToWords(value, String(" "), count, words, true);
  return count;
}

int KDVCommand(const String& block, const char* key, Sk1DArray<String>& words) {
  String value;
  if (!FindKeyValue(block, key, value)) return -1;
  return KDVWords(value, words);
}

int KDVInt(const String& text) {
  errno = 0;
  const long long v = std::strtoll(text.c_str(), nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

double KDVReal(const String& text) { return oxu::atof_c(text.c_str()); }

bool KDVTrimmedValue(const String& block, const char* key, String& value) {
  if (!FindKeyValue(block, key, value)) return false;
  value.Trim("\n\r\t ");
  return true;
}
