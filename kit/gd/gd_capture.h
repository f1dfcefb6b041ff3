// Capture of a view's picture into a field: what the view does when its `output_enabled` and
// `refresh` are processed. The field becomes a uniform 2-D field of exactly w x h nodes with
// one node-data component of 4 bytes a pixel (A, R, G, B), rows from the bottom of the picture
// up, as OpenGL reads them; readers that turn the rows over get the picture upright.
#pragma once

#include "kit/gd/gd.h"

extern "C" {
// 1 when the field was filled; 0 (field emptied) when the view cannot be drawn at that size.
int GDview_capture(GDview* view, int width, int height, OMobj_id field);
// Frees the captured picture (the `clear` request).
int GDview_capture_clear(OMobj_id field);
}
