/*
 * Wraps the C allocator so that a failed request is repeated for as long as ERRout_of_memory
 * answers nonzero, and yields null once it answers zero. Each request's size is noted before the
 * attempt, so the recorded maximum includes requests that fail.
 */
#include "flipbook/gfa_alloc.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kit/kernel/err.h"

namespace {
size_t g_largest = 0;
void note(size_t size) {
  if (size > g_largest) g_largest = size;
}
}  // namespace

size_t GFAalloc_largest() { return g_largest; }
void GFAalloc_reset_largest() { g_largest = 0; }

void* GFAmalloc(size_t size, const char* what) {
  note(size);
  void* p;
  // A size of 0 asks for one byte, so a null result always means failure.
  while ((p = std::malloc(size ? size : 1)) == nullptr && ERRout_of_memory(what)) {
  }
  return p;
}

void* GFAcalloc(size_t count, size_t size, const char* what) {
  void* p;
  // Besides avoiding an empty request, this keeps the division below from dividing by zero.
  if (count == 0 || size == 0) count = size = 1;
  // A product that would overflow is recorded as SIZE_MAX instead of its small wrapped value.
  note(count > SIZE_MAX / size ? SIZE_MAX : count * size);
  while ((p = std::calloc(count, size)) == nullptr && ERRout_of_memory(what)) {
  }
  return p;
}

void* GFArealloc(void* block, size_t size, const char* what) {
  note(size);
  void* p;
  // A failed realloc leaves `block` untouched, so the same pointer can be tried again and stays
  // the caller's on a null result.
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
