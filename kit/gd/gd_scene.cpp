// The scene side of the network: graphics-display objects, cameras, lights, properties and
// modes as network modules; the 3-D scene `Iscene3D`; the view editor, the object selector and
// the scene-editor suite `Uscene_editor` (rules in kit/gd/README.md).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "kit/gd/gd_modules.h"
#include "kit/gd/gd_net.h"
#include "kit/gd/gd_pick.h"

namespace {

// Templates restored by GDscene_init. The method strings must match the names registered there,
// and the C++ code finds members by name, so a renaming has to be made on both sides. The switch
// choices count from 1: mode 0 gives mode + 1 = 1, the selected object's transform, and mode 1
// gives 2, the light's. In the same way is_valid 0 gives choice 1, the values of none, and
// is_valid 1 gives choice 2, the selection's own.
const char* const kSceneTemplates = R"(
// Properties of a network object: read into the drawing structure before every draw.
group GDprops_templ {
  float col[3] = {1., 1., 1.};
  float material[4] = {0.3, 0.7, 0.2, 50.};
  float spec_col[3] = {1., 1., 1.};
  float trans = 0.;
  int line_width = 0;
  int line_style = 0;
  int line_aa = 0;
  float dir_pt_size = 1.;
  int cull = 0;
  int inherit = 1;
  method+notify_val upd = "GDprops_update";
  method+notify_deinst remove = "GDprops_delete";
};
// Modes of a network object: points, lines, surfaces, volumes, bounds (0 inherit, 1 off, 2 on).
group GDmodes_templ {
  int mode[5] = {0, 0, 0, 0, 0};
  int normals = 0;
  int outline = 0;
  method+notify_val upd = "GDmodes_update";
  method+notify_deinst remove = "GDmodes_delete";
};
// One pick record and the pick information of an object.
group GDpick_templ {
  int verti = 0;
  int primi = 0;
  float point[3] = {0., 0., 0.};
  float objxform[16];
  float topxform[16];
  group+nonotify &field_id;
};
group GDpick_info_templ {
  int npicked = 0;
  GDpick_templ pick0;
  group &pick_data[] => {pick0};
  method+notify_deinst remove = "GDpick_info_delete";
};
// A graphics-display object of the network: its transform, properties, modes and pick
// information. The first object of a camera is its top object.
module GDobject_templ {
  int visible = 1;
  GDxform_templ+nonotify xform;
  group &props;
  group &modes;
  GDpick_info_templ+nonotify pick_info;
  method+notify_val+notify_inst upd = "GDobject_update";
  method+notify_deinst remove = "GDobject_delete";
};
// A camera of a view (`index` among the view's cameras): its objects and lens.
module GDcamera_templ {
  group &view;
  int+nonotify index = 0;
  group &objects[];
  float from[3] = {0., 0., 12.};
  float at[3] = {0., 0., 0.};
  float up[3] = {0., 1., 0.};
  float fov = 45.;
  int perspec = 0;
  float hither = 1.;
  float yon = 100.;
  int auto_norm = 0;
  float norm_scale = 1.;
  int update = 0;
  method+notify_val+notify_inst upd = "GDcamera_update";
};
// A light of a view (`index` 0 to 3): type 1 directional, 2 point, 3 ambient. Its transform
// turns `dir` (the track editor moves it when it transforms the light).
module GDlight_templ {
  group &view;
  int+nonotify index = 0;
  int type = 1;
  int state = 0;
  float col[3] = {1., 1., 1.};
  float dir[3] = {0., 0., 1.};
  GDxform_templ+nonotify xform;
  float mat[16] = xform.mat;
  method+notify_val+notify_inst upd = "GDlight_update";
  method+notify_deinst remove = "GDlight_delete";
};
// The view editor: the view's values, through the reference.
group GDview_edit {
  group+nonotify &view;
  int renderer => view.renderer;
  int refresh => view.refresh;
  int mode => view.mode;
  float back_col[3] => view.back_col;
};
// The object selector: the network objects of the view, the top object first.
module GDobj_sel {
  group+nonotify &view;
  int curobj_index = 0;
  string curr_obj = "";
  string+nonotify obj_names[];
  group+nonotify &cur_obj;
  group+nonotify &cur_xform;
  group+nonotify &cur_props;
  group+nonotify &cur_modes;
  group &picked => view.picked_obj;
  method+notify_val+notify_inst upd = "GDobj_sel_update";
};
// The 3-D scene: the top object, four lights, one camera and the view with its field output.
macro Iscene3D {
  macro Top {
    GDprops_templ Props;
    GDmodes_templ Modes;
    GDobject_templ Top {
      props => Props;
      modes => Modes;
    };
  };
  macro Lights {
    GDlight_templ Light0 { view => View.View; index = 0; state = 1; };
    GDlight_templ Light1 { view => View.View; index = 1; };
    GDlight_templ Light2 { view => View.View; index = 2; };
    GDlight_templ Light3 { view => View.View; index = 3; };
  };
  macro Camera {
    GDcamera_templ Camera {
      view => View.View;
      objects => {Top.Top};
    };
  };
  macro View {
    GDview_templ View {
      group+nonotify &picked_camera => Camera.Camera;
      group+nonotify &picked_obj;
      group+nonotify &lights[] => {Lights.Light0, Lights.Light1, Lights.Light2, Lights.Light3};
    };
    group FieldOutput {
      int flip = 1;
      int clear => View.clear;
      group &output => View.output;
    };
  };
};
// The scene-editor suite: view, track, light, camera and object editors of the view `view_in`.
macro Uscene_editor {
  group &view_in;
  macro View_Editor {
    GDview_edit GDview_edit { view => view_in; };
    GDobj_sel GDobj_sel { view => view_in; };
  };
  macro Track_Editor {
    // What the track editor transforms: the selected object (mode 0) or the light editor's
    // current light (mode 1); a selection of an object goes back to the object.
    macro TransformSelect {
      group Transform_Object { int do; };
      group Transform_Light { int do; };
      int mode = 0;
      parse_v to_object { trigger = Transform_Object.do; v_commands = "mode = 0;"; on_inst = 0; };
      parse_v to_light { trigger = Transform_Light.do; v_commands = "mode = 1;"; on_inst = 0; };
      parse_v on_select { trigger = View_Editor.GDobj_sel.curobj_index; v_commands = "mode = 0;"; on_inst = 0; };
      group &xform => switch(mode + 1, View_Editor.GDobj_sel.cur_xform, Light_Editor.light.xform);
    };
    GDxform_edit GDxform_edit { xform => TransformSelect.xform; };
    GDtrack_edit GDtrack_edit { view => view_in; xform_edit => GDxform_edit; };
    macro RNC { group RNC { int do; }; };
    parse_v Do_RNC {
      trigger = RNC.RNC.do;
      v_commands = "GDtrack_edit.reset = 1; GDtrack_edit.normalize = 1; GDtrack_edit.center = 1;";
      on_inst = 0;
    };
  };
  macro Light_Editor {
    group TransformLight { int do; };
    int current = 0;
    group &light => view_in.lights[current];
    macro IUI { macro General { macro IUI { int Transform_int = 0; }; }; };
  };
  macro Camera_Editor {
    GDcamera_edit GDcamera_edit { view => view_in; camera => view_in.picked_camera; };
  };
  // The selected object's values; while nothing is selected they are those of `none`, which
  // belongs to no object (so that controls bound to them always have something to show).
  macro Object_Editor {
    macro none {
      group object { int visible = 1; };
      GDprops_templ props;
      GDmodes_templ modes;
      GDxform_templ xform;
    };
    group &object => switch(is_valid(View_Editor.GDobj_sel.cur_obj) + 1, none.object, View_Editor.GDobj_sel.cur_obj);
    group &props => switch(is_valid(View_Editor.GDobj_sel.cur_props) + 1, none.props, View_Editor.GDobj_sel.cur_props);
    group &modes => switch(is_valid(View_Editor.GDobj_sel.cur_modes) + 1, none.modes, View_Editor.GDobj_sel.cur_modes);
    group &xform => switch(is_valid(View_Editor.GDobj_sel.cur_xform) + 1, none.xform, View_Editor.GDobj_sel.cur_xform);
    int visible => object.visible;
  };
};
)";

