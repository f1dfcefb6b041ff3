// The text of a view script: its normalised form, the block of a scene, the words of a command and
// its numbers, as the script player and the script lists read them.
#pragma once

#include "foundation/Sk1DArray.h"
#include "foundation/String.h"

// The text with comment lines and empty lines dropped and every line trimmed, each ending in
// exactly one line feed.
String NormaliseKDVText(String text);

// "INIT" for scene 0, else "SCENE_<n>".
String KDVSceneTag(int scene);

// The block of a scene (0: INIT) between its tag and the tag followed by "_END".
bool FindKDVBlock(const String& text, int scene, String& block);

// Splits a command's value into words: blanks separate, quotes hold blanks, "#" ends the line.
int KDVWords(const String& value, Sk1DArray<String>& words);

// The words of command `key` in the block; -1 when the key is absent.
int KDVCommand(const String& block, const char* key, Sk1DArray<String>& words);

// The leading integer of the text (0 when there is none), held to the int range.
int KDVInt(const String& text);
// The leading real number of the text (0 when there is none), in the "C" locale.
double KDVReal(const String& text);
// The value of `key` trimmed of line feeds, returns, tabs and blanks; false when absent.
bool KDVTrimmedValue(const String& block, const char* key, String& value);
