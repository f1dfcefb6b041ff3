// The text of a view script: its normalised form, the block of a scene, the words of a command and
// its numbers, as the script player reads them. Commands and tags count only as whole words at the
// start of a line: never inside a message's text, never as the beginning of a longer word.
#pragma once

#include <string>

#include "foundation/Sk1DArray.h"
#include "foundation/String.h"

// The text with comment lines and empty lines dropped and every line trimmed, each ending in
// exactly one line feed.
String NormaliseKDVText(String text);

// "INIT" for scene 0, else "SCENE_<n>".
String KDVSceneTag(int scene);

// The block between the line that begins with the whole word `tag` and the next line that begins
// with `tag` followed by "_END", with a line feed appended; false when either is missing.
bool FindKDVTaggedBlock(const String& text, const char* tag, String& block);
// The block of a scene (0: INIT).
bool FindKDVBlock(const String& text, int scene, String& block);

// The value of command `key`: the rest of the first line that begins with the whole word `key`,
// after one separator (empty when the key ends its line); false when no line begins with it.
bool FindKDVKey(const String& text, const char* key, String& value);

// Splits a command's value into words: blanks and tabs separate, quotes hold them, a word that
// begins with "#" ends the line (a comment). Every value of a command is read through it.
int KDVWords(const String& value, Sk1DArray<String>& words);

// The words of command `key` in the block; -1 when the key is absent.
int KDVCommand(const String& block, const char* key, Sk1DArray<String>& words);

// The number that the text is, in the "C" locale, blanks around it aside; false when the text is
// no number, or is one followed by anything else ("12abc", "0,5"), or is "nan" or "inf". Digits
// beyond a double's range read as infinite.
bool KDVNumber(const String& text, double& number);
// The number of the text (as KDVNumber) truncated toward zero and held to the int range (0 when it
// is none): "1e9" reads as 1000000000.
int KDVInt(const String& text);
int KDVIntOf(double number);
// The leading real number of the text (0 when there is none), in the "C" locale.
double KDVReal(const String& text);
// A command's value as a line about it shows it: trimmed of line feeds, returns, tabs and blanks.
String KDVShownValue(String value);
// "holds <count> value(s) where <asked> is (are) asked for", for a line about a command of another
// count of values than it takes.
std::string KDVValueCountText(int count, int asked);