using namespace gd::net;

// Packs a network id into one map key with proc_id in the high 32 bits: proc_id 2 and obj_id 5
// give 0x200000005. Casting through 32-bit unsigned keeps the sign of a negative obj_id from
// spreading over the proc_id half.
std::uint64_t key_of(OMobj_id id) {
  return (std::uint64_t(std::uint32_t(id.proc_id)) << 32) | std::uint32_t(id.obj_id);
}

// ---- objects

// The structures kept for object modules (owned here, not in the view).
std::unordered_map<std::uint64_t, GDobject*>& objects() {
  // object_update adds an entry the first time it meets a module, and object_delete erases it
  // before freeing the structure, so a lookup does not return what was freed there.
  static std::unordered_map<std::uint64_t, GDobject*> map;
  return map;
}

// Null for a module that object_update has not handled yet; callers must expect that.
GDobject* object_of(OMobj_id id) {
  auto it = objects().find(key_of(id));
  return it == objects().end() ? nullptr : it->second;
}

// Views that camera and light modules feed: (view module, structure) pairs, checked before use.
struct SceneView {
  // Kept beside the pointer so that live_views can ask the network for the structure again and
  // compare, without having to dereference a pointer that may be stale.
  OMobj_id id;
  GDview* view;
};
std::vector<SceneView>& scene_views() {
  static std::vector<SceneView> v;
  return v;
}
// Finds the view structure a camera or light module refers to, passing GDview_init to GDget_local,
// and remembers it for later redraws. A view fed by one camera and four lights is listed once,
// since the list is searched by structure first. Null when the reference has no target or no
// structure is obtained.
GDview* scene_view(OMobj_id module) {
  OMobj_id vid = target_of(module, "view");
  if (OMis_null_obj(vid)) return nullptr;
  auto* v = static_cast<GDview*>(GDget_local(vid, GDview_init));
  if (!v) return nullptr;
  auto& list = scene_views();
  if (std::none_of(list.begin(), list.end(), [&](const SceneView& s) { return s.view == v; }))
    list.push_back({vid, v});
  return v;
}
// The live views (a removed view no longer answers GDget_local).
std::vector<GDview*> live_views() {
  // The result is a copy, so a listener that causes scene_view to extend the list does not disturb
  // a caller's loop over the views.
  std::vector<GDview*> out;
  auto& list = scene_views();
  // Pruning happens here, on use, because nothing in this code is told when a view goes away. A
  // pair is also dropped when its module now answers with a different structure.
  list.erase(std::remove_if(list.begin(), list.end(),
                            [](const SceneView& s) { return GDget_local(s.id, nullptr) != s.view; }),
             list.end());
  for (const SceneView& s : list) out.push_back(s.view);
  return out;
}
// Used where the changed thing may be shown by several views and no record is kept of which ones.
void redraw_all() {
  for (GDview* v : live_views()) GDview_changed(v);
}

