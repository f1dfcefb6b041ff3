/*
 * Creates GFA objects, sets their scalar fields and names, reads their value records and releases
 * them. A create call hands back a zeroed object holding one reference, and the specialised
 * creators then fill the part of the union that belongs to their type. That type word governs all
 * later work on the body, because it alone tells which union member is live. Appending geometry to
 * the lists is left to the adding operations. GFAdestroy_obj ends the life of an object, freeing
 * lists, names and value block only when the last reference goes.
 */
#include "flipbook/gfa_obj.h"

#include <cstdlib>
#include <initializer_list>
#include <cstring>

#include "flipbook/gfa_alloc.h"
#include "flipbook/gfa_check.h"
#include "flipbook/gfa_env.h"
#include "flipbook/gfa_list.h"

namespace {

// Goes by npts and npls, not by the capacities: entries past the counts are still zeroed and own
// nothing. The lists inside each entry must go before the arrays that hold them.
void free_polytri(GFApolytri* p) {
  for (int i = 0; i < p->npts; ++i) {
    GFAlist_free_triples(&p->pts_verts[i]);
    GFAlist_free_triples(&p->pts_colors[i]);
    GFAlist_free_triples(&p->pts_normals[i]);
    GFAlist_free_scalars(&p->pts_uvs[i]);
    GFAlist_free_triples(&p->pts_ccolors[i]);
    GFAlist_free_triples(&p->pts_cnormals[i]);
    GFAlist_free_data(&p->pts_vdata[i]);
    GFAlist_free_scalars(&p->pts_pdata[i]);
    GFAlist_free_scalars(&p->pts_trans[i]);
  }
  for (int i = 0; i < p->npls; ++i) {
    GFAlist_free_triples(&p->pls_verts[i]);
    GFAlist_free_triples(&p->pls_colors[i]);
    GFAlist_free_triples(&p->pls_ccolors[i]);
    GFAlist_free_data(&p->pls_vdata[i]);
    GFAlist_free_scalars(&p->pls_pdata[i]);
  }
  for (void* a : {static_cast<void*>(p->pts_verts), static_cast<void*>(p->pts_colors),
                  static_cast<void*>(p->pts_normals), static_cast<void*>(p->pts_uvs),
                  static_cast<void*>(p->pts_ccolors), static_cast<void*>(p->pts_cnormals),
                  static_cast<void*>(p->pts_vdata), static_cast<void*>(p->pts_pdata),
                  static_cast<void*>(p->pts_trans), static_cast<void*>(p->pls_verts),
                  static_cast<void*>(p->pls_colors), static_cast<void*>(p->pls_ccolors),
                  static_cast<void*>(p->pls_vdata), static_cast<void*>(p->pls_pdata)})
    std::free(a);
  GFAlist_free_triples(&p->dl_verts);
  GFAlist_free_triples(&p->dl_colors);
  GFAlist_free_triples(&p->dl_ccolors);
  GFAlist_free_data(&p->dl_vdata);
  GFAlist_free_scalars(&p->dl_pdata);
}

// Releases what the live union member owns, but not the object itself. A list added to one of
// these structs needs a matching line here, or it leaks.
void free_body(GFAobj* obj) {
  switch (obj->type) {
    case GFA_MESH: {
      GFAmesh& m = obj->u.mesh;
      GFAlist_free_triples(&m.verts);
      GFAlist_free_triples(&m.normals);
      GFAlist_free_triples(&m.colors);
      GFAlist_free_scalars(&m.uvs);
      GFAlist_free_data(&m.vdata);
      GFAlist_free_scalars(&m.pdata);
      GFAlist_free_scalars(&m.trans);
      break;
    }
    case GFA_POLYH: {
      GFApolyh& m = obj->u.polyh;
      GFAlist_free_triples(&m.verts);
      GFAlist_free_triples(&m.normals);
      GFAlist_free_triples(&m.colors);
      GFAlist_free_scalars(&m.uvs);
      std::free(m.plist.data);
      GFAlist_free_data(&m.vdata);
      GFAlist_free_scalars(&m.pdata);
      GFAlist_free_scalars(&m.trans);
      break;
    }
    case GFA_POLYTRI:
      free_polytri(&obj->u.ptri);
      break;
    case GFA_SPHERE: {
      GFAsphere& s = obj->u.sphere;
      GFAlist_free_triples(&s.verts);
      GFAlist_free_scalars(&s.radii);
      GFAlist_free_triples(&s.colors);
      GFAlist_free_triples(&s.normals);
      GFAlist_free_data(&s.vdata);
      GFAlist_free_scalars(&s.trans);
      GFAlist_free_triples(&s.ccolors);
      break;
    }
    case GFA_LABEL: {
      GFAlabel& l = obj->u.label;
      // Each string is its own heap block, so the strings go first, while the pointer array can
      // still be read.
      for (int i = 0; i < l.labels.n; ++i) std::free(l.labels.data[i]);
      std::free(l.labels.data);
      GFAlist_free_triples(&l.verts);
      GFAlist_free_triples(&l.offsets);
      GFAlist_free_triples(&l.colors);
      break;
    }
    // Images keep their data in the volume member, so both types are freed through it.
    case GFA_VOLUME:
    case GFA_IMAGE:
      GFAlist_free_triples(&obj->u.volume.verts);
      GFAlist_free_data(&obj->u.volume.vdata);
      break;
    case GFA_POLYGON:
    case GFA_QUAD:
    case GFA_TRIANGLE: {
      GFApolygon& p = obj->u.polygon;
      GFAlist_free_triples(&p.verts);
      GFAlist_free_triples(&p.normals);
      GFAlist_free_triples(&p.colors);
      GFAlist_free_scalars(&p.uvs);
      GFAlist_free_scalars(&p.cells);
      GFAlist_free_triples(&p.ccolors);
      GFAlist_free_data(&p.vdata);
      break;
    }
    case GFA_IMAGE_TILED:
      GFAlist_free_triples(&obj->u.tiled.verts);
      GFAlist_free_data(&obj->u.tiled.vdata);
      break;
    default:
      break;
  }
}

// Copies the bytes because a record may start at any address; reading through an int pointer would
// need alignment.
int32_t load_word(const char* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

extern "C" {

// The lists rely on the zeroed memory: count 0, capacity 0 and a null pointer make an empty list.
// Without an extent, has_extent stays 0.
GFAobj* GFAcreate_obj(int type, const float* extent) {
  GFAobj* obj = static_cast<GFAobj*>(GFAcalloc(1, sizeof(GFAobj), "GFAcreate_obj: malloc failed creating object"));
  if (!obj) return nullptr;
  obj->type = type;
  obj->refcount = 1;
  if (extent) {
    std::memcpy(obj->extent, extent, sizeof obj->extent);
    obj->has_extent = 1;
  }
  return obj;
}

GFAobj* GFAcreate_label(const float* extent, int w1, int w2, int w3) {
  GFAobj* obj = GFAcreate_obj(GFA_LABEL, extent);
  if (obj) {
    obj->u.label.words[0] = w1;
    obj->u.label.words[1] = w2;
    obj->u.label.words[2] = w3;
  }
  return obj;
}

GFAobj* GFAcreate_volume(const float* extent, int d1, int d2, int d3) {
  GFAobj* obj = GFAcreate_obj(GFA_VOLUME, extent);
  if (obj) {
    obj->u.volume.words[0] = d1;
    obj->u.volume.words[1] = d2;
    obj->u.volume.words[2] = d3;
  }
  return obj;
}

// Fills the volume member, whose three words mean format, width and height for an image.
GFAobj* GFAcreate_image(const float* extent, int format, int width, int height) {
  GFAobj* obj = GFAcreate_obj(GFA_IMAGE, extent);
  if (obj) {
    obj->u.volume.words[0] = format;
    obj->u.volume.words[1] = width;
    obj->u.volume.words[2] = height;
  }
  return obj;
}

GFAobj* GFAcreate_image_tiled(const float* extent, int format, int d1, int d2, int d3, const int* tiling,
                              const float* matrix) {
  GFAobj* obj = GFAcreate_obj(GFA_IMAGE_TILED, extent);
  if (obj) {
    GFAimage_tiled& t = obj->u.tiled;
    t.format = format;
    t.dims[0] = d1;
    t.dims[1] = d2;
    t.dims[2] = d3;
    // Copies 8 ints here and 16 floats below, so the caller's arrays must be at least that long. A
    // null pointer leaves zeros.
    if (tiling) std::memcpy(t.tiling, tiling, sizeof t.tiling);
    if (matrix) std::memcpy(t.matrix, matrix, sizeof t.matrix);
  }
  return obj;
}

// The copy is made before the old name is freed, so a failed allocation keeps the old name, and
// passing the object's own current name works. A null name that yields a null copy is not a
// failure: it clears the field.
int GFAset_name(GFAobj* obj, const char* name) {
  char* copy = GFAstrdup(name, "malloc fails allocating object name");
  if (name && !copy) return 0;
  std::free(obj->name);
  obj->name = copy;
  return 1;
}

int GFAset_groupname(GFAobj* obj, const char* name) {
  char* copy = GFAstrdup(name, "malloc fails allocating group name");
  if (name && !copy) return 0;
  std::free(obj->groupname);
  obj->groupname = copy;
  return 1;
}

void GFAset_surface_flag(GFAobj* obj, int flag) { obj->has_surface = flag; }
void GFAset_lines_flag(GFAobj* obj, int flag) { obj->has_lines = flag; }
void GFAset_nspace(GFAobj* obj, int nspace) { obj->nspace = nspace; }

void GFAset_mesh_dims(GFAobj* obj, int dim_a, int dim_b) {
  // The dimensions lie in the union, so writing them to another type would overwrite its body; in
  // a polytriangle they would land on npts and pts_cap.
  if (obj->type != GFA_MESH) return;
  obj->u.mesh.dim_a = dim_a;
  obj->u.mesh.dim_b = dim_b;
}

GFAval GFAval_at(const GFAobj* obj, int index) {
  const char* p = obj->vals;
  // Records vary in length, so reaching one means stepping over all before it. With sizes 4 and 8
  // in records 0 and 1, record 1 starts at byte 16 and record 2 at 16 + 20 = 36. The returned
  // `bytes` points into the object's block and dies with it.
  for (int i = 0; i < index; ++i) p += 12 + load_word(p + 4);
  return GFAval{load_word(p), load_word(p + 4), load_word(p + 8), p + 12};
}

// Sizes 4 and 8 give 16 + 20 = 36 bytes.
int GFAvals_size(const GFAobj* obj) {
  if (!obj->vals) return 0;
  int total = 0;
  const char* p = obj->vals;
  for (int i = 0; i < obj->nvals; ++i) {
    int step = 12 + load_word(p + 4);
    total += step;
    p += step;
  }
  return total;
}

// A null object answers 1, the same as one that still has references.
int GFAdestroy_obj(GFAobj* obj) {
  if (!obj) return 1;
  if (--obj->refcount > 0) return 1;
  // Must run before free_body, while the lists can still be read; its result does not stop the
  // release.
  if (GFAverify_on()) GFAcheck_obj(obj, 0, nullptr);
  free_body(obj);
  std::free(obj->name);
  std::free(obj->groupname);
  std::free(obj->vals);
  std::free(obj);
  return 0;
}
}
