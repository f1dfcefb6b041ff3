// Reading the text files of models and projects: words split at CR, LF, tab, blank and comma,
// blank and "#" comment lines skipped, lines trimmed.
#pragma once

#include <string>

#include "foundation/SkFileReader.h"
#include "foundation/String.h"

namespace oxu {

inline const String& model_text_delimiters() {
  static const String d("\r\n\t ,");
  return d;
}

// The next line's word count, or -1 at the end of the file.
inline int read_model_line(SkFileReader& in) { return in.ReadLine(model_text_delimiters(), true, true, false); }

// Word i of the current line; empty when the line has fewer words.
inline std::string model_word(SkFileReader& in, int i) { return in.GetWord(i).c_str(); }

}  // namespace oxu
