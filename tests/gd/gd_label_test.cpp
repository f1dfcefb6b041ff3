// Labels (text records) drawn by the software renderer after the view is turned: a label whose
// corner leaves the view keeps the part of its string that reaches into it, a label beyond the
// camera's planes is hidden, and the rectangle around the glyphs hides nothing of the model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "gd/gd_scene.h"
#include "kit/gd/gd_pick.h"
#include "kit/gd/gd_soft.h"

using namespace gdtest;

namespace {
const float kWhite[3] = {1, 1, 1};

// The pixels of the white text (y down from the top row) and their extent.
struct Lit {
  int n = 0, min_x = 1 << 20, max_x = -1, min_y = 1 << 20, max_y = -1;
};
Lit lit_pixels(const QImage& img) {
  Lit l;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qGreen(img.pixel(x, y)) > 100) {
        ++l.n;
        l.min_x = std::min(l.min_x, x), l.max_x = std::max(l.max_x, x);
        l.min_y = std::min(l.min_y, y), l.max_y = std::max(l.max_y, y);
      }
  return l;
}

// The pixel column of x (and the pixel row from the bottom of y) at depth 0.
float pixel_of(float coord) { return (coord / 4.9706f * 0.5f + 0.5f) * 64; }

QImage render(Scene& s) {
  gd::SoftwareRenderer* r = gd::SoftwareRenderer::shared();
  EXPECT_NE(r, nullptr);
  return r ? r->render_image(s.view, 64, 64) : QImage();
}
}  // namespace

// The camera from (0, 0, 12) shows 4.97 units either side of the middle at depth 0 (64 pixels):
// a corner at x -5.9 lies 6 pixels left of the view, at y -5.3 two pixels below it.
TEST(GdLabel, ACornerBesideTheViewStillShowsTheStringInIt) {
  struct Case {
    const char* name;
    float azimuth, elevation, roll;
    float at[3];
    bool left;  // the corner lies left of the view (else below it)
  };
  const Case cases[] = {
      {"azimuth", 150, 0, 0, {-5.9f, 0.5f, 0}, true},
      {"elevation", 0, 70, 0, {-5.9f, -1, 0}, true},
      {"roll", 0, 0, 120, {-5.9f, 2, 0}, true},
      {"all three", 35, -40, 200, {-5.9f, 0, 0}, true},
      {"below, turned", 210, 30, 45, {-2, -5.3f, 0}, false},
  };
  for (const Case& c : cases)
    for (int perspec : {0, 1}) {
      SCOPED_TRACE(std::string(c.name) + (perspec ? ", perspective" : ", orthographic"));
      Scene s;
      s.camera->perspec = perspec;
      GDobject* label = add_label(s, "WWWWWW", c.at, turn_matrix(c.azimuth, c.elevation, c.roll), kWhite);
      Lit l = lit_pixels(render(s));
      ASSERT_GT(l.n, 30) << "the string vanished with its corner";
      if (c.left) {
        EXPECT_LE(l.min_x, 1);   // cut at the view's left edge
        EXPECT_GE(l.max_x, 30);  // and running on into the view
      } else {
        EXPECT_GE(l.max_y, 62);  // cut at the view's bottom edge
        EXPECT_LE(l.max_y - l.min_y, 12);
      }
      // Picking finds the label where it is drawn: inside the view, right of and above the corner.
      GDpick_result r;
      int px = std::max(2, int(pixel_of(c.at[0])) + 4), py = std::min(62, int(64 - pixel_of(c.at[1])) - 4);
      ASSERT_EQ(GDview_pick(s.view, 64, 64, px, py, &r), 1);
      EXPECT_EQ(r.object, label);
    }
}

