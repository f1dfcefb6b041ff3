// Reading and writing the values of network modules by name, for the graphics display's
// methods. Missing or unreadable values answer the fallback (or false).
#pragma once

#include <cstring>

#include "kit/gd/gd.h"
#include "kit/kernel/om.h"

namespace gd::net {

inline OMobj_id sub(OMobj_id id, const char* name) { return OMfind_str_subobj(id, name, 0); }

inline double real_of(OMobj_id id, const char* name, double fallback) {
  double v;
  return OMget_real_val(sub(id, name), &v) ? v : fallback;
}
inline int int_of(OMobj_id id, const char* name, int fallback) {
  int v;
  return OMget_int_val(sub(id, name), &v) ? v : fallback;
}
// True when the value changed since `seq`.
inline bool changed(OMobj_id id, const char* name, int seq) {
  OMobj_id s = sub(id, name);
  return !OMis_null_obj(s) && OMchanged(s, seq);
}
// The first n (at most 16) elements of a numeric array; `out` is left alone unless all are read.
inline bool read_floats(OMobj_id id, float* out, int n) {
  int size = 0;
  if (n > 16 || OMis_null_obj(id) || !OMget_array_size(id, &size) || size < n) return false;
  float tmp[16];
  for (int i = 0; i < n; ++i) {
    double v;
    if (!OMget_rarray_val(id, i, &v)) return false;
    tmp[i] = float(v);
  }
  std::memcpy(out, tmp, sizeof(float) * std::size_t(n));
  return true;
}
inline void write_floats(OMobj_id id, const float* v, int n) {
  if (!OMis_null_obj(id)) OMset_array(id, OM_TYPE_FLOAT, v, n, 0);
}
// The target of a reference value, or null.
inline OMobj_id target_of(OMobj_id id, const char* name) {
  OMobj_id ref = sub(id, name), t = OMnull_obj;
  if (OMis_null_obj(ref) || !OMget_obj_val(ref, &t) || OMequal_objs(t, ref)) return OMnull_obj;
  return t;
}

// A camera's lens and placement from a module's `from`, `at`, `up`, `fov`, `perspec`, `hither`,
// `yon`, `auto_norm` and `norm_scale` (what is missing stays).
inline void read_camera(OMobj_id id, GDcamera& c) {
  read_floats(sub(id, "from"), c.from, 3);
  read_floats(sub(id, "at"), c.at, 3);
  read_floats(sub(id, "up"), c.up, 3);
  c.fov = float(real_of(id, "fov", c.fov));
  c.perspec = int_of(id, "perspec", c.perspec);
  c.hither = float(real_of(id, "hither", c.hither));
  c.yon = float(real_of(id, "yon", c.yon));
  c.auto_norm = int_of(id, "auto_norm", c.auto_norm);
  c.norm_scale = float(real_of(id, "norm_scale", c.norm_scale));
}

}  // namespace gd::net
