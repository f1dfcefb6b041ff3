// The scenes of the picture tests: one per primitive kind, and lighting, transparency, the
// two projections and the top object's transform. Shared by the software and window tests.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "gd/gd_scene.h"

namespace gdtest {

// Builds a table of small scenes, each a name paired with a callback that fills a Scene handed to
// it, so nothing is created until a test runs the callback. A callback makes a primitive, copies
// extra arrays (pixels, data, texture coordinates) into that primitive's cache, and adds it to the
// scene with optional properties. Settings that belong to the object, such as transform, modes and
// texture, are attached afterwards through the object the add returns. Camera, light and
// background changes go straight into the Scene. Two helpers supply the cube and the tiled image
// that several entries have in common.
struct NamedScene {
  const char* name;
  std::function<void(Scene&)> build;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// NamedScene. Parameterised tests then report the scene's name, not the raw bytes of the struct.
inline void PrintTo(const NamedScene& s, std::ostream* os) { *os << s.name; }

// The default f is an empty std::function, which tests false and is skipped. Otherwise f adjusts
// the new properties before the caller hands them to an object.
inline GDprops* props_with(float r, float g, float b, std::function<void(GDprops*)> f = {}) {
  GDprops* p = props_color(r, g, b);
  if (f) f(p);
  return p;
}

// Returns 72 floats, 24 vertices of three. Corners are repeated per face so that each vertex can
// carry the flat normal of its own face. Both output vectors are appended to, and the indices
// count from 0, so pass them in empty.
inline std::vector<float> cube_quads(std::vector<int>& cells, std::vector<float>& normals) {
  // Six faces of the cube [-2, 2]^3 with their own four vertices each.
  static const float n6[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  std::vector<float> v;
  for (int f = 0; f < 6; ++f) {
    // Faces come in pairs per axis, and s is the sign of the face's normal. For f = 3, ax is 1 and
    // s is -1, so the face lies at y = -2 with u = z and w = x.
    int ax = f / 2;
    float s = n6[f][ax];
    int u = (ax + 1) % 3, w = (ax + 2) % 3;
    // The corners run in the same order for both faces of an axis, so the winding seen from
    // outside differs between them. The outward direction is carried by the normals.
    float corners[4][2] = {{-2, -2}, {2, -2}, {2, 2}, {-2, 2}};
    for (auto& c : corners) {
      float p[3];
      p[ax] = 2 * s;
      p[u] = c[0];
      p[w] = c[1];
      v.insert(v.end(), p, p + 3);
      normals.insert(normals.end(), n6[f], n6[f] + 3);
    }
    // Face f owns vertices 4f to 4f + 3, so face 2 adds the indices 8, 9, 10 and 11.
    for (int k = 0; k < 4; ++k) cells.push_back(f * 4 + k);
  }
  return v;
}

// Adds an orange cube with its own transform and returns the object, so that a scene can go on to
// change its properties or modes.
inline GDobject* cube_object(Scene& s) {
  std::vector<int> cells;
  std::vector<float> normals;
  std::vector<float> v = cube_quads(cells, normals);
  Prim pr = make_prim(GD_PRIM_QUADS, v);
  set_quad_cells(pr, cells, 4);
  set_normals(pr, normals);
  GDobject* o = s.add(pr, props_color(0.9f, 0.6f, 0.2f));
  o->xform = GDxform_alloc(OMnull_obj);
  // The pointer is stored in the object directly, so the object's hold on the transform is counted
  // by hand.
  GDxform_ref_inc(o->xform);
  // Turned 30 degrees about y, then 20 about x, so three faces show.
  float cy = 0.8660254f, sy = 0.5f, cx = 0.9396926f, sx = 0.3420201f;
  // Row-vector convention: the y turn times the x turn. The third column, about -0.47, 0.34 and
  // 0.81, says how far the x, y and z normals face +z, so from there the -x, +y and +z faces are
  // seen.
  float m[16] = {cy, sy * sx, -sy * cx, 0, 0, cx, sx, 0, sy, -cy * sx, cy * cx, 0, 0, 0, 0, 1};
  GDxform_set_matrix(o->xform, m);
  return o;
}

// A 2 x 2 image of three-byte pixels repeated 3 x 2 times over [-3, 3] x [-2, 2].
inline Prim tiles_prim() {
  // An image primitive takes just two vertices, opposite corners of the rectangle it fills.
  Prim pr = make_prim(GD_PRIM_IMAGE_TILED, {-3, -2, 0, 3, 2, 0});
  std::vector<unsigned char> px = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  pr.prim->dims[0] = pr.prim->dims[1] = 2;
  pr.prim->pixels3 = arena_copy(pr.cache, px);
  // Counts bytes, not pixels: 2 x 2 pixels of 3 bytes make 12.
  pr.prim->pixels3_n = 12;
  // Three repeats over 6 units and two over 4 make each tile 2 x 2 units, so every image pixel
  // covers a unit square.
  pr.prim->tiling[0] = 3;
  pr.prim->tiling[1] = 2;
  return pr;
}

// The callbacks capture nothing and create their primitives, properties and textures anew on each
// call, so one entry can fill several scenes without shared state. The names are distinct, which
// lets them identify a scene.
inline std::vector<NamedScene> picture_scenes() {
  std::vector<NamedScene> out;
  // The second list runs parallel to the first: five positions and five colours, three floats
  // each.
  out.push_back({"points", [](Scene& s) {
                   s.add(make_prim(GD_PRIM_POINTS, {-3, -3, 0, 0, 0, 0, 3, 3, 0, -3, 3, 0, 3, -3, 0},
                                   {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0, 0, 1, 1}),
                         props_with(1, 1, 1, [](GDprops* p) { GDprops_set_dir_pt_size(p, 4); }));
                 }});
  out.push_back({"polyline", [](Scene& s) {
                   s.add(make_prim(GD_PRIM_POLYLINE, {-4, -3, 0, -2, 3, 0, 0, -3, 0, 2, 3, 0, 4, -3, 0},
                                   {1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1}),
                         props_with(1, 1, 1, [](GDprops* p) { GDprops_set_line_width(p, 2); }));
                 }});
  // Each pair of vertices is a line of its own, so these four give two horizontal lines, at y = -2
  // and y = 2, with nothing joining them.
  out.push_back({"disjoint_lines", [](Scene& s) {
                   s.add(make_prim(GD_PRIM_DISJOINT_LINES, {-4, -2, 0, 4, -2, 0, -4, 2, 0, 4, 2, 0}),
                         props_with(0.2f, 1, 0.4f, [](GDprops* p) { GDprops_set_line_style(p, 1); }));
                 }});
  // Strip order is lower left, upper left, lower right, upper right. Going round the square
  // instead would make the two triangles overlap and leave a gap.
  out.push_back({"tristrip", [](Scene& s) {
                   s.add(make_prim(GD_PRIM_TRISTRIP, {-3, -3, 0, -3, 3, 0, 3, -3, 0, 3, 3, 0},
                                   {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1}));
                 }});
  out.push_back({"spheres", [](Scene& s) {
                   Prim pr = make_prim(GD_PRIM_SPHERES, {-2, 0, 0, 2, 0, 0}, {1, 0.3f, 0.3f, 0.3f, 0.5f, 1});
                   // One radius per vertex: the left sphere spans x from -3.5 to -0.5 and the
                   // right one from 1 to 3, so they don't touch.
                   pr.prim->radii = arena_copy(pr.cache, std::vector<float>{1.5f, 1.0f});
                   pr.prim->radii_n = 2;
                   s.add(pr);
                 }});
  out.push_back({"image", [](Scene& s) {
                   Prim pr = make_prim(GD_PRIM_IMAGE, {-3, -3, 0, 3, 3, 0});
                   std::vector<unsigned char> px;
                   for (int y = 0; y < 4; ++y)
                     for (int x = 0; x < 4; ++x) {
                       // A checkerboard whose third byte also rises by 60 per row, from 0 to 180.
                       // The rows therefore differ, and an image drawn upside down would not
                       // match.
                       bool on = (x + y) % 2 == 0;
                       px.insert(px.end(), {255, (unsigned char)(on ? 255 : 0), (unsigned char)(y * 60),
                                            (unsigned char)(on ? 0 : 200)});
                     }
                   pr.prim->dims[0] = pr.prim->dims[1] = 4;
                   pr.prim->pixels4 = arena_copy(pr.cache, px);
                   pr.prim->pixels4_n = int(px.size());
                   s.add(pr);
                 }});
  out.push_back({"text", [](Scene& s) {
                   Prim pr = make_prim(GD_PRIM_TEXT, {0, 0, 0});
                   // The terminating zero is part of the data and is counted in data_n, hence 3
                   // for two letters.
                   std::vector<char> str = {'H', 'i', 0};
                   pr.prim->data = arena_copy(pr.cache, str);
                   pr.prim->data_n = 3;
                   s.add(pr, props_with(1, 1, 1, [](GDprops* p) { GDprops_set_dir_pt_size(p, 5); }));
                 }});
  // The same corners and pixels as tiles_prim, but the tiling counts stay as make_prim leaves
  // them.
  out.push_back({"image_tiled", [](Scene& s) {
                   Prim pr = make_prim(GD_PRIM_IMAGE_TILED, {-3, -2, 0, 3, 2, 0});
                   std::vector<unsigned char> px = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
                   pr.prim->dims[0] = pr.prim->dims[1] = 2;
                   pr.prim->pixels3 = arena_copy(pr.cache, px);
                   pr.prim->pixels3_n = 12;
                   s.add(pr);
                 }});
  out.push_back({"polygons", [](Scene& s) {
                   Prim pr = make_prim(GD_PRIM_POLYGONS, {0, 3, 0, -3, 1, 0, -2, -3, 0, 2, -3, 0, 3, 1, 0},
                                       {1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1});
                   // A polygon is its vertex count followed by its indices, and a 0 in place of a
                   // count ends the list. Both cells_n and ncells are set to the length of this
                   // list, 7, not to the number of polygons.
                   std::vector<int> cells = {5, 0, 1, 2, 3, 4, 0};
                   pr.prim->cells = arena_copy(pr.cache, cells);
                   pr.prim->cells_n = int(cells.size());
                   pr.prim->ncells = int(cells.size());
                   s.add(pr);
                 }});
  out.push_back({"volume", [](Scene& s) {
                   Prim pr = make_prim(GD_PRIM_VOLUME, {-3, -3, -3, 3, 3, 3});
                   std::vector<unsigned char> vox(4 * 4 * 4);
                   // A fixed pattern, so the picture is the same on every run. Since 37 is odd,
                   // the 64 voxels all get different values; voxel 7, for example, gets 259 % 256
                   // = 3.
                   for (size_t i = 0; i < vox.size(); ++i) vox[i] = (unsigned char)((i * 37) % 256);
                   pr.prim->dims[0] = pr.prim->dims[1] = pr.prim->dims[2] = 4;
                   pr.prim->data = arena_copy(pr.cache, vox);
                   pr.prim->data_n = int(vox.size());
                   pr.prim->data_size = 1;
                   s.add(pr, props_with(1, 1, 1, [](GDprops* p) { GDprops_set_dir_pt_size(p, 3); }));
                 }});
  // The second triangle lies further back at z = -1 and winds clockwise seen from +z, the opposite
  // of the first, so both orientations are drawn.
  out.push_back({"triangles", [](Scene& s) {
                   Prim pr = make_prim(GD_PRIM_TRIANGLES, {-3, -3, 0, 3, -3, 0, 0, 3, 0, -3, 3, -1, -1, 3, -1, -3, 0, -1},
                                       {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0, 1, 1, 0, 1, 1, 0});
                   // The helper serves triangles too; the last argument is the number of vertices
                   // per cell.
                   set_quad_cells(pr, {0, 1, 2, 3, 4, 5}, 3);
                   s.add(pr);
                 }});
  out.push_back({"quads", [](Scene& s) {
                   Prim pr = make_prim(GD_PRIM_QUADS, {-3, -3, 0, 0, -3, 0, 0, 3, 0, -3, 3, 0, 0, -3, 0, 3, -3, 0, 3, 3, 0, 0, 3, 0});
                   set_quad_cells(pr, {0, 1, 2, 3, 4, 5, 6, 7}, 4);
                   std::vector<float> cc = {0.8f, 0.2f, 0.6f, 0.2f, 0.6f, 0.8f};
                   pr.prim->cell_colors = arena_copy(pr.cache, cc);
                   // Counts colours, one per quad, and not the six floats. By contrast, uv_n and
                   // uvw_n further down count floats.
                   pr.prim->cell_colors_n = 2;
                   s.add(pr);
                 }});
  out.push_back({"texture", [](Scene& s) {
                   Prim pr = make_prim(GD_PRIM_TRISTRIP, {-3, -3, 0, -3, 3, 0, 3, -3, 0, 3, 3, 0});
                   // Pairs follow the strip order of the vertices: lower left (0, 0), upper left
                   // (0, 1), lower right (1, 0), upper right (1, 1).
                   std::vector<float> uv = {0, 0, 0, 1, 1, 0, 1, 1};
                   pr.prim->uv = arena_copy(pr.cache, uv);
                   pr.prim->uv_n = 8;
                   GDobject* o = s.add(pr);
                   GDtexture* t = GDtexture_alloc();
                   int words[10] = {2, 3, 2, 2, 0, 0, 0, 0, 0, 0};
                   std::memcpy(t->words, words, sizeof words);
                   // The size has to agree with the words above: 3 * 2 * 2 = 12 bytes. The texture
                   // is reference counted by itself, so its pixels are not placed in the
                   // primitive's cache.
                   t->pixels = static_cast<unsigned char*>(ARRalloc_f(nullptr, OM_TYPE_BYTE, 12, "texture"));
                   const unsigned char px[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
                   std::memcpy(t->pixels, px, 12);
                   o->texture = t;
                   GDtexture_ref_inc(t);
                 }});
  out.push_back({"lighting", [](Scene& s) {
                   // Assigning the whole light leaves nothing of the setting the Scene started
                   // with.
                   s.view->lights[0] = {1, 1, {1, 0.9f, 0.8f}, {0.3f, 0.5f, 1}};
                   s.view->lights[1] = {1, 1, {0.2f, 0.2f, 0.6f}, {-1, 0, 0.2f}};
                   GDobject* o = cube_object(s);
                   float mat[4] = {0.2f, 0.8f, 0.6f, 30};
                   GDprops_set_material(o->props, mat);
                 }});
  // The squares overlap in [-1, 1] x [-1, 1], where the half-transparent blue in front blends with
  // the red behind it. Elsewhere the blue blends with the background.
  out.push_back({"transparency", [](Scene& s) {
                   Prim back = make_prim(GD_PRIM_QUADS, {-3, -3, -1, 1, -3, -1, 1, 1, -1, -3, 1, -1});
                   set_quad_cells(back, {0, 1, 2, 3}, 4);
                   s.add(back, props_color(1, 0, 0));
                   Prim front = make_prim(GD_PRIM_QUADS, {-1, -1, 1, 3, -1, 1, 3, 3, 1, -1, 3, 1});
                   set_quad_cells(front, {0, 1, 2, 3}, 4);
                   s.add(front, props_with(0, 0, 1, [](GDprops* p) { GDprops_set_transparency(p, 0.5f); }));
                 }});
  out.push_back({"orthographic", [](Scene& s) { cube_object(s); }});
  // The same cube as in "orthographic", so the two pictures differ by the projection alone.
  out.push_back({"perspective", [](Scene& s) {
                   s.camera->perspec = 1;
                   s.camera->fov = 40;
                   cube_object(s);
                 }});
  out.push_back({"top_transform", [](Scene& s) {
                   s.view->back_col[0] = 0.1f;
                   s.view->back_col[1] = 0.2f;
                   s.view->back_col[2] = 0.3f;
                   // This object has no primitive of its own. Its transform shows only through the
                   // child added below, so the scene depends on a parent's transform reaching its
                   // children.
                   GDobject* top = s.add(object_with(nullptr));
                   top->xform = GDxform_alloc(OMnull_obj);
                   GDxform_ref_inc(top->xform);
                   // 90 degrees about z around the centre (1, 0, 0), then moved by (0, -1, 0).
                   float m[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
                   float c[3] = {1, 0, 0}, t[3] = {0, -1, 0};
                   // Traced for the strip's corner (4, 0, 0): less the centre (3, 0, 0), turned
                   // (0, 3, 0), centre added back (1, 3, 0), moved (1, 2, 0). The flat strip ends
                   // up standing, with x from 0 to 1 and y from -1 to 2.
                   GDxform_set_matrix(top->xform, m);
                   GDxform_set_center(top->xform, c);
                   GDxform_set_xlate(top->xform, t);
                   Prim pr = make_prim(GD_PRIM_TRISTRIP, {1, 0, 0, 1, 1, 0, 4, 0, 0, 4, 1, 0});
                   add_child(top, object_with(pr.cache, props_color(1, 1, 0)));
                 }});
  out.push_back({"colormap", [](Scene& s) {
                   // A blue-to-red map: byte data on the left quad, float data on the right.
                   std::vector<float> v = {-4, -3, 0, -0.5f, -3, 0, -0.5f, 3, 0, -4, 3, 0};
                   Prim bytes = make_prim(GD_PRIM_QUADS, v);
                   set_quad_cells(bytes, {0, 1, 2, 3}, 4);
                   // One byte per vertex, in the order round the quad: the left edge gets 0 and
                   // the right edge 255, so the map runs from left to right.
                   std::vector<unsigned char> b = {0, 255, 255, 0};
                   bytes.prim->data = arena_copy(bytes.cache, b);
                   bytes.prim->data_n = 4;
                   bytes.prim->data_size = 1;
                   // Moves only the x coordinates, which sit at every third index: -4 becomes 0.5
                   // and -0.5 becomes 4, leaving a gap of one unit between the quads.
                   for (float& x : v) x = &x - v.data() < 12 && (&x - v.data()) % 3 == 0 ? x + 4.5f : x;
                   Prim floats = make_prim(GD_PRIM_QUADS, v);
                   set_quad_cells(floats, {0, 1, 2, 3}, 4);
                   // The values rise along the diagonal, from -10 at the lower left to 30 at the
                   // upper right, with the middle value 10 at the other two corners. They go below
                   // zero, unlike the byte data.
                   std::vector<float> f = {-10, 10, 30, 10};
                   floats.prim->data = arena_copy(floats.cache, f);
                   floats.prim->data_n = 4;
                   floats.prim->data_size = 4;
                   floats.prim->data_type = 4;
                   GDtexture* t = GDtexture_alloc();
                   t->colormap = static_cast<unsigned char*>(ARRalloc_f(nullptr, OM_TYPE_BYTE, 1024, "colour map"));
                   for (int i = 0; i < 256; ++i) {
                     // Red is the second byte and blue the fourth: entry 0 is {255, 0, 0, 255},
                     // pure blue, and entry 255 is {255, 255, 0, 0}, pure red.
                     unsigned char e[4] = {255, (unsigned char)i, 0, (unsigned char)(255 - i)};
                     std::memcpy(t->colormap + 4 * i, e, 4);
                   }
                   for (const Prim* pr : {&bytes, &floats}) {
                     GDobject* o = s.add(*pr);
                     o->texture = t;
                     // Both objects point at the one texture, so it is counted once for each of
                     // them.
                     GDtexture_ref_inc(t);
                   }
                 }});
  out.push_back({"vertex_transparency", [](Scene& s) {
                   Prim back = make_prim(GD_PRIM_QUADS, {-3, -3, -1, 3, -3, -1, 3, 0, -1, -3, 0, -1});
                   set_quad_cells(back, {0, 1, 2, 3}, 4);
                   s.add(back, props_color(1, 1, 0));
                   // Opaque on the left, clear on the right.
                   Prim front = make_prim(GD_PRIM_TRISTRIP, {-3, -2, 1, -3, 2, 1, 3, -2, 1, 3, 2, 1});
                   // Transparency, not opacity: 0 is opaque and 1 is clear. The first two strip
                   // vertices are the left edge, so the middle at x = 0 comes out at 0.5. The
                   // yellow square shows through in the band from y = -2 to 0.
                   std::vector<float> tr = {0, 0, 1, 1};
                   front.prim->trans = arena_copy(front.cache, tr);
                   front.prim->trans_n = 4;
                   s.add(front, props_color(0, 0, 1));
                 }});
  out.push_back({"auto_norm", [](Scene& s) {
                   // A small square far from the origin, fitted into view; norm_scale halves it.
                   s.camera->auto_norm = 1;
                   s.camera->norm_scale = 0.5f;
                   // The square is one unit wide with its centre at (100.5, 200.5, 5), so without
                   // the fitting it would lie far outside a view of the other scenes' size.
                   Prim pr = make_prim(GD_PRIM_TRISTRIP, {100, 200, 5, 100, 201, 5, 101, 200, 5, 101, 201, 5},
                                       {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1});
                   s.add(pr);
                 }});
  out.push_back({"camera_2d", [](Scene& s) {
                   // Drawn in order without depth: the green square, behind in z, covers the red
                   // one; the lit cube is drawn flat in x and y.
                   s.camera->kind = GD_CAMERA_2D;
                   // Aims the camera off centre, so that the picture also depends on its at point.
                   s.camera->at[0] = 1;
                   Prim red = make_prim(GD_PRIM_QUADS, {-3, -3, 2, 1, -3, 2, 1, 1, 2, -3, 1, 2});
                   set_quad_cells(red, {0, 1, 2, 3}, 4);
                   s.add(red, props_color(1, 0, 0));
                   // The order of the two adds matters. In the overlap [-1, 1] x [-1, 1] a depth
                   // test would keep the red square at z = 2, while drawing in order leaves the
                   // green one on top.
                   Prim green = make_prim(GD_PRIM_QUADS, {-1, -1, -2, 3, -1, -2, 3, 3, -2, -1, 3, -2});
                   set_quad_cells(green, {0, 1, 2, 3}, 4);
                   s.add(green, props_color(0, 1, 0));
                 }});
  out.push_back({"outline", [](Scene& s) {
                   GDobject* o = cube_object(s);
                   // The outline setter writes into the object's modes, so these are allocated and
                   // attached first. The highlight colour and the line width go into the cube's
                   // existing properties.
                   o->modes = GDmodes_alloc(OMnull_obj);
                   GDmodes_ref_inc(o->modes);
                   GDmodes_set_outline(o->modes, 2);
                   float white[3] = {1, 1, 1};
                   GDprops_set_hi1_col(o->props, white);
                   GDprops_set_line_width(o->props, 2);
                 }});
  out.push_back({"bounds", [](Scene& s) {
                   // The outer two points are opposite corners of the box [-3, 3] x [-2, 2] x [-1,
                   // 1], so they alone fix the bounds; the third is its centre.
                   GDobject* o = s.add(make_prim(GD_PRIM_POINTS, {-3, -2, -1, 0, 0, 0, 3, 2, 1}),
                                       props_with(0, 1, 1, [](GDprops* p) { GDprops_set_dir_pt_size(p, 4); }));
                   o->xform = GDxform_alloc(OMnull_obj);
                   GDxform_ref_inc(o->xform);
                   // 30 degrees about y, the first of the cube's two turns. A box edge of length 2
                   // along z then spans 2 * 0.5 = 1 unit in x, where unturned it would be seen end
                   // on.
                   float m[16] = {0.8660254f, 0, -0.5f, 0, 0, 1, 0, 0, 0.5f, 0, 0.8660254f, 0, 0, 0, 0, 1};
                   GDxform_set_matrix(o->xform, m);
                   o->modes = GDmodes_alloc(OMnull_obj);
                   GDmodes_ref_inc(o->modes);
                   o->modes->mode[GD_MODE_BOUNDS] = 2;
                 }});
  out.push_back({"line_aa", [](Scene& s) {
                   // Both lines are slanted, because smoothing makes little difference to
                   // horizontal or vertical ones.
                   s.add(make_prim(GD_PRIM_DISJOINT_LINES, {-4, -3, 0, 4, 2, 0, -4, 3, 0, 3, -4, 0}),
                         props_with(1, 1, 1, [](GDprops* p) {
                           GDprops_set_line_width(p, 3);
                           GDprops_set_line_aa(p, 1);
                         }));
                 }});
  out.push_back({"tiles", [](Scene& s) { s.add(tiles_prim()); }});
  out.push_back({"texture_3d", [](Scene& s) {
                   // A square cutting a 2 x 2 x 2 texture diagonally: u-v-w per vertex.
                   Prim pr = make_prim(GD_PRIM_TRISTRIP, {-3, -3, 0, -3, 3, 0, 3, -3, 0, 3, 3, 0});
                   // u rises from left to right while v and w rise together from bottom to top, so
                   // the square passes from the layer w = 0 to w = 1 and its centre samples (0.5,
                   // 0.5, 0.5).
                   std::vector<float> uvw = {0, 0, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1};
                   pr.prim->uvw = arena_copy(pr.cache, uvw);
                   pr.prim->uvw_n = 12;
                   GDobject* o = s.add(pr);
                   GDtexture* t = GDtexture_alloc();
                   int words[10] = {3, 3, 2, 2, 2, 0, 0, 0, 0, 0};
                   std::memcpy(t->words, words, sizeof words);
                   // Two layers of 2 x 2 pixels at 3 bytes each: 2 * 2 * 2 * 3 = 24. The words
                   // above have to change along with this size.
                   t->pixels = static_cast<unsigned char*>(ARRalloc_f(nullptr, OM_TYPE_BYTE, 24, "texture"));
                   const unsigned char px[24] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0,
                                                 255, 0, 255, 0, 255, 255, 128, 128, 128, 255, 255, 255};
                   std::memcpy(t->pixels, px, 24);
                   o->texture = t;
                   GDtexture_ref_inc(t);
                 }});
  out.push_back({"tiles_matrix", [](Scene& s) {
                   // The tiles of "tiles" turned by the tiling matrix: s = u / 2 + 1/4,
                   // t = u / 2 + v (row-vector convention).
                   Prim pr = tiles_prim();
                   // The offset 0.25 stands in the last row, as row vectors need. For example, u =
                   // 1 and v = 0 give s = 0.75 and t = 0.5.
                   const float m[16] = {0.5f, 0.5f, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.25f, 0, 0, 1};
                   std::memcpy(pr.prim->tiling_matrix, m, sizeof m);
                   s.add(pr);
                 }});
  out.push_back({"segment_colors", [](Scene& s) {
                   // Above: a polyline with per-segment colours from its data through a colour
                   // map (each segment in its first vertex's entry), fading out to the right by
                   // its transparency per vertex. Below: disjoint lines in their cell colours,
                   // the second line fading.
                   Prim top = make_prim(GD_PRIM_POLYLINE, {-4, 1, 0, -1, 3, 0, 1, 1, 0, 4, 3, 0});
                   top.prim->segment_colors = 1;
                   // Four vertices make three segments, coloured from the values 0, 1 and 2; the
                   // last value starts no segment.
                   std::vector<float> data = {0, 1, 2, 3};
                   top.prim->data = arena_copy(top.cache, data);
                   top.prim->data_n = 4;
                   top.prim->data_size = 4;
                   top.prim->data_type = 4;
                   // The first segment is opaque, the second fades to 0.2 and the third from there
                   // to fully clear.
                   std::vector<float> tr = {0, 0, 0.2f, 1};
                   top.prim->trans = arena_copy(top.cache, tr);
                   top.prim->trans_n = 4;
                   GDobject* o = s.add(top, props_with(1, 1, 1, [](GDprops* p) { GDprops_set_line_width(p, 3); }));
                   GDtexture* t = GDtexture_alloc();
                   t->colormap = static_cast<unsigned char*>(ARRalloc_f(nullptr, OM_TYPE_BYTE, 1024, "colour map"));
                   for (int i = 0; i < 256; ++i) {
                     // Red falls as green rises, with blue fixed at 64: entry 0 is {255, 255, 0,
                     // 64} and entry 255 is {255, 0, 255, 64}.
                     unsigned char e[4] = {255, (unsigned char)(255 - i), (unsigned char)i, 64};
                     std::memcpy(t->colormap + 4 * i, e, 4);
                   }
                   o->texture = t;
                   GDtexture_ref_inc(t);
                   Prim low = make_prim(GD_PRIM_DISJOINT_LINES, {-4, -1, 0, 4, -1, 0, -4, -3, 0, 4, -3, 0});
                   // Colours go by line and transparency by vertex, so there are two colours,
                   // yellow and cyan, but four transparency values. Only the last vertex is clear,
                   // so the cyan line fades from left to right.
                   std::vector<float> cc = {1, 1, 0, 0, 1, 1};
                   low.prim->cell_colors = arena_copy(low.cache, cc);
                   low.prim->cell_colors_n = 2;
                   std::vector<float> ltr = {0, 0, 0, 1};
                   low.prim->trans = arena_copy(low.cache, ltr);
                   low.prim->trans_n = 4;
                   s.add(low, props_with(1, 1, 1, [](GDprops* p) { GDprops_set_line_width(p, 3); }));
                 }});
  return out;
}

}  // namespace gdtest