TEST(GdLabel, ACornerBehindTheEyeOrBeyondThePlanesHidesTheLabel) {
  // Perspective from (0, 0, 12): near plane at z 11, far plane at z -88. A corner behind the eye
  // would land in the view if it were projected through the eye.
  const struct {
    float z;
    bool shown;
  } cases[] = {{0, true}, {10.5f, true}, {-87, true}, {11.5f, false}, {13, false}, {30, false}, {-89, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE("corner at z " + std::to_string(c.z));
    Scene s;
    s.camera->perspec = 1;
    const float at[3] = {-0.3f, -0.1f, c.z};
    add_label(s, "WW", at, turn_matrix(0, 0, 0), kWhite);
    EXPECT_EQ(lit_pixels(render(s)).n > 0, c.shown);
    GDpick_result r;
    EXPECT_EQ(GDview_pick(s.view, 64, 64, 33, 30, &r), c.shown ? 1 : 0);
  }
}

TEST(GdLabel, TheRectangleAroundItsGlyphsHidesNothingDrawnAfterIt) {
  // A label in front of a red square that is drawn after it: between and above its dots the
  // square shows, not the background.
  Scene s;
  const float at[3] = {-3, 0, 1};
  add_label(s, "....", at, turn_matrix(0, 0, 0), kWhite);
  Prim q = make_prim(GD_PRIM_QUADS, {-4, -4, 0, 4, -4, 0, 4, 4, 0, -4, 4, 0});
  set_quad_cells(q, {0, 1, 2, 3}, 4);
  s.add(q, props_color(1, 0, 0));
  QImage img = render(s);
  int background = 0;
  for (int y = 8; y < 56; ++y)
    for (int x = 8; x < 56; ++x)
      if (qRed(img.pixel(x, y)) < 100) ++background;
  EXPECT_EQ(background, 0);
}

// A window on a screen of several device pixels to each of its own draws its picture in device
// pixels (a label's string 12 of them high): a click in the window's own pixels finds the label
// where its string was drawn, and nothing beside it, at any pixel ratio.
TEST(GdLabel, PickingFindsTheStringWhereItWasDrawnAtAnyPixelRatio) {
  for (double ratio : {1.0, 1.5, 2.0, 3.0}) {
    SCOPED_TRACE("pixel ratio " + std::to_string(ratio));
    Scene s;
    const float at[3] = {-3, 0, 0};
    GDobject* label = add_label(s, "WWW", at, turn_matrix(0, 0, 0), kWhite);
    const int drawn = int(64 * ratio);
    gd::SoftwareRenderer* renderer = gd::SoftwareRenderer::shared();
    ASSERT_NE(renderer, nullptr);
    const Lit l = lit_pixels(renderer->render_image(s.view, drawn, drawn));
    ASSERT_GT(l.n, 10);
    // The drawn string's extent in the window's own pixels.
    const auto own = [ratio](int device) { return int(std::floor((device + 0.5) / ratio)); };
    const int left = own(l.min_x), right = own(l.max_x), top = own(l.min_y), bottom = own(l.max_y);
    GDpick_result r;
    ASSERT_EQ(GDview_pick_at_ratio(s.view, 64, 64, ratio, (left + right) / 2, (top + bottom) / 2, &r), 1);
    EXPECT_EQ(r.object, label);
    // Beside the string's rectangle (the font's own room above and after the glyphs aside):
    // nothing, where a rectangle measured in the window's own pixels would reach at a ratio of 2.
    EXPECT_EQ(GDview_pick_at_ratio(s.view, 64, 64, ratio, right + 4, (top + bottom) / 2, &r), 0);
    EXPECT_EQ(GDview_pick_at_ratio(s.view, 64, 64, ratio, (left + right) / 2, top - 4, &r), 0);
  }
  // A ratio that is none counts as 1.
  Scene s;
  const float at[3] = {-3, 0, 0};
  add_label(s, "WWW", at, turn_matrix(0, 0, 0), kWhite);
  GDpick_result one, none;
  for (int x : {10, 14, 22, 40})
    EXPECT_EQ(GDview_pick_at_ratio(s.view, 64, 64, std::nan(""), x, 28, &none), GDview_pick(s.view, 64, 64, x, 28, &one)) << x;
}
