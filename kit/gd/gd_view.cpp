// Views, cameras, camera flipbooks and their frames, graphics-display objects, and the
// structures kept for network objects.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "kit/gd/gd.h"
#include "kit/gd/gd_modules.h"

namespace {
GDview_delete_hook g_delete_hook = nullptr;
int g_next_geom_id = 1;
int g_next_tex_id = 1;

// Built on first use, so even a call made during static initialisation finds a ready map.
// GDget_local fills it and GDview_delete takes views out again.
std::unordered_map<std::uint64_t, void*>& locals() {
  static std::unordered_map<std::uint64_t, void*> map;
  return map;
}

// Each half is cast to 32 unsigned bits before it is widened, so a negative id cannot spread its
// sign into the other half: proc_id 1 with obj_id -1 gives 0x00000001FFFFFFFF.
std::uint64_t key_of(OMobj_id id) {
  return (std::uint64_t(std::uint32_t(id.proc_id)) << 32) | std::uint32_t(id.obj_id);
}

// Sets only what differs from zero and counts on the calloc in GDcamera_create for the rest; the
// eye ends up at (0, 0, 12) with up (0, 1, 0).
void camera_defaults(GDcamera* c) {
  c->from[2] = 12.0f;
  c->up[1] = 1.0f;
  c->fov = 45.0f;
  c->perspec = 0;
  c->hither = 1.0f;
  c->yon = 100.0f;
  c->norm_scale = 1.0f;
}

void light_defaults(GDview* v) {
  // One white directional light from the viewer's side; the others off.
  v->lights[0].type = 1;
  v->lights[0].state = 1;
  v->lights[0].col[0] = v->lights[0].col[1] = v->lights[0].col[2] = 1.0f;
  v->lights[0].dir[2] = 1.0f;
}
}  // namespace

