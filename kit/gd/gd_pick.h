// Picking: the object, cell and vertex under a window position, found by casting the pixel's
// ray through what the drawing code would draw (surfaces, spheres and points), nearest first.
#pragma once

#include "kit/gd/gd.h"

extern "C" {

struct GDpick_result {
  int npicked;  // 0 or 1
  const GDobject* object;
  const GDobject* top;
  int kind;      // primitive kind of the hit
  int verti;     // the hit cell's vertex nearest the point (index into the primitive's vertices)
  int primi;     // the cell (triangle of a strip, cell of a cell list, sphere or point)
  float point[3];  // in the picked object's coordinates
  float world[3];
  float objxform[16];  // the picked object's whole transform (row-vector convention)
  float topxform[16];  // the top object's transform
};

// Picks at window pixel (x, y), y counted from the top, in a w x h window. 1 when something was
// hit; *out is filled either way (npicked 0 when nothing).
int GDview_pick(GDview* view, int width, int height, int x, int y, GDpick_result* out);

// The same pick in a window whose picture is drawn at `ratio` device pixels for each of the
// window's own (a screen's device pixel ratio; not above 0 or not finite counts as 1): the size
// and (x, y) are in the window's own pixels, and the pick is made in the pixels the picture was
// drawn in (int(width * ratio) x int(height * ratio)), so that it finds what the picture shows
// there: a label as large as its string was drawn, a point within 3 of the picture's pixels.
int GDview_pick_at_ratio(GDview* view, int width, int height, double ratio, int x, int y, GDpick_result* out);

// Writes a result into a network pick_info group: `npicked`, and in the group that element 0
// of `pick_data` refers to: `verti`, `primi`, `point[3]`, `objxform[16]`, `topxform[16]` and the
// reference `field_id` (to the picked object's network object). Values missing in the network
// are skipped. 1 when `npicked` was written.
int GDpick_write(OMobj_id pick_info, const GDpick_result* result);

// Writes a result into the `pick_info` of the nearest network object (the picked object's own,
// else its top object's) and points the view module's `picked_obj` at that object. 1 when
// written.
int GDview_pick_select(GDview* view, const GDpick_result* result);
}
