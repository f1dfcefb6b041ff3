// Internal helpers of the flat C interfaces.
#pragma once

#include <algorithm>
#include <cstring>

#include "foundation/String.h"

namespace oxu {

// Yes/no results of the flat interfaces: -1 for true, 0 for false.
inline int flat_flag(bool b) { return b ? -1 : 0; }

// Empties the caller's buffer, then copies at most length - 1 characters of a non-empty text
// into it: -1; an empty text: 0.
inline int flat_copy_text(const String& text, char* buffer, int length) {
  if (buffer != nullptr && length > 0) buffer[0] = '\0';
  if (text.GetLength() == 0 || buffer == nullptr || length <= 0) return 0;
  const int n = std::min(text.GetLength(), length - 1);
  std::memcpy(buffer, text.c_str(), static_cast<std::size_t>(n));
  buffer[n] = '\0';
  return -1;
}

}  // namespace oxu
