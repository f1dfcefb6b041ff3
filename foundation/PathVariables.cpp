#include "foundation/PathVariables.h"

#include <algorithm>
#include <cstring>

std::string ResolveFilename(std::string_view name) {
  std::string text(name);
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

extern "C" void FixFilenameString_n(char* name, std::size_t size) {
  if (name == nullptr || size == 0) return;
  const std::string text = ResolveFilename(std::string_view(name, strnlen(name, size)));
  const std::size_t n = std::min(text.size(), size - 1);
  std::memcpy(name, text.data(), n);
  name[n] = '\0';
}

extern "C" void FixFilenameString(char* name) { FixFilenameString_n(name, 1024); }
