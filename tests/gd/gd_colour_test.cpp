// What the drawing code computes: vertex data through a colour map, transparency per vertex,
// the camera's normalisation seen by picking, and text without a Qt application object.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gd/gd_scene.h"
#include "kit/gd/gd_draw.h"
#include "kit/gd/gd_pick.h"
#include "kit/gd/gd_text.h"

using namespace gdtest;

namespace {
// A map whose entry i is (A 255, R i, G 0, B 255 - i).
GDtexture* ramp() {
  GDtexture* t = GDtexture_alloc();
  t->colormap = static_cast<unsigned char*>(ARRalloc_f(nullptr, OM_TYPE_BYTE, 1024, "map"));
  for (int i = 0; i < 256; ++i) {
    unsigned char e[4] = {255, (unsigned char)i, 0, (unsigned char)(255 - i)};
    std::memcpy(t->colormap + 4 * i, e, 4);
  }
  return t;
}

struct Case {
  const char* what;
  int type, size, n;
  std::vector<unsigned char> bytes;
  bool mapped;
  std::vector<float> red;  // expected R of the three vertices
};

template <typename T>
std::vector<unsigned char> raw(std::vector<T> v) {
  std::vector<unsigned char> out(v.size() * sizeof(T));
  std::memcpy(out.data(), v.data(), out.size());
  return out;
}
}  // namespace

TEST(GdColours, VertexDataThroughTheColourMap) {
  const float nan = NAN;
  const Case cases[] = {
      {"bytes index the map", 1, 1, 3, {0, 128, 255}, true, {0, 128 / 255.f, 1}},
      {"shorts spread over the map", 2, 2, 3, raw<short>({-5, 0, 5}), true, {0, 128 / 255.f, 1}},
      {"ints", 3, 4, 3, raw<int>({7, 7, 9}), true, {0, 0, 1}},
      {"equal floats take entry 0", 4, 4, 3, raw<float>({2, 2, 2}), true, {0, 0, 0}},
      {"doubles", 5, 8, 3, raw<double>({0, 1, 0.5}), true, {0, 1, 128 / 255.f}},
      {"a NaN takes the missing colour", 4, 4, 3, raw<float>({0, nan, 1}), true, {0, 0.25f, 1}},
      {"size disagreeing with the type", 4, 2, 3, raw<short>({0, 1, 2}), false, {}},
      {"unknown type", 9, 4, 3, raw<int>({0, 1, 2}), false, {}},
      {"fewer values than vertices", 1, 1, 2, {0, 1}, false, {}},
  };
  GDtexture* map = ramp();
  GDobject* obj = GDobject_alloc();
  obj->missing_rgb[0] = 0.25f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Prim pr = make_prim(GD_PRIM_TRIANGLES, {0, 0, 0, 1, 0, 0, 0, 1, 0});
    set_quad_cells(pr, {0, 1, 2}, 3);
    pr.prim->data = arena_copy(pr.cache, c.bytes);
    pr.prim->data_type = c.type;
    pr.prim->data_size = c.size;
    pr.prim->data_n = c.n;
    GDprops* props = props_color(0.5f, 0.5f, 0.5f);
    gd::DrawState st{};
    st.props = props;
    st.texture = map;
    st.object = obj;
    std::vector<float> rgba;
    ASSERT_EQ(gd::vertex_rgba(*pr.prim, st, rgba), c.mapped);
    if (c.mapped) {
      ASSERT_EQ(rgba.size(), 12u);
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(rgba[4 * i], c.red[i], 1e-6) << i;
      EXPECT_FLOAT_EQ(rgba[3], 1);
    } else {
      EXPECT_TRUE(rgba.empty());
    }
    GDprops_ref_inc(props);
    GDprops_ref_dec(props);
    GDcache_ref(pr.cache);
    GDcache_unref(pr.cache);
  }
  GDobject_free(obj);
  GDtexture_ref_inc(map);
  GDtexture_ref_dec(map);
}

