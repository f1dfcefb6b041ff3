// GFA objects: the in-memory form of one piece of flipbook geometry (mesh, polyhedron,
// polytriangle, sphere, label, volume, image, polygon, quad, triangle, tiled image). Plain
// records with owned heap arrays; lists grow through the adding operations below.
#pragma once

extern "C" {

enum GFAtype {
  GFA_MESH = 1,
  GFA_POLYH = 2,
  GFA_POLYTRI = 3,
  GFA_SPHERE = 4,
  GFA_LABEL = 5,
  GFA_VOLUME = 6,
  GFA_IMAGE = 7,
  GFA_POLYGON = 8,
  GFA_QUAD = 9,
  GFA_TRIANGLE = 10,
  GFA_IMAGE_TILED = 11,
};

// Bits of the flag word `data`.
enum GFAflag {
  GFA_NORMALS = 0x1,
  GFA_COLORS = 0x2,
  GFA_UVS = 0x4,
  GFA_UVWS = 0x8,
  GFA_NO_RADII = 0x20,
  GFA_PRIM_DATA = 0x40,
  GFA_VERTEX_DATA = 0x80,
  GFA_VERTEX_TRANS = 0x100,
  GFA_CELL_COLORS = 0x200,
  GFA_CELL_NORMALS = 0x400,
  GFA_SEGMENT_COLORS = 0x800,
};

// Polyline cell colour mode that stores one colour per segment.
enum { GFA_POLYLINE_SEGMENT_COLORS = 2048 };

// List kinds; capacity and count are in items.
struct GFAtriple_list {  // 3 floats per item
  int cap;
  int n;
  float* data;
};
struct GFAscalar_list {  // one 4-byte float or int per item
  int cap;
  int n;
  void* data;
};
struct GFAdata_list {  // items of `vsize` bytes, of value type `vtype`
  int cap;
  int n;
  int vtype;
  int vsize;
  char* data;
};
struct GFAlabel_list {
  int cap;
  int n;
  char** data;
};
struct GFApoly_list {  // per polygon its vertex count then its indices, closed by a 0
  int total;
  int npolys;
  int nrefs;
  int* data;
};

// One value record: three words and `size` bytes. Records lie back to back in the object's
// `vals` block (each 12 + size bytes, unaligned); read them with GFAval_at.
struct GFAval {
  int word1;
  int size;
  int word3;
  const char* bytes;
};

struct GFAmesh {
  int dim_a, dim_b;
  GFAtriple_list verts, normals, colors;
  GFAscalar_list uvs;  // floats, 2 or 3 per vertex
  GFAdata_list vdata;
  GFAscalar_list pdata;  // ints
  GFAscalar_list trans;  // floats
};

struct GFApolyh {
  GFAtriple_list verts, normals, colors;
  GFAscalar_list uvs;
  GFApoly_list plist;
  GFAdata_list vdata;
  GFAscalar_list pdata;
  GFAscalar_list trans;
};

struct GFApolytri {
  int npts, pts_cap;
  GFAtriple_list* pts_verts;
  GFAtriple_list* pts_colors;
  GFAtriple_list* pts_normals;
  GFAscalar_list* pts_uvs;
  GFAtriple_list* pts_ccolors;
  GFAtriple_list* pts_cnormals;
  int npls, pls_cap;
  GFAtriple_list* pls_verts;
  GFAtriple_list* pls_colors;
  GFAtriple_list* pls_ccolors;
  GFAtriple_list dl_verts, dl_colors, dl_ccolors;
  GFAdata_list* pts_vdata;
  GFAscalar_list* pts_pdata;
  GFAdata_list* pls_vdata;
  GFAscalar_list* pls_pdata;
  GFAdata_list dl_vdata;
  GFAscalar_list dl_pdata;
  GFAscalar_list* pts_trans;
};

struct GFAsphere {
  GFAtriple_list verts;
  GFAscalar_list radii;
  GFAtriple_list colors, normals;
  GFAdata_list vdata;
  GFAscalar_list trans;
  GFAtriple_list ccolors;
};

struct GFAlabel {
  int words[3];
  GFAlabel_list labels;
  GFAtriple_list verts;  // positions
  GFAtriple_list offsets;
  GFAtriple_list colors;
};

struct GFAvolume {  // also the image: words are format, width, height
  int words[3];
  GFAtriple_list verts;
  GFAdata_list vdata;
};

struct GFApolygon {  // polygon, quad and triangle
  GFAtriple_list verts, normals, colors;
  GFAscalar_list uvs;
  GFAscalar_list cells;  // ints
  GFAtriple_list ccolors;
  GFAdata_list vdata;
};

struct GFAimage_tiled {
  int format;
  int dims[3];
  int tiling[8];
  float matrix[16];
  GFAtriple_list verts;
  GFAdata_list vdata;
};

struct GFAobj {
  int type;
  int data;
  float extent[6];
  int has_extent;
  int has_surface;
  int has_lines;
  int nspace;
  char* name;
  char* groupname;
  char* vals;
  int nvals;
  union {
    GFAmesh mesh;
    GFApolyh polyh;
    GFApolytri ptri;
    GFAsphere sphere;
    GFAlabel label;
    GFAvolume volume;  // types 6 and 7
    GFApolygon polygon;
    GFAimage_tiled tiled;
  } u;
  int refcount;
};

// Appends `n` colours from `data` to a triple list (the packed and float appenders below).
typedef int (*GFAcolor_appender)(GFAtriple_list* list, void* data, int n, int take);
int GFAlist_add_packed_colors(GFAtriple_list* list, void* data, int n, int take);
int GFAlist_add_float_colors(GFAtriple_list* list, void* data, int n, int take);

// The adding operations answer 1 when the data was added and 0 when it was refused (wrong
// type or part, with a message) or an allocation failed. With `take` set the object owns (or
// frees) the caller's array in either case.

GFAobj* GFAcreate_obj(int type, const float* extent);
GFAobj* GFAcreate_label(const float* extent, int w1, int w2, int w3);
GFAobj* GFAcreate_volume(const float* extent, int d1, int d2, int d3);
GFAobj* GFAcreate_image(const float* extent, int format, int width, int height);
GFAobj* GFAcreate_image_tiled(const float* extent, int format, int d1, int d2, int d3, const int* tiling,
                              const float* matrix);
int GFAset_name(GFAobj* obj, const char* name);
int GFAset_groupname(GFAobj* obj, const char* name);
void GFAset_surface_flag(GFAobj* obj, int flag);
void GFAset_lines_flag(GFAobj* obj, int flag);
void GFAset_nspace(GFAobj* obj, int nspace);
// Sets the mesh dimensions (A, B).
void GFAset_mesh_dims(GFAobj* obj, int dim_a, int dim_b);

int GFAadd_vertices(GFAobj* obj, float* data, int n, int take);
int GFAadd_normals(GFAobj* obj, float* data, int n, int take);
int GFAadd_vertex_colors(GFAobj* obj, void* data, int n, GFAcolor_appender appender, int take);
int GFAadd_float_vertex_colors(GFAobj* obj, float* data, int n, int take);
int GFAadd_colors(GFAobj* obj, float* data, int n, int take);
int GFAadd_uvs(GFAobj* obj, float* data, int n, int take);
int GFAadd_uv_pairs(GFAobj* obj, float* data, int n, int take);
int GFAadd_radii(GFAobj* obj, float* data, int n, int take);
int GFAadd_vertex_data(GFAobj* obj, void* data, int n, int vtype, int vsize, int take);
int GFAadd_prim_data(GFAobj* obj, int* data, int n, int take);
int GFAadd_vertex_trans(GFAobj* obj, float* data, int n, int take);
int GFAadd_polygon_cells(GFAobj* obj, int* data, int n, int take);
int GFAadd_labels(GFAobj* obj, char** strings, int n, int take);
int GFAadd_label_strings(GFAobj* obj, const char* string, const float* position, const float* offset,
                         const float* color);
int GFAadd_label_set(GFAobj* obj, char** strings, float* positions, float* offsets, float* colors, int n,
                     int take);
int GFAadd_vertex_set(GFAobj* obj, float* verts, float* normals, void* packed_colors, int n, int take);
int GFAadd_to_valist(GFAdata_list* list, void* data, int n, int vtype, int vsize, int hint, int take);
// Adopts `data` (P polygons, R vertex references, P + R + 1 ints) as the polyhedron's list.
int GFAadd_polyh_list(GFAobj* obj, int* data, int npolys, int nrefs, int take);

int GFAadd_polytriangles(GFAobj* obj, float* verts, float* normals, float* colors, float* ccolors,
                         float* cnormals, int n, int take);
int GFAadd_polylines(GFAobj* obj, float* verts, float* colors, float* ccolors, int ccolor_mode, int n,
                     int take);
int GFAadd_disjoint_lines(GFAobj* obj, float* verts, float* colors, float* ccolors, int n, int take);
int GFAadd_polytriangle_uvs(GFAobj* obj, int strip, float* data, int n, int take);
int GFAadd_polytriangle_uvws(GFAobj* obj, int strip, float* data, int n, int take);
int GFAadd_polytriangle_ints(GFAobj* obj, int strip, int* data, int n, int take);
int GFAadd_polytriangle_prim_data(GFAobj* obj, int strip, int* data, int n, int take);
int GFAadd_polytriangle_vertex_data(GFAobj* obj, int strip, void* data, int n, int vtype, int vsize, int take);
int GFAadd_polytriangle_vertex_trans(GFAobj* obj, int strip, float* data, int n, int take);
int GFAadd_polyline_vertex_data(GFAobj* obj, int line, void* data, int n, int vtype, int vsize, int take);
int GFAadd_polyline_prim_data(GFAobj* obj, int line, int* data, int n, int take);
int GFAadd_disjoint_line_values(GFAobj* obj, void* data, int n, int vtype, int vsize, int take);
int GFAadd_disjoint_line_prim_data(GFAobj* obj, int* data, int n, int take);

// Reads value record `index` of the object (0 <= index < nvals).
GFAval GFAval_at(const GFAobj* obj, int index);
// Bytes of the object's value records (the sum of 12 + size).
int GFAvals_size(const GFAobj* obj);

// Drops one reference; at zero checks the object (when verification is on) and frees it.
// 0 when the object was freed, 1 otherwise.
int GFAdestroy_obj(GFAobj* obj);
}