// Points a counted reference at the structure of another network object. The same target is left
// alone, so repeated updates neither allocate nor change counts. Otherwise the old reference is
// given up first and the slot cleared, so that a null target leaves it null; a new target's
// structure is then obtained and counted for this slot.
template <typename T>
void retarget(T*& slot, OMobj_id target, T* (*alloc)(OMobj_id), void (*inc)(T*), void (*dec)(T*)) {
  if (slot && OMequal_objs(slot->obj_id, target)) return;
  dec(slot);
  slot = nullptr;
  if (OMis_null_obj(target)) return;
  slot = alloc(target);
  inc(slot);
}

int object_update(OMobj_id id, int, int) {
  GDobject* o = object_of(id);
  // The first call for a module builds its structure, with its transform and name; later calls
  // only refresh visibility and references. Until this has run, camera_update cannot find the
  // object and leaves it out.
  if (!o) {
    o = GDobject_alloc();
    if (!o) return 0;
    o->obj_id = id;
    o->xform = GDxform_alloc(sub(id, "xform"));
    // The object holds its own count on the transform, as retarget does for properties and modes.
    GDxform_ref_inc(o->xform);
    std::strncpy(o->name, OMret_obj_name(id), sizeof o->name - 1);
    objects()[key_of(id)] = o;
  }
  o->visible = int_of(id, "visible", 1);
  // These may be shared between objects and exchanged at run time, so they are followed again on
  // each update, unlike the transform, which is part of the module itself.
  retarget(o->props, target_of(id, "props"), GDprops_alloc, GDprops_ref_inc, GDprops_ref_dec);
  retarget(o->modes, target_of(id, "modes"), GDmodes_alloc, GDmodes_ref_inc, GDmodes_ref_dec);
  redraw_all();
  return 1;
}

