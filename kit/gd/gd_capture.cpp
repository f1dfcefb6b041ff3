/*
 * Draws a view with the shared software renderer and stores the pixel bytes in a field, leaving an
 * empty 2-D field when drawing fails.
 */
#include "kit/gd/gd_capture.h"

#include <vector>

#include "kit/gd/fld.h"
#include "kit/gd/gd_soft.h"

extern "C" {

int GDview_capture(GDview* view, int width, int height, OMobj_id field) {
  if (OMis_null_obj(field)) return 0;
  FLDclear(field);
  gd::SoftwareRenderer* r = gd::SoftwareRenderer::shared();
  std::vector<unsigned char> argb;
  if (!view || !r || !r->render(view, width, height, argb)) {
    int none[2] = {0, 0};
    float zero[2] = {0, 0};
    FLDset_uniform(field, 2, none, zero, zero);
    return 0;
  }
  int dims[2] = {width, height};
  // Nodes lie one unit apart: a width of 640 spans 0 to 639.
  float mn[2] = {0, 0}, mx[2] = {float(width - 1), float(height - 1)};
  FLDset_uniform(field, 2, dims, mn, mx);
  FLDset_node_data_ncomp(field, 1);
  FLDset_node_data(field, 0, argb.data(), OM_TYPE_BYTE, int(argb.size()), 4);
  return 1;
}

int GDview_capture_clear(OMobj_id field) { return FLDclear(field); }
}
