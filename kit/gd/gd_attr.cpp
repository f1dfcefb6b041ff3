// Transforms, properties, modes and textures: reference-counted attribute structures, their
// setters, and the writes of network values that mirror them.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "kit/gd/gd.h"
#include "kit/kernel/mat4.h"

namespace {
// The memory is all zero bytes and no constructor runs, so T must be a plain structure for which
// zero is a valid start. It is released with std::free, as the ref_dec functions do, not with
// delete.
template <typename T>
T* zalloc() {
  return static_cast<T*>(std::calloc(1, sizeof(T)));
}

void identity16(float* m) {
  std::memset(m, 0, 16 * sizeof(float));
  m[0] = m[5] = m[10] = m[15] = 1.0f;
}

void copy3(float* dst, const float* src) {
  if (src) std::memcpy(dst, src, 3 * sizeof(float));
}

OMobj_id sub(OMobj_id id, const char* name) {
  if (OMis_null_obj(id) || !name) return OMnull_obj;
  return OMfind_subobj(id, OMstr_to_name(name), 0);
}
}  // namespace

extern "C" {

// ---- transforms

GDxform* GDxform_alloc(OMobj_id id) {
  // The count starts at 0, so whoever keeps the structure calls ref_inc first. A ref_dec straight
  // after the allocation takes the count to -1 and frees it; after one ref_inc, one ref_dec takes
  // it from 1 to 0 and frees it.
  auto* x = zalloc<GDxform>();
  if (!x) return nullptr;
  x->obj_id = id;
  identity16(x->mat);
  identity16(x->mat2);
  identity16(x->mat3);
  return x;
}

void GDxform_ref_inc(GDxform* x) {
  if (x) ++x->refs;
}

void GDxform_ref_dec(GDxform* x) {
  if (x && --x->refs <= 0) std::free(x);
}

// Returns 1 once the structure holds the new value. The result of the network write is not looked
// at, so 1 does not tell that the network object was changed.
int GDxform_set_xlate(GDxform* x, const float* xyz) {
  if (!x || !xyz) return 0;
  copy3(x->xlate, xyz);
  GDset_float_array(x->obj_id, "xlate", 3, xyz);
  return 1;
}

int GDxform_set_center(GDxform* x, const float* xyz) {
  if (!x || !xyz) return 0;
  copy3(x->center, xyz);
  GDset_float_array(x->obj_id, "center", 3, xyz);
  return 1;
}

int GDxform_set_matrix(GDxform* x, const float* m16) {
  if (!x || !m16) return 0;
  std::memcpy(x->mat, m16, sizeof x->mat);
  GDset_float_array(x->obj_id, "mat", 16, m16);
  return 1;
}

// Builds the matrix for row vectors: move the center to the origin, apply mat, move back by center
// plus xlate. With center (1,0,0), a scale of 2 and xlate (2,0,0), x = 2 becomes 1, then 2, then
// 5. A null transform gives the identity.
void GDxform_get_full(const GDxform* x, float out[16]) {
  float (*o)[4] = reinterpret_cast<float (*)[4]>(out);
  MATmat4_identity(o);
  if (!x) return;
  MATmat4_translate(o, -x->center[0], -x->center[1], -x->center[2]);
  float m[4][4];
  std::memcpy(m, x->mat, sizeof m);
  MATmat4_multiply(o, m, o);
  MATmat4_translate(o, x->center[0] + x->xlate[0], x->center[1] + x->xlate[1], x->center[2] + x->xlate[2]);
}

// ---- properties

GDprops* GDprops_alloc(OMobj_id id) {
  auto* p = zalloc<GDprops>();
  if (!p) return nullptr;
  p->obj_id = id;
  GDprops_reset(p);
  return p;
}

void GDprops_ref_inc(GDprops* p) {
  if (p) ++p->refs;
}

void GDprops_ref_dec(GDprops* p) {
  if (p && --p->refs <= 0) std::free(p);
}

// The kit's defaults: white, material {0.3, 0.7, 0.2, 50}, opaque, solid lines of width 0
// (one pixel), no culling.
void GDprops_reset(GDprops* p) {
  if (!p) return;
  // The count and the network id must survive the clearing: holders still rely on the count, and
  // later setters write through the id.
  int refs = p->refs;
  OMobj_id id = p->obj_id;
  std::memset(p, 0, sizeof *p);
  p->refs = refs;
  p->obj_id = id;
  p->color[0] = p->color[1] = p->color[2] = 1.0f;
  p->hi1_col[0] = p->hi1_col[1] = p->hi1_col[2] = 1.0f;
  p->spec_col[0] = p->spec_col[1] = p->spec_col[2] = 1.0f;
  p->material[0] = 0.3f;
  p->material[1] = 0.7f;
  p->material[2] = 0.2f;
  p->material[3] = 50.0f;
  p->dir_pt_size = 1.0f;
  p->inherit = 1;
  p->changed = 1;
}

void GDprops_update(GDprops* p) {
  if (p) p->changed = 0;
}

#define GD_PROPS_SET3(fn, field, net)              \
  void fn(GDprops* p, const float* v) {            \
    if (!p || !v) return;                          \
    copy3(p->field, v);                            \
    p->changed = 1;                                \
    GDset_float_array(p->obj_id, net, 3, v);       \
  }
GD_PROPS_SET3(GDprops_set_color, color, "col")
GD_PROPS_SET3(GDprops_set_hi1_col, hi1_col, "hi1_col")
GD_PROPS_SET3(GDprops_set_hi2_col, hi2_col, "hi2_col")
GD_PROPS_SET3(GDprops_set_specular_color, spec_col, "spec_col")
#undef GD_PROPS_SET3

void GDprops_set_material(GDprops* p, const float* v) {
  if (!p || !v) return;
  std::memcpy(p->material, v, sizeof p->material);
  p->changed = 1;
  GDset_float_array(p->obj_id, "material", 4, v);
}

// Unlike the triple setters, these change the structure only and write nothing to the network.
// Values are stored unchecked: a negative trans stays in the field and is held at 0 only where
// gd_draw.cpp reads it.
#define GD_PROPS_SETI(fn, field, type)   \
  void fn(GDprops* p, type v) {          \
    if (!p) return;                      \
    p->field = v;                        \
    p->changed = 1;                      \
  }
GD_PROPS_SETI(GDprops_set_transparency, trans, float)
GD_PROPS_SETI(GDprops_set_draw_mode, draw_mode, int)
GD_PROPS_SETI(GDprops_set_line_width, line_width, int)
GD_PROPS_SETI(GDprops_set_line_style, line_style, int)
GD_PROPS_SETI(GDprops_set_line_aa, line_aa, int)
GD_PROPS_SETI(GDprops_set_dir_pt_size, dir_pt_size, float)
GD_PROPS_SETI(GDprops_set_subdiv, subdiv, int)
GD_PROPS_SETI(GDprops_set_cull, cull, int)
GD_PROPS_SETI(GDprops_set_jitter, jitter, int)
GD_PROPS_SETI(GDprops_set_vox_interp, vox_interp, int)
GD_PROPS_SETI(GDprops_set_ray_algo, ray_algo, int)
GD_PROPS_SETI(GDprops_set_ray_norm, ray_norm, int)
GD_PROPS_SETI(GDprops_set_fat_ray, fat_ray, int)
GD_PROPS_SETI(GDprops_set_sfp_absorb, sfp_absorb, float)
GD_PROPS_SETI(GDprops_set_sfp_emit, sfp_emit, float)
GD_PROPS_SETI(GDprops_set_inherit, inherit, int)
#undef GD_PROPS_SETI

void GDprops_set_font(GDprops* p, const char* font) {
  if (!p) return;
  // Clearing first and copying at most one byte less than the array keeps the name terminated; a
  // longer one is cut. font must not point into p->font, since it would be wiped before the copy.
  std::memset(p->font, 0, sizeof p->font);
  if (font) std::strncpy(p->font, font, sizeof p->font - 1);
  p->changed = 1;
}

// ---- modes

GDmodes* GDmodes_alloc(OMobj_id id) {
  // Modes start at 0, which the walk in gd_draw.cpp reads as not set, so the parent's value
  // carries on.
  auto* m = zalloc<GDmodes>();
  if (m) m->obj_id = id;
  return m;
}

void GDmodes_ref_inc(GDmodes* m) {
  if (m) ++m->refs;
}

void GDmodes_ref_dec(GDmodes* m) {
  if (m && --m->refs <= 0) std::free(m);
}

void GDmodes_set_normals(GDmodes* m, int v) {
  if (!m) return;
  m->normals = v;
  m->changed = 1;
}

void GDmodes_set_outline(GDmodes* m, int v) {
  if (!m) return;
  m->outline = v;
  m->changed = 1;
}

void GDmodes_update(GDmodes* m) {
  if (m) m->changed = 0;
}

// ---- textures

GDtexture* GDtexture_alloc(void) { return zalloc<GDtexture>(); }

void GDtexture_ref_inc(GDtexture* t) {
  if (t) ++t->refs;
}

void GDtexture_ref_dec(GDtexture* t) {
  if (!t || --t->refs > 0) return;
  ARRfree_f(t->pixels);
  ARRfree_f(t->colormap);
  std::free(t);
}

// ---- network values

int GDset_int_val(OMobj_id id, const char* name, int value) {
  // A structure without a network object has nothing to mirror, which counts as success (1); a
  // missing value under a real object gives 0.
  if (OMis_null_obj(id)) return 1;
  OMobj_id v = sub(id, name);
  return !OMis_null_obj(v) && OMset_int_val(v, value);
}

int GDset_int_array(OMobj_id id, const char* name, int n, const int* values) {
  if (OMis_null_obj(id)) return 1;
  OMobj_id v = sub(id, name);
  // n = 0 with a non-null pointer is passed on as an empty array, while a negative n or a null
  // pointer gives 0 without a write.
  return !OMis_null_obj(v) && n >= 0 && values && OMset_array(v, OM_TYPE_INT, values, n, 0);
}

int GDset_float_array(OMobj_id id, const char* name, int n, const float* values) {
  if (OMis_null_obj(id)) return 1;
  OMobj_id v = sub(id, name);
  return !OMis_null_obj(v) && n >= 0 && values && OMset_array(v, OM_TYPE_FLOAT, values, n, 0);
}
}
