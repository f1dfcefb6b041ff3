// A value of the object manager: a scalar or array of one data type, or no value at all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kit/kernel/om.h"

namespace uruzuzu {

using ObjIx = uint32_t;  // index of an object in the kernel's table (0: none)

struct Data {
  int type = OM_TYPE_UNSET;
  bool valid = false;  // false: the value is empty (null), distinct from ""
  bool array = false;
  std::vector<double> num;        // byte, short, int, float, double
  std::vector<std::string> str;   // string
  std::vector<void*> ptr;         // ptr
  std::vector<ObjIx> obj;         // object references

  static Data Int(double v);
  static Data Real(double v);
  static Data Str(std::string s);
  static Data Obj(ObjIx ix);
  static Data Ptr(void* p);

  bool is_numeric() const;
  bool is_int() const { return type == OM_TYPE_INT || type == OM_TYPE_SHORT || type == OM_TYPE_BYTE; }
  std::size_t size() const;
  void clear_elements();
  void resize(std::size_t n);
  bool operator==(const Data& o) const;
};

bool is_numeric_type(int type);
// Text of a number as the language writes it (integers without a fraction).
std::string number_text(double v, bool integer);
// Stores `v` the way a value of `type` keeps it (ints truncated, floats narrowed).
double narrow(double v, int type);

}  // namespace uruzuzu
