// Growing the lists of GFA objects (internal to the library).
#pragma once

#include <cstddef>

#include "flipbook/gfa_obj.h"

// Appends `count` items of `item` bytes from `src` to a list given by its parts, under the
// library's growth rule: an empty list reserves max(count, hint) items, or adopts `src` when
// `take` is set; a full one grows to n + max(count, hint). With `take` the caller's array is
// owned here (adopted or freed) whatever the outcome. 1 added, 0 refused or out of memory.
int GFAlist_append(void** data, int* cap, int* n, void* src, int count, size_t item, int hint, int take,
                   const char* what);

// Hint of an append: 100 for a single item, else the number added.
inline int GFAhint(int count) { return count == 1 ? 100 : count; }

int GFAlist_add_triples(GFAtriple_list* list, float* data, int n, int hint, int take);
int GFAlist_add_vertices2d(GFAtriple_list* list, float* data, int n, int hint, int take);
int GFAlist_add_scalars(GFAscalar_list* list, void* data, int n, int take);
void GFAlist_free_triples(GFAtriple_list* list);
void GFAlist_free_scalars(GFAscalar_list* list);
void GFAlist_free_data(GFAdata_list* list);

// Frees `p` when `take` is set (for refused additions).
void GFAdrop(void* p, int take);