int object_delete(OMobj_id id, int, int) {
  GDobject* o = object_of(id);
  if (!o) return 1;
  // No camera keeps it.
  for (GDview* v : live_views())
    for (int i = 0; i < v->ncameras; ++i) {
      // Cameras hold plain pointers to objects, so each one must let go of this object before it
      // is freed below. The list is closed up in place and keeps its order: {A, o, B} becomes {A,
      // B} with nobjs 2.
      GDcamera* c = v->cameras[i];
      if (!c) continue;
      int k = 0;
      for (int j = 0; j < c->nobjs; ++j)
        if (c->objs[j] != o) c->objs[k++] = c->objs[j];
      c->nobjs = k;
    }
  // Erased before the free, so object_of cannot hand out the dead pointer.
  objects().erase(key_of(id));
  GDobject_free(o);
  return 1;
}

// ---- cameras and lights

int camera_update(OMobj_id id, int, int) {
  // A camera without a view yet is not an error: the method answers 1 and does nothing, and 0 is
  // kept for a camera that could not be created.
  GDview* v = scene_view(id);
  int index = int_of(id, "index", 0);
  if (!v || index < 0 || index > 15) return 1;
  // Cameras are made until the index exists, so index 2 in a view with one camera creates two
  // more. The lower slots are filled by this too, whichever camera module is updated first.
  while (v->ncameras <= index)
    if (!GDcamera_create(v, GD_CAMERA_3D)) return 0;
  GDcamera* c = v->cameras[index];
  if (!c) return 0;
  // The camera's objects are the referenced object modules, in order.
  c->nobjs = 0;
  // The list is rebuilt from nothing on each update, which is how removed or reordered references
  // take effect. Element 0 becomes the top object when it resolves.
  OMobj_id list = sub(id, "objects");
  int n = 0;
  OMget_array_size(list, &n);
  for (int i = 0; i < n; ++i) {
    OMobj_id e = OMnull_obj;
    if (!OMget_array_val(list, i, &e, 0) || OMis_null_obj(e)) continue;
    // A referenced module whose structure does not exist yet is skipped, so a later element may
    // move up a place until the next update of this camera.
    if (GDobject* o = object_of(e)) GDcamera_add_object(c, o);
  }
  read_camera(id, *c);
  GDview_changed(v);
  return 1;
}

