// Kit arrays (ARRalloc_f, ARRfree_f in om.h): zeroed blocks with a small header that records
// their element type and, for arrays handed out by OMget_array for writing, the object that
// ARRfree_f writes them back to.
#pragma once

#include <cstddef>
#include <vector>

#include "kit/kernel/om_data.h"

namespace uruzuzu {

// Size in bytes of one element of `type` (0 for types that kit arrays cannot hold).
std::size_t arr_element_size(int type);
// A kit array holding `values` as `type`, bound to object `ix` with OMget_array's `mode`.
void* arr_bound_copy(const std::vector<double>& values, int type, ObjIx ix, int mode);
// Element count and type of a kit array (0 and OM_TYPE_UNSET for a null pointer).
std::size_t arr_count(const void* array);
int arr_type(const void* array);

}  // namespace uruzuzu
