/*
 * Keeps a local copy of a network array of ints, floats or strings. It is normally read on
 * construction, changed through values and written back by the destructor when write_back is set.
 * Numbers travel as one block where possible, strings one by one. The destructor drops the result
 * of write(), so code that must know whether writing worked has to call write() itself.
 */
#include "player/modules/ObjectArray.h"

#include <cstdio>
#include <cstring>
#include <type_traits>
#include <vector>

#include "player/modules/Console.h"

namespace {

template <typename T>
const char* kind_word() {
  if constexpr (std::is_same_v<T, int>) return "int";
  else if constexpr (std::is_same_v<T, float>) return "float";
  else return "string";
}

}  // namespace

template <typename T>
ObjectArray<T>::ObjectArray(const ObjectHandle& h)
    : object(h.object), mask(h.mask), seq(h.seq), quiet(h.quiet), name(h.name), write_back(true), values(0, T()) {
  read_in_constructor();
}

// With readNow false the values start empty. If writeBack is set too, fill them or call read()
// before the object dies, or the destructor sets the network's array to size 0.
template <typename T>
ObjectArray<T>::ObjectArray(bool writeBack, bool readNow, const ObjectHandle& h)
    : object(h.object), mask(h.mask), seq(h.seq), quiet(h.quiet), name(h.name), write_back(writeBack), values(0, T()) {
  if (readNow) read_in_constructor();
}

template <typename T>
void ObjectArray<T>::read_in_constructor() {
  if (!read() && !quiet) ConsolePrintf("Error getting %s array values: %s\n", kind_word<T>(), OMret_obj_name(object));
}

template <typename T>
ObjectArray<T>::~ObjectArray() {
  if (write_back) write();
}

template <typename T>
bool ObjectArray<T>::read() {
  int n = 0;
  if (OMget_array_size(object, &n) != 1 || n < 0) {
    // A failed read leaves no elements rather than the old ones.
    values.set_size(0, T());
    return false;
  }
  if (!values.set_size(n, T())) {
    values.set_size(0, T());
    return false;
  }
  if constexpr (!std::is_same_v<T, String>) {
    // Numbers in one copy rather than one copy of the whole array per element.
    int type = std::is_same_v<T, int> ? OM_TYPE_INT : OM_TYPE_FLOAT;
    int got = 0;
    char* block = nullptr;
    // The block is used only if its count and type are the ones expected, which keeps the copy
    // below inside values. Otherwise the numbers are fetched singly further down.
    const bool whole = OMget_array(object, &type, &block, &got, OM_GET_ARRAY_RD) == 1 && block != nullptr && got == n &&
                       type == (std::is_same_v<T, int> ? OM_TYPE_INT : OM_TYPE_FLOAT);
    if (whole && n > 0) std::memcpy(values.data, block, sizeof(T) * static_cast<std::size_t>(n));
    // Freed whether or not it was used, as the loop below does not need it.
    if (block != nullptr) ARRfree_f(block);
    if (whole) return true;
  }
  // Single elements are addressed through the parent by the array's name. A float that cannot be
  // read becomes 0.
  ObjectHandle owner = handle().parent();
  String own(OMret_obj_name(object));
  for (int i = 0; i < n; ++i) {
    if constexpr (std::is_same_v<T, int>) {
      values.data[i] = owner.get_int_element(i, own.c_str());
    } else if constexpr (std::is_same_v<T, float>) {
      double v = 0.0;
      ObjectHandle array = owner.child(own.c_str(), false, false);
      values.data[i] = OMget_rarray_val(array.object, i, &v) == 1 ? static_cast<float>(v) : 0.0f;
    } else {
      values.data[i] = owner.get_string_element(own.c_str(), i);
    }
  }
  return true;
}

template <typename T>
bool ObjectArray<T>::write() {
  if constexpr (std::is_same_v<T, String>) {
    // Every way out of this branch must pop the context pushed here, the error returns included.
    OMpush_ctx(object, 2, 1, 0);
    int current = -1;
    if (OMget_array_size(object, &current) != 1) current = -1;
    // The size is set only when it differs or could not be read.
    if (current != values.size && OMset_array_size(object, values.size) != 1) {
      if (!quiet) ConsolePrintf("Error setting string array size: %s\n", OMret_obj_name(object));
      OMpop_ctx(object);
      return false;
    }
    for (int i = 0; i < values.size; ++i) {
      if (OMset_str_array_val(object, i, values.data[i].c_str()) != 1) {
        if (!quiet) ConsolePrintf("Error setting array value for [%s].\n", OMret_obj_name(object));
        OMpop_ctx(object);
        return false;
      }
    }
    OMpop_ctx(object);
    return true;
  } else {
    const char* kind = kind_word<T>();
    if (OMset_array_size(object, values.size) != 1) {
      if (!quiet) ConsolePrintf("Error setting %s array size: %s\n", kind, OMret_obj_name(object));
      return false;
    }
    // An empty array is finished once its size is set.
    if (values.size != 0) {
      int type = std::is_same_v<T, int> ? OM_TYPE_INT : OM_TYPE_FLOAT;
      if (OMset_array(object, type, values.data, values.size, 0) != 1) {
        if (!quiet) ConsolePrintf("Error writing %s array values: %s\n", kind, OMret_obj_name(object));
        return false;
      }
    }
    return true;
  }
}

// The member bodies are defined in this source file, so other sources can link only these three
// types. A further type needs its own line here and its own branches in read(), write() and
// kind_word().
template class ObjectArray<int>;
template class ObjectArray<float>;
template class ObjectArray<String>;
