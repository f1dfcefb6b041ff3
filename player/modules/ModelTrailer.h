// The model-file trailer: the text area between two runs of 32 asterisks behind a model file's
// flipbook data (name, author, notes, view scripts, soundtrack), and the two lookups that cut
// such a text up: key lines and tagged blocks.
#pragma once

#include <cstdint>

#include "foundation/String.h"

// True when the file has a trailer: `text` then holds the trailer text (up to its first NUL
// byte), and soundStart / soundEnd the file offsets of the first and one past the last byte of
// the soundtrack block, or -1 when there is none. On false the text is empty and both are -1.
bool ReadTAVOTrailer(const char* path, String& text, std::int64_t& soundStart, std::int64_t& soundEnd);

// The value of the key line `key`: the text after the key and one separator character up to the
// line end. A key directly followed by a line feed (or standing at the end of the text) has an
// empty value; a key directly followed by '_' belongs to a longer key: false, value untouched.
bool FindKeyValue(const String& text, const char* key, String& value);

// The n-th block (from 0) between startTag and endTag, with the tags or without them (then also
// without the one character after the start tag); a line feed is appended.
bool FindTaggedBlock(const String& text, const char* startTag, const char* endTag, String& block, int n,
                     bool keepTags);

// The blocks of FindTaggedBlock one after another: next() gives the block FindTaggedBlock would
// give for n = 0, 1, 2, ... without searching the text from its start each time.
class TaggedBlocks {
 public:
  TaggedBlocks(const String& text, const char* startTag, const char* endTag);
  bool next(String& block, bool keepTags) { return advance() && (take(block, keepTags), true); }
  // Finds the next block; false when a tag is missing.
  bool advance();
  // The block advance() found last.
  void take(String& block, bool keepTags) const;
  // The last advance() found the same block as the one before (an end tag found where its start
  // tag stands): every further advance finds it again.
  bool stalled() const { return stalled_; }

 private:
  const String& text_;
  const char* start_;
  const char* end_;
  int from_ = 0;
  int at_start_ = -1;
  int at_end_ = -1;
  bool stalled_ = false;
};
