// The drawing code shared by every renderer: checks primitive records once, walks a view's
// cameras and objects (transforms, inherited properties and modes), and hands each primitive
// with its drawing state to a Renderer. Opaque primitives come first, transparent ones after.
#pragma once

#include <vector>

#include "kit/gd/gd.h"

namespace gd {

struct DrawState {
  float model[16];  // object to world, row-vector convention
  const GDprops* props;  // the effective properties (never null)
  int mode[5];           // effective modes per GD_MODE_* slot
  int normals_mode;
  int outline;  // 2: the edges of surface cells are drawn over them
  const GDtexture* texture;
  const GDobject* object;
  const GDobject* top;  // the top object of the walk
  int camera;           // index of the camera in the view
};

struct FrameSetup {
  int width;
  int height;
  float back_col[3];
  float view[16];  // world to eye, row-vector convention
  float proj[16];  // eye to clip, row-vector convention
  const GDlight* lights;  // four lights, given in eye space
  int camera_kind;        // GD_CAMERA_3D or GD_CAMERA_2D
};

class Renderer {
 public:
  virtual ~Renderer() = default;
  // Starts a frame; false when the frame cannot be drawn (the walk then draws nothing).
  virtual bool begin(const FrameSetup& setup) = 0;
  // Starts drawing the objects of another camera (its own view and projection).
  virtual void camera(const FrameSetup& setup) { (void)setup; }
  virtual void draw(const GDprim& prim, const DrawState& state) = 0;
  virtual void end() = 0;
};

// The drawing function the cache records keep for a kind (null for an unknown kind).
GDdraw_func draw_func_for_kind(int kind);

// Checks a record once (counts against arrays, indices, non-finite coordinates) and keeps the
// answer in prim.checked (and whether its normals are of length 1 in prim.unit_normals); a
// refused record is reported once through ERRverror.
bool check_prim(GDprim& prim);

// True when a tiled image's `tiling_matrix` turns its tile coordinates: any non-zero entry (an
// all-zero matrix, as records that leave it unset carry, stands for the identity).
bool tiling_matrix_used(const GDprim& prim);

// The perspective angles a camera takes, in degrees: a camera editor holds the angle written to it
// to this range, and the view draws any other camera's angle held to it too.
constexpr double kGDFovMin = 1.0, kGDFovMax = 170.0;
// `fov` held to [kGDFovMin, kGDFovMax]; 45 for a value that is not a number or infinite.
double GDheld_fov(double fov);

// Camera matrices for a viewport of w x h pixels.
void camera_matrices(const GDcamera& camera, int w, int h, float view[16], float proj[16]);

// Draws the view's current frame at w x h pixels.
void draw_view(GDview* view, int width, int height, Renderer& renderer);

// One drawable primitive with its state, in drawing order.
struct DrawItem {
  const GDprim* prim;
  DrawState state;
};
// The primitives the walk would draw, opaque first (for picking and the recording renderer).
void collect_view(GDview* view, std::vector<DrawItem>& out);

// Where a text record's string is drawn: the window position of its lower left corner (its
// position plus `label_offset`, through `mvp`, object to clip coordinates in the row-vector
// convention) in a viewport of w x h pixels: x and y in pixels from the view's lower left corner,
// z the depth from 0 (near plane) to 1 (far plane). A corner beside the view is placed all the
// same, since its string may reach into the view. False when the corner lies behind the eye or
// beyond the near or far plane (the model is cut there as well), or is no finite point.
bool text_corner(const GDprim& prim, const float* mvp, int w, int h, float out[3]);

// Effective transparency of a primitive drawn with `props` (0 when opaque).
float prim_transparency(const GDprim& prim, const GDprops& props);

// True when the primitive carries one transparency value per vertex.
bool per_vertex_transparency(const GDprim& prim);
// Colours of the vertices as R, G, B, A (4 floats a vertex) when they need computing: vertex
// data mapped through the object's colour map, or transparency per vertex. False (and `rgba`
// left empty) when neither applies; the plain colour arrays are then drawn as they are.
bool vertex_rgba(const GDprim& prim, const DrawState& state, std::vector<float>& rgba);

// The camera's matrices with the camera's normalisation (`norm_scale`, `auto_norm`) applied to
// what it draws; `items` are the camera's primitives (for the extent that `auto_norm` fits).
void camera_view(const GDcamera& camera, const std::vector<DrawItem>& items, int w, int h, float view[16],
                 float proj[16]);

}  // namespace gd
