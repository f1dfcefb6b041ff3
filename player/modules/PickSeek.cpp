/*
 * Turns the first pick of the 3-D view into a point in the top object's coordinates and shows it,
 * with the field's value there, in the Az-El panel. The pick record supplies the point, both
 * transforms and the node and cell indices. The point is stored before the field data is examined,
 * so it is set even when the field has no data or the panel is absent.
 */
#include "player/modules/PickSeek.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>

#include "foundation/Sk4X4Matrix.h"
#include "kit/kernel/mat4.h"
#include "player/modules/ModulePaths.h"
#include "player/modules/OXUfld.h"

namespace {

using M4 = float[4][4];
// Views 16 consecutive floats as the 4x4 array the MATmat4 functions take; element [r][c] is m[4 *
// r + c].
M4& as4(float* m) { return *reinterpret_cast<M4*>(m); }

// A 16-float transform of the pick record; the identity when it cannot be read whole.
void read_xform(const ObjectHandle& pick, const char* name, float out[16]) {
  MATmat4_identity(as4(out));
  int size = 0, type = OM_TYPE_FLOAT;
  auto* values = static_cast<float*>(OMret_array_ptr(pick.child(name).object, OM_GET_ARRAY_RD, &size, &type));
  if (values == nullptr) return;
  if (type == OM_TYPE_FLOAT && size >= 16)
    for (int i = 0; i < 16; ++i) out[i] = values[i];
  // Reached for an array of the wrong type or size too, so the fetched array is released either
  // way.
  ARRfree_f(values);
}

// Ignores case, so "LOG_x" matches. A shorter text ends the loop at its terminator, which equals
// no prefix character.
bool starts_with_log(const char* units) {
  const char* prefix = "log_";
  for (int i = 0; prefix[i]; ++i)
    if (std::tolower(static_cast<unsigned char>(units[i])) != prefix[i]) return false;
  return true;
}

}  // namespace

void PickSeekPoint(const ObjectHandle& player, double point[3]) {
  ObjectHandle info = path_handle(player, "Uscene_editor.View_Editor.GDobj_sel.cur_obj.pick_info");
  // An unreadable count reads as 0 and so counts as nothing picked.
  if (info.is_null() || info.get_int("npicked") == 0) return;
  ObjectHandle pick = info.first_pick();
  OXUfld field(pick.child("field_id", true, true).object);
  int verti = pick.get_int("verti");
  int primi = pick.get_int("primi");
  float top[16], obj[16], inv[16], m[16];
  read_xform(pick, "topxform", top);
  read_xform(pick, "objxform", obj);
  double p[3];
  for (int k = 0; k < 3; ++k) p[k] = pick.get_float_element(k, "point");

  // From the picked object's coordinates to the world, then back through the top object's
  // transform (row vectors: p . obj . top^-1); the product is transposed for column vectors.
  MATmat4_identity(as4(inv));
  MATmat4_inverse(as4(inv), as4(top));
  MATmat4_multiply(as4(obj), as4(inv), as4(m));
  float t[16];
  // A row-vector translation in m[12], m[13], m[14] lands in t[3], t[7], t[11].
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) t[4 * r + c] = m[4 * c + r];
  Sk4X4Matrix chain;
  chain.SetMat(t);
  chain.transformPoint(p[0], p[1], p[2]);
  for (int k = 0; k < 3; ++k) point[k] = p[k];

  const OXUfldData* data = nullptr;
  int index = 0;
  // Node data goes before cell data, and each comes with its own index: the picked vertex for
  // nodes, the primitive for cells.
  if (field.node_data_count > 0) {
    data = &field.node_data[0];
    index = verti;
  } else if (field.cell_set_count > 0 && field.cell_sets[0].cell_data_count > 0) {
    data = &field.cell_sets[0].cell_data[0];
    index = primi;
  }
  char text[1600];  // room for four full-width numbers
  if (data != nullptr) {
    double value = data->get_value(index);
    // The data holds base-10 logarithms under such units, so a stored 2.0 is shown as 100.00000.
    if (starts_with_log(data->units)) value = std::pow(10.0, value);
    std::snprintf(text, sizeof text, " %.3lf,  %.3lf,  %.3lf,  %.5lf,  SeekPt", p[0], p[1], p[2], value);
  } else {
    std::snprintf(text, sizeof text, " %.3lf,  %.3lf,  %.3lf,  <NONE>,  SeekPt", p[0], p[1], p[2]);
  }
  ObjectHandle panel = path_handle(player, "Az_El.text_new_point");
  if (!panel.is_null()) panel.set_string("text", text);
}