int light_update(OMobj_id id, int, int) {
  GDview* v = scene_view(id);
  int index = int_of(id, "index", 0);
  // The view has four light slots; an index outside 0 to 3 is ignored so that nothing beyond them
  // is written.
  if (!v || index < 0 || index > 3) return 1;
  GDlight& l = v->lights[index];
  l.type = int_of(id, "type", l.type);
  l.state = int_of(id, "state", l.state);
  read_floats(sub(id, "col"), l.col, 3);
  // The stored direction is already turned by the transform. It serves only as the fallback when
  // dir cannot be read, and the turn is then skipped, so it is not applied twice.
  float dir[3] = {l.dir[0], l.dir[1], l.dir[2]}, m[16];
  if (read_floats(sub(id, "dir"), dir, 3) && read_floats(sub(id, "mat"), m, 16)) {
    // The direction turned by the transform's linear part (row vectors), at its own length.
    float t[3], len0 = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    // Only the upper 3 x 3 part is used, because a direction must not move with the translation in
    // m[12] to m[14].
    for (int c = 0; c < 3; ++c) t[c] = dir[0] * m[c] + dir[1] * m[4 + c] + dir[2] * m[8 + c];
    float len = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
    // Scaling is taken out again: dir (0, 0, 1) under a uniform scale of 2 gives t (0, 0, 2), len
    // 2 and len0 1, so dir stays (0, 0, 1). A matrix that flattens the direction to zero length
    // leaves dir as read, which avoids dividing by zero.
    if (len > 0 && std::isfinite(len) && std::isfinite(len0))
      for (int c = 0; c < 3; ++c) dir[c] = t[c] * (len0 / len);
  }
  std::memcpy(l.dir, dir, sizeof dir);
  GDview_changed(v);
  return 1;
}

int light_delete(OMobj_id id, int, int) {
  OMobj_id vid = target_of(id, "view");
  // No init function is passed, since a light being removed has no reason to create a view
  // structure.
  auto* v = static_cast<GDview*>(GDget_local(vid, nullptr));
  int index = int_of(id, "index", 0);
  // The slot is part of the view and remains; switching it off is all the removal needs.
  if (v && index >= 0 && index <= 3) v->lights[index].state = 0;
  return 1;
}

// Serves both properties and modes. It copies no values, because the drawing structures are filled
// by GDprops_update_from_obj and GDmodes_update_from_obj; it only asks for a redraw.
int attr_update(OMobj_id, int, int) {
  redraw_all();
  return 1;
}
// Registered for templates that name a removal method but have nothing to release here.
int nothing(OMobj_id, int, int) { return 1; }

// ---- object selector

// The network objects of the view: each camera's objects in order.
std::vector<OMobj_id> selectable(GDview* v) {
  // Positions in this list are what curobj_index counts. Objects without a network id are left
  // out, and an object listed by two cameras appears twice.
  std::vector<OMobj_id> out;
  if (!v) return out;
  for (int i = 0; i < v->ncameras; ++i) {
    GDcamera* c = v->cameras[i];
    if (!c) continue;
    for (int j = 0; j < c->nobjs; ++j)
      if (c->objs[j] && !OMis_null_obj(c->objs[j]->obj_id)) out.push_back(c->objs[j]->obj_id);
  }
  return out;
}

