#include "flipbook/gfa_alloc.h"

#include <cstdlib>
#include <cstring>

#include "kit/kernel/err.h"

void* GFAmalloc(size_t size, const char* what) {
  void* p;
  while ((p = std::malloc(size ? size : 1)) == nullptr && ERRout_of_memory(what)) {
  }
  return p;
}

void* GFAcalloc(size_t count, size_t size, const char* what) {
  void* p;
  if (count == 0 || size == 0) count = size = 1;
  while ((p = std::calloc(count, size)) == nullptr && ERRout_of_memory(what)) {
  }
  return p;
}

void* GFArealloc(void* block, size_t size, const char* what) {
  void* p;
  while ((p = std::realloc(block, size ? size : 1)) == nullptr && ERRout_of_memory(what)) {
  }
  return p;
}

char* GFAstrdup(const char* text, const char* what) {
  if (!text) return nullptr;
  size_t n = std::strlen(text) + 1;
  char* p = static_cast<char*>(GFAmalloc(n, what));
  if (p) std::memcpy(p, text, n);
  return p;
}
