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
  // assign() for a reader's hot loop, inline where the String's block is its own, holds n (> 0)
  // characters already and the text lies outside it: a line read into the same String again.
  static void assign_again(String& s, const char* text, int n) {
    char* own = s.m_text;
    // The block's header before the characters: references, capacity, length.
    int* head = reinterpret_cast<int*>(own) - 3;
    if (head[1] >= n && (text + n <= own || text > own + head[1]) && __atomic_load_n(head, __ATOMIC_ACQUIRE) == 1) {
      __builtin_memcpy(own, text, static_cast<decltype(sizeof 0)>(n));
      own[n] = '\0';
      head[2] = n;
      return;
    }
    assign(s, text, n);
  }
  // Keeps the n characters from start (0 <= start, start + n <= length) as the whole text.
  static void keep(String& s, int start, int n);
};