// Works out one selection from three inputs, then writes it back to all outputs so they agree. A
// changed name comes before a changed pick, and without either the index decides. The outputs
// include values this method is itself notified of, so they are written only where they differ.
int obj_sel_update(OMobj_id id, int mask, int seq) {
  OMobj_id vid = target_of(id, "view");
  auto* v = static_cast<GDview*>(GDget_local(vid, OMis_null_obj(vid) ? nullptr : GDview_init));
  std::vector<OMobj_id> list = selectable(v);
  bool inst = (mask & OM_EVENT_INST) != 0;
  // Answers false during instancing, when the starting index is to decide rather than the initial
  // name or pick.
  auto changed = [&](const char* n) {
    OMobj_id s = sub(id, n);
    return !inst && !OMis_null_obj(s) && OMchanged(s, seq);
  };
  int index = int_of(id, "curobj_index", 0);
  if (changed("curr_obj")) {
    // A name selects the first object of that name.
    char* name = OMret_str_val(sub(id, "curr_obj"), nullptr);
    // Set before the search, so a name that matches no object selects nothing instead of keeping
    // the old index.
    index = -1;
    for (std::size_t i = 0; name && i < list.size(); ++i)
      if (std::strcmp(OMret_obj_name(list[i]), name) == 0) {
        index = int(i);
        break;
      }
    std::free(name);
  } else if (changed("picked")) {
    // A picked object that is not in the list leaves the index as it was.
    OMobj_id p = target_of(id, "picked");
    for (std::size_t i = 0; i < list.size(); ++i)
      if (OMequal_objs(list[i], p)) index = int(i);
  }
  // An index out of range, such as 3 with three objects, gives a null selection, and the
  // references below are cleared to match.
  OMobj_id cur = index >= 0 && index < int(list.size()) ? list[std::size_t(index)] : OMnull_obj;
  OMpush_ctx(id, 0, 0, 0);
  OMobj_id names = sub(id, "obj_names");
  // Sized before filling, so a shorter list also drops the names left from a longer one.
  OMset_array_size(names, int(list.size()));
  for (std::size_t i = 0; i < list.size(); ++i) OMset_str_array_val(names, int(i), OMret_obj_name(list[i]));
  // The fallback -2 equals neither the default 0 nor the -1 of a failed search, so an index that
  // could not be read counts as different.
  if (index != int_of(id, "curobj_index", -2)) OMset_int_val(sub(id, "curobj_index"), index);
  char* old = OMret_str_val(sub(id, "curr_obj"), nullptr);
  const char* now = OMis_null_obj(cur) ? "" : OMret_obj_name(cur);
  if (!old || std::strcmp(old, now) != 0) OMset_str_val(sub(id, "curr_obj"), now);
  std::free(old);
  OMobj_id cur_ref = sub(id, "cur_obj"), was = OMnull_obj;
  OMget_obj_val(cur_ref, &was);
  // An unset reference answers with itself. That already means no selection, so it is not written
  // again when cur is null.
  if (!OMequal_objs(was, cur) && !(OMequal_objs(was, cur_ref) && OMis_null_obj(cur))) OMset_obj_val(cur_ref, cur, 0);
  // The selected object's transform, properties and modes, for the editors.
  const char* parts[3][2] = {{"cur_xform", "xform"}, {"cur_props", "props"}, {"cur_modes", "modes"}};
  for (auto& part : parts) {
    OMobj_id ref = sub(id, part[0]), want = OMnull_obj, now = OMnull_obj;
    if (!OMis_null_obj(cur)) {
      want = sub(cur, part[1]);
      OMobj_id t = OMnull_obj;
      // In the object template props and modes are references, so their target is stored and the
      // editors reach the real group. If no target is obtained, the member itself is used.
      if (!OMis_null_obj(want) && OMget_obj_val(want, &t)) want = t;
    }
    OMget_obj_val(ref, &now);
    // A reference that answers with itself counts as null, which makes the comparison with want
    // work for an unset one.
    if (OMequal_objs(now, ref)) now = OMnull_obj;
    if (!OMequal_objs(now, want)) OMset_obj_val(ref, want, 0);
  }
  OMpop_ctx(id);
  return 1;
}

}  // namespace