TEST(GdColours, TransparencyPerVertexCombinesWithTheObjects) {
  Prim pr = make_prim(GD_PRIM_POINTS, {0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 1, 0});
  std::vector<float> tr = {0, 0.5f};
  pr.prim->trans = arena_copy(pr.cache, tr);
  pr.prim->trans_n = 2;
  GDprops* props = props_color(0, 0, 1);
  GDprops_set_transparency(props, 0.5f);
  gd::DrawState st{};
  st.props = props;
  std::vector<float> rgba;
  ASSERT_TRUE(gd::vertex_rgba(*pr.prim, st, rgba));
  EXPECT_FLOAT_EQ(rgba[0], 1);  // the vertex colours stay
  EXPECT_FLOAT_EQ(rgba[3], 0.5f);
  EXPECT_FLOAT_EQ(rgba[5], 1);
  EXPECT_FLOAT_EQ(rgba[7], 0.25f);
  // Fewer values than vertices: no per-vertex transparency.
  pr.prim->trans_n = 1;
  EXPECT_FALSE(gd::vertex_rgba(*pr.prim, st, rgba));
  GDprops_ref_inc(props);
  GDprops_ref_dec(props);
  GDcache_ref(pr.cache);
  GDcache_unref(pr.cache);
}

TEST(GdColours, PickingSeesTheCamerasNormalisation) {
  Scene s;
  s.camera->auto_norm = 1;
  Prim pr = make_prim(GD_PRIM_TRIANGLES, {100, 200, 5, 102, 200, 5, 100, 202, 5});
  set_quad_cells(pr, {0, 1, 2}, 3);
  s.add(pr);
  GDpick_result r;
  // The triangle fills the middle of the view: its lower left part lies left of and below the
  // centre.
  ASSERT_EQ(GDview_pick(s.view, 100, 100, 45, 55, &r), 1);
  EXPECT_NEAR(r.point[0], 100.83, 0.1);
  EXPECT_NEAR(r.point[1], 200.83, 0.1);
  EXPECT_EQ(GDview_pick(s.view, 100, 100, 5, 5, &r), 0);
}

TEST(GdText, RasterisedWithoutAnApplicationObject) {
  const float white[3] = {1, 1, 1};
  gd::TextImage img;
  ASSERT_TRUE(gd::rasterise_text("Hi", "", 12, white, img));
  EXPECT_GT(img.width, 4);
  EXPECT_GT(img.height, 8);
  ASSERT_EQ(img.rgba.size(), std::size_t(img.width) * std::size_t(img.height) * 4);
  EXPECT_TRUE(std::any_of(img.rgba.begin(), img.rgba.end(), [](unsigned char c) { return c == 255; }));
  // Broken UTF-8 and unknown font names still give text; empty and absurdly wide text none.
  EXPECT_TRUE(gd::rasterise_text(std::string("a\xC3(\xE2\x82", 5), "no such font", 12, white, img));
  EXPECT_FALSE(gd::rasterise_text("", "", 12, white, img));
  EXPECT_FALSE(gd::rasterise_text(std::string(3000, 'W'), "", 12, white, img));
}

TEST(GdText, NoGlyphIsCutAtTheEndsOfItsString) {
  // In the serif face some glyphs reach left of their pen ("J", "j") or past their advance ("f"):
  // at the ends of a string they keep all their ink, as they do between spaces.
  const float white[3] = {1, 1, 1};
  auto ink = [&](const std::string& text) {
    gd::TextImage img;
    EXPECT_TRUE(gd::rasterise_text(text, "serif", 12, white, img)) << text;
    long sum = 0;
    for (std::size_t i = 3; i < img.rgba.size(); i += 4) sum += img.rgba[i];
    return sum;
  };
  for (const char* text : {"J", "j", "f", "jeff"}) EXPECT_EQ(ink(text), ink(std::string(" ") + text + " ")) << text;
}
