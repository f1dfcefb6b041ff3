/*
 * Builds, measures and narrows typed values whose elements sit in one of four vectors: texts,
 * pointers, object indices, and doubles for the remaining types. The type alone selects the vector
 * that size and resize look at, so it must be set before either is called. The factories fill one
 * element and mark the value valid, except for object index 0, which gives a value without an
 * element.
 */
#include "kit/kernel/om_data.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>

namespace uruzuzu {

bool is_numeric_type(int type) {
  return type == OM_TYPE_BYTE || type == OM_TYPE_SHORT || type == OM_TYPE_INT ||
         type == OM_TYPE_FLOAT || type == OM_TYPE_DOUBLE;
}

static Data number(int type, double v) {
  Data d;
  d.type = type;
  d.valid = true;
  d.num.assign(1, v);
  return d;
}

Data Data::Int(double v) { return number(OM_TYPE_INT, v); }

Data Data::Real(double v) { return number(OM_TYPE_DOUBLE, v); }

Data Data::Str(std::string s) {
  Data d;
  d.type = OM_TYPE_STRING;
  d.valid = true;
  d.str.assign(1, std::move(s));
  return d;
}

Data Data::Obj(ObjIx ix) {
  Data d;
  d.type = OM_TYPE_OBJ;
  d.valid = ix != 0;
  if (ix) d.obj.assign(1, ix);
  return d;
}

Data Data::Ptr(void* p) {
  Data d;
  d.type = OM_TYPE_PTR;
  d.valid = true;
  d.ptr.assign(1, p);
  return d;
}

bool Data::is_numeric() const { return is_numeric_type(type); }

std::size_t Data::size() const {
  switch (type) {
    case OM_TYPE_STRING: return str.size();
    case OM_TYPE_PTR: return ptr.size();
    case OM_TYPE_OBJ: return obj.size();
    default: return num.size();
  }
}

// Empties all four vectors, because operator== compares each of them and leftovers of a former
// type would make equal values differ. Type and flags stay as they are.
void Data::clear_elements() {
  num.clear();
  str.clear();
  ptr.clear();
  obj.clear();
}

void Data::resize(std::size_t n) {
  switch (type) {
    case OM_TYPE_STRING: str.resize(n); break;
    case OM_TYPE_PTR: ptr.resize(n, nullptr); break;
    case OM_TYPE_OBJ: obj.resize(n, 0); break;
    default: num.resize(n, 0.0); break;
  }
}

bool Data::operator==(const Data& o) const {
  return type == o.type && valid == o.valid && array == o.array && num == o.num && str == o.str &&
         ptr == o.ptr && obj == o.obj;
}

std::string number_text(double v, bool integer) {
  char buf[64];
  // The bound keeps the cast to long long in range; larger integers and non-finite ones are
  // written with %g instead, so 1e19 gives "1e+19".
  if (integer && std::isfinite(v) && std::fabs(v) < 9.2e18)
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
  else
    std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

double narrow(double v, int type) {
  switch (type) {
    case OM_TYPE_BYTE:
    case OM_TYPE_SHORT:
    case OM_TYPE_INT: {
      if (std::isnan(v)) return 0.0;
      double t = std::trunc(v);
      // Out-of-range values stick to the nearest limit instead of wrapping: as a byte, 300.7
      // becomes 255 and -3 becomes 0.
      double lo = type == OM_TYPE_BYTE ? 0.0 : type == OM_TYPE_SHORT ? SHRT_MIN : INT_MIN;
      double hi = type == OM_TYPE_BYTE ? 255.0 : type == OM_TYPE_SHORT ? SHRT_MAX : INT_MAX;
      return t < lo ? lo : t > hi ? hi : t;
    }
    case OM_TYPE_FLOAT:
      if (std::isnan(v) || std::isinf(v)) return v;
      if (v > FLT_MAX) return HUGE_VAL;
      if (v < -FLT_MAX) return -HUGE_VAL;
      return static_cast<float>(v);
    default: return v;
  }
}

}  // namespace uruzuzu
