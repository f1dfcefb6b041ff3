/*
 * Appends items to growable arrays that carry a count and a capacity. The typed adders fix the
 * item size and end in GFAlist_append, which alone handles growth and ownership. Input in another
 * layout is first converted into a temporary array of float triples, which is then handed over
 * with `take` set.
 */
#include "flipbook/gfa_list.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "flipbook/gfa_alloc.h"
#include "flipbook/gfa_stream.h"

void GFAdrop(void* p, int take) {
  if (take) std::free(p);
}

// Copies `count` items of `item` bytes behind the existing ones. With `take`, `src` is consumed on
// every path, failures included: it is either freed or becomes the list.
int GFAlist_append(void** data, int* cap, int* n, void* src, int count, size_t item, int hint, int take,
                   const char* what) {
  if (count < 0 || (count > 0 && !src)) {
    GFAdrop(src, take);
    return 0;
  }
  if (count == 0) {
    GFAdrop(src, take);
    return 1;
  }
  // A list without capacity adopts the handed-over block instead of copying it, so the block must
  // come from malloc. Capacity is then exactly `count`, and the next add has to reallocate.
  if (*cap == 0 && take) {
    std::free(*data);
    *data = src;
    *cap = *n = count;
    return 1;
  }
  int64_t need = int64_t(*n) + count;
  if (need > *cap) {
    // Growth is by the larger of `count` and `hint`. With 90 items, capacity 100, count 20 and
    // hint 100, 110 are needed and the capacity becomes 190.
    int64_t grown = int64_t(*n) + std::max(count, hint);
    // The second test guards the size in bytes, which could overflow size_t where that is 32 bits
    // wide.
    if (grown > INT_MAX || uint64_t(grown) > SIZE_MAX / item) {
      GFAerror("%s: list too long", what);
      GFAdrop(src, take);
      return 0;
    }
    std::string label = std::string("malloc failed ") + (*cap == 0 ? "adding " : "reallocing ") + what;
    void* p = GFArealloc(*data, size_t(grown) * item, label.c_str());
    if (!p) {
      GFAdrop(src, take);
      return 0;
    }
    // realloc leaves the new part undefined, so the unused slots are cleared.
    std::memset(static_cast<char*>(p) + size_t(*n) * item, 0, size_t(grown - *n) * item);
    *data = p;
    *cap = int(grown);
  }
  std::memcpy(static_cast<char*>(*data) + size_t(*n) * item, src, size_t(count) * item);
  *n += count;
  GFAdrop(src, take);
  return 1;
}

// Counts are in triples: 12 bytes are three floats.
int GFAlist_add_triples(GFAtriple_list* list, float* data, int n, int hint, int take) {
  return GFAlist_append(reinterpret_cast<void**>(&list->data), &list->cap, &list->n, data, n, 12, hint, take,
                        "vertices");
}

int GFAlist_add_vertices2d(GFAtriple_list* list, float* data, int n, int hint, int take) {
  if (n <= 0 || !data) return GFAlist_add_triples(list, data, n, hint, take);
  float* wide = static_cast<float*>(GFAcalloc(size_t(n), 12, "malloc failed adding vertices"));
  if (!wide) {
    GFAdrop(data, take);
    return 0;
  }
  // Only x and y are written; z is already 0 from GFAcalloc.
  for (int i = 0; i < n; ++i) {
    wide[3 * i] = data[2 * i];
    wide[3 * i + 1] = data[2 * i + 1];
  }
  GFAdrop(data, take);
  return GFAlist_add_triples(list, wide, n, hint, 1);
}

int GFAlist_add_scalars(GFAscalar_list* list, void* data, int n, int take) {
  return GFAlist_append(&list->data, &list->cap, &list->n, data, n, 4, GFAhint(n), take, "scalars");
}

// Resetting the list makes it ready for new adds and a second free harmless.
void GFAlist_free_triples(GFAtriple_list* list) {
  std::free(list->data);
  *list = {};
}
void GFAlist_free_scalars(GFAscalar_list* list) {
  std::free(list->data);
  *list = {};
}
void GFAlist_free_data(GFAdata_list* list) {
  std::free(list->data);
  *list = {};
}

extern "C" int GFAlist_add_packed_colors(GFAtriple_list* list, void* data, int n, int take) {
  if (n <= 0 || !data) return GFAlist_add_triples(list, static_cast<float*>(data), n, GFAhint(n), take);
  float* rgb = static_cast<float*>(GFAcalloc(size_t(n), 12, "malloc failed adding vertices"));
  if (!rgb) {
    GFAdrop(data, take);
    return 0;
  }
  const unsigned char* b = static_cast<const unsigned char*>(data);
  // The first of each four bytes is skipped and the next three become red, green and blue: 255
  // gives 1.0 and 51 gives 0.2.
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) rgb[3 * i + k] = float(b[4 * i + 1 + k] / 255.0);
  GFAdrop(data, take);
  return GFAlist_add_triples(list, rgb, n, GFAhint(n), 1);
}

extern "C" int GFAlist_add_float_colors(GFAtriple_list* list, void* data, int n, int take) {
  return GFAlist_add_triples(list, static_cast<float*>(data), n, GFAhint(n), take);
}

extern "C" int GFAadd_to_valist(GFAdata_list* list, void* data, int n, int vtype, int vsize, int hint, int take) {
  if (vsize <= 0) {
    GFAerror("GFAadd_to_valist: value size must be positive");
    GFAdrop(data, take);
    return 0;
  }
  // All items share one type and size, since offsets are computed from vsize. They can change only
  // while the list has neither items nor capacity.
  if ((list->n > 0 || list->cap > 0) && (list->vtype != vtype || list->vsize != vsize)) {
    GFAerror("GFAadd_to_valist: value type and size must stay the same");
    GFAdrop(data, take);
    return 0;
  }
  list->vtype = vtype;
  list->vsize = vsize;
  return GFAlist_append(reinterpret_cast<void**>(&list->data), &list->cap, &list->n, data, n, size_t(vsize), hint,
                        take, "vals");
}
