// The graphics display: views with cameras, camera flipbooks of frames, graphics-display
// objects with their transforms, properties, modes, textures and render caches of primitive
// records, and the C calls that the flipbook reader, the replay module and the player use.
// Reference-counted pieces are freed by their last release. All calls run on the kernel thread.
#pragma once

#include <cstddef>

#include "kit/kernel/om.h"

extern "C" {

// Primitive kinds of render-cache records.
enum GDprim_kind {
  GD_PRIM_POINTS = 0,
  GD_PRIM_POLYLINE = 1,
  GD_PRIM_DISJOINT_LINES = 2,
  GD_PRIM_TRISTRIP = 3,
  GD_PRIM_SPHERES = 4,
  GD_PRIM_IMAGE = 5,
  GD_PRIM_TEXT = 6,
  GD_PRIM_IMAGE_TILED = 7,
  GD_PRIM_POLYGONS = 8,
  GD_PRIM_VOLUME = 9,
  GD_PRIM_TRIANGLES = 10,
  GD_PRIM_QUADS = 11,
  GD_PRIM_KINDS = 12
};

// Ownership words of record arrays: 0 none, 1 in the cache's arena, 3 malloc'ed (freed with the
// cache).
enum { GD_OWN_NONE = 0, GD_OWN_ARENA = 1, GD_OWN_HEAP = 3 };

// One primitive of a render cache. Every array carries its element count (`*_n`: triples for
// float-triple arrays (vertices, normals, colours, cell normals, cell colours); floats, ints or
// bytes for the others, u-v and u-v-w counted in floats): drawing never reads past it.
struct GDprim {
  char name[128];
  int kind;
  int nrecords;
  int nverts;
  int dims[3];
  int nspace;
  float* verts; int verts_own; int verts_n;
  int ncells;
  int* cells; int cells_own; int cells_n;
  float* normals; int normals_own; int normals_n;
  float* radii; int radii_own; int radii_n;
  float* colors; int colors_own; int colors_n;
  unsigned char* pixels4; int pixels4_own; int pixels4_n;
  unsigned char* pixels3; int pixels3_own; int pixels3_n;
  float* cell_normals; int cell_normals_own; int cell_normals_n;
  float* cell_colors; int cell_colors_own; int cell_colors_n;
  int segment_colors;
  int data_type;
  int data_size;
  void* data; int data_own; int data_n;
  int* quad_cells; int quad_cells_own; int quad_cells_n;
  float* trans; int trans_own; int trans_n;
  float* uv; int uv_own; int uv_n;
  float* uvw; int uvw_own; int uvw_n;
  int has_extent;
  float extent_min[3];
  float extent_max[3];
  int surface;
  int lines;
  int tiling[8];
  float tiling_matrix[16];
  int label_words[3];
  float label_offset[3];
  int checked;  // 0 unchecked, 1 drawable, -1 refused (set by the drawing code)
  int unit_normals;  // set with `checked` = 1: 1 when every normal drawn is of length 1
};

struct GDview;
typedef void (*GDdraw_func)(void* renderer, const GDprim* prim);

struct GDcache_rec {
  GDprim* prims;  // `prims[0].nrecords` records
  int kind2d;
  GDdraw_func func2d;
  int kind3d;
  GDdraw_func func3d;
  GDcache_rec* next;
};

struct GDcache_chunk;
struct GDcache {
  int refs;
  int id;
  GDcache_rec* first;
  GDcache_rec* last;
  GDcache_chunk* chunks;
};

struct GDxform {
  int refs;
  OMobj_id obj_id;
  float mat[16];  // row by row, row-vector convention (kit/kernel/mat4.h)
  float xlate[3];
  float center[3];
  float mat2[16];
  int rspace;
  float dcenter[3];
  int word;
  float mat3[16];
  float ocenter[3];
};

struct GDprops {
  int refs;
  OMobj_id obj_id;
  int mask;
  int word1;
  float color[3];
  float hi1_col[3];
  float hi2_col[3];
  float material[4];  // ambient, diffuse, specular, exponent
  float spec_col[3];
  float trans;  // transparency 0 opaque .. 1 invisible
  int draw_mode;
  int line_width;
  int line_style;  // 0 solid, 1 dashed, 2 dotted, 3 dash-dot
  int line_aa;
  float dir_pt_size;
  int subdiv;
  int cull;  // 0 none, 1 back, 2 front
  int jitter;
  int vox_interp;
  int ray_algo;
  int ray_norm;
  int fat_ray;
  float sfp_absorb;
  float sfp_emit;
  char font[128];
  int inherit;
  int word2;
  int changed;  // set by the setters, cleared by GDprops_update
};

// Object mode slots of GDmodes::mode.
enum { GD_MODE_POINT = 0, GD_MODE_LINE = 1, GD_MODE_SURF = 2, GD_MODE_VOLUME = 3, GD_MODE_BOUNDS = 4 };

struct GDmodes {
  int refs;
  OMobj_id obj_id;
  int mask;
  int mode[5];  // per slot: 0 inherit, 1 off, 2 on (surface: 2 flat, 3 Gouraud)
  int normals;
  int word1;
  int outline;
  int word2;
  int changed;
};

struct GDtexture {
  int refs;
  int id;
  int words[10];  // dimensionality, components, three sizes, five rendering settings
  unsigned char* pixels;  // kit array
  unsigned char* colormap;  // kit array of 1024 bytes or null
};

struct GDlight {
  int type;  // 0 off, 1 directional, 2 point, 3 ambient
  int state;
  float col[3];
  float dir[3];  // direction towards the light (directional) or position (point)
};

struct GDobject {
  OMobj_id obj_id;
  OMobj_id dmap;
  int geom_id;
  int tex_id;
  int renderer;  // the geometry-cache slot it was filled for
  GDcache* caches[4];
  int kit_words[2];
  GDxform* xform;
  GDprops* props;
  GDmodes* modes;
  GDxform* xform2;
  GDtexture* texture;
  int cached;
  int nchildren;
  GDobject** children;
  int has_alt;
  GDobject* alt;
  char name[128];
  int extent_valid;
  float extent_min[3];
  float extent_max[3];
  int space;
  int active;
  int visible;
  int word1;
  int type;
  int dith_tech;
  int interp_type;
  float missing_val;
  float missing_rgb[3];
  int tmap_method;
  int tri_subdiv_type;
  int tri_subdiv_aval;
  int tri_subdiv_fval;
  int xform_mode;
  int extent_dim;
  int word2;
};

struct GDframe {
  int nobjs;
  GDobject** objs;
  GDframe* next;
};

struct GDflipbook {
  int nframes;
  GDframe* first;
  GDframe* last;
  GDframe* cur;
  GDframe* prev;
};

enum { GD_CAMERA_3D = 0, GD_CAMERA_2D = 1 };

struct GDcamera {
  int kind;
  int nobjs;
  GDobject** objs;  // the camera's own objects (not owned)
  GDflipbook* flipbook;
  float from[3];
  float at[3];
  float up[3];
  float fov;      // degrees, perspective
  int perspec;    // 1 perspective, 0 orthographic
  float hither;
  float yon;
  float norm_scale;
  int auto_norm;
};

enum { GD_RENDERER_SOFTWARE = 0, GD_RENDERER_OPENGL = 1 };

struct GDview {
  OMobj_id obj_id;
  int ncameras;
  GDcamera** cameras;
  int frame_count;
  int cur_frame;
  int replay_mode;
  int renderer;  // index of the objects' geometry-cache slot this view draws
  float back_col[3];
  void* disc_frame_manager;
  int load_pending;
  GDlight lights[4];
  int nredraws;  // redraws requested (GDview_enter_replay and changes)
  int redraw_held;  // the view module's `mode` is 0: redraws wait until it is 1 again
  int redraw_pending;
};

// ---- render caches
GDcache* GDcache_create(void);
void* GDcache_alloc(GDcache* cache, std::size_t size);
// Appends a cache record of `prims` (`prims[0].nrecords` records) and looks the drawing
// functions of both kinds up in the view's renderer tables. 1 on success.
int GDcache_append_prim(GDview* view, GDcache* cache, GDprim* prims, int kind2d, int kind3d);
void GDcache_ref(GDcache* cache);
void GDcache_unref(GDcache* cache);

// ---- transforms
GDxform* GDxform_alloc(OMobj_id id);
void GDxform_ref_inc(GDxform* xform);
void GDxform_ref_dec(GDxform* xform);
int GDxform_set_xlate(GDxform* xform, const float* xyz);
int GDxform_set_center(GDxform* xform, const float* xyz);
int GDxform_set_matrix(GDxform* xform, const float* m16);
// The transform as one matrix: translate(-center) . mat . translate(center + xlate).
void GDxform_get_full(const GDxform* xform, float out[16]);

// ---- properties
GDprops* GDprops_alloc(OMobj_id id);
void GDprops_ref_inc(GDprops* props);
void GDprops_ref_dec(GDprops* props);
void GDprops_reset(GDprops* props);
void GDprops_update(GDprops* props);
void GDprops_set_color(GDprops* props, const float* rgb);
void GDprops_set_hi1_col(GDprops* props, const float* rgb);
void GDprops_set_hi2_col(GDprops* props, const float* rgb);
void GDprops_set_material(GDprops* props, const float* material);
void GDprops_set_specular_color(GDprops* props, const float* rgb);
void GDprops_set_transparency(GDprops* props, float value);
void GDprops_set_draw_mode(GDprops* props, int value);
void GDprops_set_line_width(GDprops* props, int value);
void GDprops_set_line_style(GDprops* props, int value);
void GDprops_set_line_aa(GDprops* props, int value);
void GDprops_set_dir_pt_size(GDprops* props, float value);
void GDprops_set_subdiv(GDprops* props, int value);
void GDprops_set_cull(GDprops* props, int value);
void GDprops_set_jitter(GDprops* props, int value);
void GDprops_set_vox_interp(GDprops* props, int value);
void GDprops_set_ray_algo(GDprops* props, int value);
void GDprops_set_ray_norm(GDprops* props, int value);
void GDprops_set_fat_ray(GDprops* props, int value);
void GDprops_set_sfp_absorb(GDprops* props, float value);
void GDprops_set_sfp_emit(GDprops* props, float value);
void GDprops_set_font(GDprops* props, const char* font);
void GDprops_set_inherit(GDprops* props, int value);

// ---- modes
GDmodes* GDmodes_alloc(OMobj_id id);
void GDmodes_ref_inc(GDmodes* modes);
void GDmodes_ref_dec(GDmodes* modes);
void GDmodes_set_normals(GDmodes* modes, int value);
void GDmodes_set_outline(GDmodes* modes, int value);
void GDmodes_update(GDmodes* modes);

// ---- textures
GDtexture* GDtexture_alloc(void);
void GDtexture_ref_inc(GDtexture* texture);
void GDtexture_ref_dec(GDtexture* texture);

// Writes of network values below the object `id` (a transform's, properties' or modes' group);
// 1 when written, 0 when the object has no such value. A null id writes nothing and answers 1.
int GDset_int_val(OMobj_id id, const char* name, int value);
int GDset_int_array(OMobj_id id, const char* name, int n, const int* values);
int GDset_float_array(OMobj_id id, const char* name, int n, const float* values);

// ---- objects
GDobject* GDobject_alloc(void);
// Adds a reference to a data map (the kit keeps none: answers 1).
int GDobject_dmap_ref(OMobj_id dmap);
// Frees an object tree: drops its attribute and cache references, frees its alternate and
// children.
void GDobject_free(GDobject* object);

// ---- views and cameras
typedef void (*GDview_delete_hook)(GDview* view);
typedef void* (*GDlocal_init)(OMobj_id id);
// The view structure kept for a network object, made with `init` on the first call (null id
// or init failing: null).
void* GDget_local(OMobj_id id, GDlocal_init init);
void* GDview_init(OMobj_id id);
GDview* GDview_create(void);
// Runs the delete hook, frees the frames, cameras and the structure.
void GDview_delete(GDview* view);
GDcamera* GDcamera_create(GDview* view, int kind);
int GDcamera_add_object(GDcamera* camera, GDobject* object);
int GDview_get_frame_count(GDview* view);
int GDview_get_cur_frame(GDview* view);
void GDview_set_frame_count(GDview* view, int count);
void GDview_set_replay_mode(GDview* view, int mode);
// Selects frame `frame` (clamped to the flipbook) on every camera; the previous one is kept.
void GDview_set_frame(GDview* view, int frame);
void GDview_enter_replay(GDview* view);
void GDview_free_frames(GDview* view);
void GDview_set_delete_hook(GDview_delete_hook hook);
// Deletes the view's disc frame manager through the delete hook (when the view has one) and
// clears the view's pointer; the rest of the view stays.
void GDview_free_disc_frame_manager(GDview* view);
void GDcamera_free_frames(GDflipbook* flipbook);
GDflipbook* GDflipbook_alloc(void);
// Appends a frame of `n` object slots (zeroed) to the flipbook.
GDframe* GDflipbook_add_frame(GDflipbook* flipbook, int n);
// The kit's next geometry id (a) and next texture id (b).
void GDflipbook_set_state_a(int next_geom_id);
void GDflipbook_set_state_b(int next_tex_id);
int GDflipbook_get_state_a(void);
int GDflipbook_get_state_b(void);
}