extern "C" {

GDobject* GDobject_alloc(void) {
  // Zeroed memory leaves the references, children and alt null, so an object that was never filled
  // in can go to GDobject_free.
  auto* o = static_cast<GDobject*>(std::calloc(1, sizeof(GDobject)));
  if (o) o->visible = o->active = 1;
  return o;
}

int GDobject_dmap_ref(OMobj_id) { return 1; }

// Drops the references the object holds and frees the objects it owns, alt and the children, by
// recursion. A child or alt must therefore belong to one parent only, or it would be freed twice.
void GDobject_free(GDobject* o) {
  if (!o) return;
  GDxform_ref_dec(o->xform);
  GDprops_ref_dec(o->props);
  GDmodes_ref_dec(o->modes);
  GDxform_ref_dec(o->xform2);
  GDtexture_ref_dec(o->texture);
  for (GDcache*& c : o->caches) GDcache_unref(c);
  GDobject_free(o->alt);
  for (int i = 0; i < o->nchildren; ++i) GDobject_free(o->children ? o->children[i] : nullptr);
  std::free(o->children);
  std::free(o);
}

GDview* GDview_create(void) {
  auto* v = static_cast<GDview*>(std::calloc(1, sizeof(GDview)));
  if (!v) return nullptr;
  v->renderer = GD_RENDERER_OPENGL;
  v->replay_mode = 0;
  light_defaults(v);
  return v;
}

void* GDview_init(OMobj_id id) {
  GDview* v = GDview_create();
  if (!v) return nullptr;
  v->obj_id = id;
  GDcamera_create(v, GD_CAMERA_3D);
  return v;
}

void* GDget_local(OMobj_id id, GDlocal_init init) {
  if (OMis_null_obj(id)) return nullptr;
  auto& map = locals();
  auto it = map.find(key_of(id));
  if (it != map.end()) return it->second;
  // Without an init function this is a pure lookup.
  if (!init) return nullptr;
  void* local = init(id);
  // The map is indexed afresh because init may itself have added entries, which can invalidate the
  // iterator found before. A null result is not stored, so the next call tries init again.
  if (local) map[key_of(id)] = local;
  return local;
}

void GDview_delete(GDview* v) {
  if (!v) return;
  // The hook runs first, while the view, its cameras and its frames still exist for it to look at.
  if (g_delete_hook) g_delete_hook(v);
  auto& map = locals();
  for (auto it = map.begin(); it != map.end(); ++it)
    if (it->second == v) {
      // The entry has to go before the memory does, or GDget_local would keep handing out the
      // freed view. Erasing invalidates the iterator, hence the break.
      map.erase(it);
      break;
    }
  // Must come before the cameras are freed, since it reaches the flipbooks through them.
  GDview_free_frames(v);
  for (int i = 0; i < v->ncameras; ++i) {
    if (!v->cameras[i]) continue;
    // Only the camera's list is freed; the objects in it are left to whoever made them.
    std::free(v->cameras[i]->objs);
    std::free(v->cameras[i]);
  }
  std::free(v->cameras);
  std::free(v);
}

GDcamera* GDcamera_create(GDview* v, int kind) {
  if (!v) return nullptr;
  auto* c = static_cast<GDcamera*>(std::calloc(1, sizeof(GDcamera)));
  if (!c) return nullptr;
  // The result goes into a separate pointer because a failed realloc leaves the old array valid;
  // the view then keeps its cameras and only the new one is freed.
  auto* slots = static_cast<GDcamera**>(std::realloc(v->cameras, sizeof(GDcamera*) * (v->ncameras + 1)));
  if (!slots) {
    std::free(c);
    return nullptr;
  }
  v->cameras = slots;
  v->cameras[v->ncameras++] = c;
  c->kind = kind;
  camera_defaults(c);
  return c;
}

// Appends without looking for duplicates, so an object added twice is listed twice. Returns 0 and
// leaves the list as it was when memory runs out.
int GDcamera_add_object(GDcamera* c, GDobject* o) {
  if (!c || !o) return 0;
  auto* objs = static_cast<GDobject**>(std::realloc(c->objs, sizeof(GDobject*) * (c->nobjs + 1)));
  if (!objs) return 0;
  c->objs = objs;
  c->objs[c->nobjs++] = o;
  return 1;
}

int GDview_get_frame_count(GDview* v) { return v ? v->frame_count : 0; }
int GDview_get_cur_frame(GDview* v) { return v ? v->cur_frame : 0; }

void GDview_set_frame_count(GDview* v, int count) {
  if (v) v->frame_count = count < 0 ? 0 : count;
}

void GDview_set_replay_mode(GDview* v, int mode) {
  if (v) v->replay_mode = mode;
}

void GDview_set_frame(GDview* v, int frame) {
  if (!v) return;
  if (frame < 0) frame = 0;
  v->cur_frame = frame;
  for (int i = 0; i < v->ncameras; ++i) {
    GDcamera* c = v->cameras[i];
    if (!c || !c->flipbook || !c->flipbook->first) continue;
    GDflipbook* fb = c->flipbook;
    GDframe* f = fb->first;
    // Stops at the last frame when the number is too high: in a flipbook of three frames, frame 5
    // shows the third, while the view's cur_frame stays 5.
    for (int k = 0; k < frame && f->next; ++k) f = f->next;
    // Choosing the frame already shown leaves prev alone, so prev keeps naming the frame that was
    // current before the last real change.
    if (f != fb->cur) {
      fb->prev = fb->cur;
      fb->cur = f;
    }
  }
}

void GDview_enter_replay(GDview* v) {
  if (!v) return;
  v->replay_mode = 2;
  ++v->nredraws;
  GDview_changed(v);  // the windows showing the view draw the new frame
}

void GDview_free_frames(GDview* v) {
  if (!v) return;
  for (int i = 0; i < v->ncameras; ++i) {
    GDcamera* c = v->cameras[i];
    if (!c || !c->flipbook) continue;
    GDcamera_free_frames(c->flipbook);
    // Cleared because GDcamera_free_frames frees the flipbook itself; a second call then finds
    // nothing to do.
    c->flipbook = nullptr;
  }
  v->frame_count = 0;
  v->cur_frame = 0;
}

void GDview_set_delete_hook(GDview_delete_hook hook) { g_delete_hook = hook; }

void GDview_free_disc_frame_manager(GDview* v) {
  if (!v || !v->disc_frame_manager) return;
  if (g_delete_hook) g_delete_hook(v);
  v->disc_frame_manager = nullptr;
}

void GDcamera_free_frames(GDflipbook* fb) {
  if (!fb) return;
  GDframe* f = fb->first;
  while (f) {
    // Read before the frame that holds the link is freed.
    GDframe* next = f->next;
    for (int i = 0; i < f->nobjs; ++i) GDobject_free(f->objs ? f->objs[i] : nullptr);
    std::free(f->objs);
    std::free(f);
    f = next;
  }
  std::free(fb);
}

GDflipbook* GDflipbook_alloc(void) { return static_cast<GDflipbook*>(std::calloc(1, sizeof(GDflipbook))); }

// Appends a frame with n empty object slots for the caller to fill. The slots start null, which
// GDobject_free accepts, so a partly filled frame can be freed; n of 0 gives a frame without an
// array.
GDframe* GDflipbook_add_frame(GDflipbook* fb, int n) {
  if (!fb || n < 0) return nullptr;
  auto* f = static_cast<GDframe*>(std::calloc(1, sizeof(GDframe)));
  if (!f) return nullptr;
  if (n > 0) {
    f->objs = static_cast<GDobject**>(std::calloc(std::size_t(n), sizeof(GDobject*)));
    if (!f->objs) {
      std::free(f);
      return nullptr;
    }
  }
  f->nobjs = n;
  if (fb->last)
    fb->last->next = f;
  else
    fb->first = fb->cur = f;
  fb->last = f;
  ++fb->nframes;
  return f;
}

// The two counters belong to the process and not to a flipbook, so setting them affects all later
// users of the numbers.
void GDflipbook_set_state_a(int next) { g_next_geom_id = next; }
void GDflipbook_set_state_b(int next) { g_next_tex_id = next; }
int GDflipbook_get_state_a(void) { return g_next_geom_id; }
int GDflipbook_get_state_b(void) { return g_next_tex_id; }
}
