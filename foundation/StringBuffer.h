// Internal access to a String's buffer for the library's readers, so that reading lines and
// words into the same Strings again reuses their blocks instead of allocating new ones.
#pragma once

#include "foundation/String.h"

struct StringBuffer {
  // Makes the text empty, keeping a private block for reuse.
  static void clear(String& s);
  // Room for n more characters after the text: a pointer to write them to (null when the room
  // cannot be had). commit() then sets the new length.
  static char* extend(String& s, int n);
  static void commit(String& s, int length);
  static void append(String& s, const char* text, int n);
  static void assign(String& s, const char* text, int n);
  // Keeps the n characters from start (0 <= start, start + n <= length) as the whole text.
  static void keep(String& s, int start, int n);
};
