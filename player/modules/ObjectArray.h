// ObjectArray<T>: a network array of int, float or String values copied into memory, edited
// there and written back when the array is destroyed with write-back on.
#pragma once

#include "foundation/Sk1DArray.h"
#include "foundation/String.h"
#include "player/modules/ObjectHandle.h"

template <typename T>
class ObjectArray {
 public:
  // int arrays: write-back on, read at once.
  explicit ObjectArray(const ObjectHandle& handle);
  // float and String arrays: the values stay empty when readNow is clear.
  ObjectArray(bool writeBack, bool readNow, const ObjectHandle& handle);
  ~ObjectArray();
  ObjectArray(const ObjectArray&) = delete;
  ObjectArray& operator=(const ObjectArray&) = delete;

  bool read();
  bool write();
  void resize(int n) { values.resize(n, values.fill); }
  int size() const { return values.size; }
  T& operator[](int i) { return values[i]; }
  T get(int i) { return values[i]; }
  void set(int i, const T& value) { values[i] = value; }

  OMobj_id object;
  int mask;
  int seq;
  bool quiet;
  String name;
  bool write_back;
  Sk1DArray<T> values;

 private:
  ObjectHandle handle() const { return ObjectHandle(object, mask, seq, quiet, name.c_str()); }
  void read_in_constructor();
};

extern template class ObjectArray<int>;
extern template class ObjectArray<float>;
extern template class ObjectArray<String>;