extern "C" {

// Connects the method names used in the templates to the functions above, then restores the
// templates. A new method in the template text needs a line here with exactly the same string.
int GDscene_init(void) {
  OMadd_named_func(&attr_update, OMstr_to_name("GDprops_update"));
  OMadd_named_func(&nothing, OMstr_to_name("GDprops_delete"));
  OMadd_named_func(&attr_update, OMstr_to_name("GDmodes_update"));
  OMadd_named_func(&nothing, OMstr_to_name("GDmodes_delete"));
  OMadd_named_func(&nothing, OMstr_to_name("GDpick_info_delete"));
  OMadd_named_func(&object_update, OMstr_to_name("GDobject_update"));
  OMadd_named_func(&object_delete, OMstr_to_name("GDobject_delete"));
  OMadd_named_func(&camera_update, OMstr_to_name("GDcamera_update"));
  OMadd_named_func(&light_update, OMstr_to_name("GDlight_update"));
  OMadd_named_func(&light_delete, OMstr_to_name("GDlight_delete"));
  OMadd_named_func(&obj_sel_update, OMstr_to_name("GDobj_sel_update"));
  // Iscene3D stands for the whole text: when it is already in the template area nothing is
  // restored again. If restoring fails, the extra templates, which build on these, are not
  // attempted.
  if (OMis_null_obj(OMfind_subobj(OMtempl_obj, OMstr_to_name("Iscene3D"), 0)) &&
      !OMbrestore_mem(OMtempl_obj, kSceneTemplates, 0))
    return 0;
  return GDscene_extra_init();
}

// What cannot be read keeps its present value, and an array is taken whole or not at all: a col
// with two elements leaves the colour unchanged.
void GDprops_update_from_obj(GDprops* p) {
  if (!p || OMis_null_obj(p->obj_id)) return;
  OMobj_id id = p->obj_id;
  read_floats(sub(id, "col"), p->color, 3);
  read_floats(sub(id, "material"), p->material, 4);
  read_floats(sub(id, "spec_col"), p->spec_col, 3);
  p->trans = float(real_of(id, "trans", p->trans));
  p->line_width = int_of(id, "line_width", p->line_width);
  p->line_style = int_of(id, "line_style", p->line_style);
  p->line_aa = int_of(id, "line_aa", p->line_aa);
  p->dir_pt_size = float(real_of(id, "dir_pt_size", p->dir_pt_size));
  p->cull = int_of(id, "cull", p->cull);
  p->inherit = int_of(id, "inherit", p->inherit);
}

void GDmodes_update_from_obj(GDmodes* m) {
  if (!m || OMis_null_obj(m->obj_id)) return;
  OMobj_id id = m->obj_id, arr = sub(id, "mode");
  int n = 0;
  // With fewer than five elements no mode is touched, so the structure does not end up with a
  // mixture of old and new modes from a short array.
  if (OMget_array_size(arr, &n) && n >= 5)
    for (int i = 0; i < 5; ++i) OMget_iarray_val(arr, i, &m->mode[i]);
  m->normals = int_of(id, "normals", m->normals);
  m->outline = int_of(id, "outline", m->outline);
}

// Turns a pick into a selection: writing picked_obj changes the value that the object selector's
// picked member follows, and obj_sel_update then looks the object up in its list.
int GDview_pick_select(GDview* view, const GDpick_result* r) {
  if (!view || !r || !r->npicked) return 0;
  // The nearest network object: the picked object's own, else its top object's.
  OMobj_id obj = r->object ? r->object->obj_id : OMnull_obj;
  if (OMis_null_obj(obj) && r->top) obj = r->top->obj_id;
  if (OMis_null_obj(obj)) return 0;
  // Filled before picked_obj is set, so whatever reacts to the new selection finds this pick's
  // record already in place.
  GDpick_write(sub(obj, "pick_info"), r);
  // A view structure without a network module has no picked_obj to set; the object's pick
  // information is still written.
  if (!OMis_null_obj(view->obj_id)) {
    OMobj_id picked = sub(view->obj_id, "picked_obj");
    if (!OMis_null_obj(picked)) OMset_obj_val(picked, obj, 0);
  }
  return 1;
}

// ---- the drawing side's way to the object modules' structures (child objects)
GDobject* GDobject_of_module(OMobj_id id) { return object_of(id); }
}
