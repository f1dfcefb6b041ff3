// The software renderer against the golden pictures, and its limits.
#include <gtest/gtest.h>

#include "gd/gd_golden.h"
#include "gd/gd_scenes.h"
#include "kit/gd/gd_soft.h"

using namespace gdtest;

class GdSoftware : public ::testing::TestWithParam<NamedScene> {};

TEST_P(GdSoftware, MatchesItsGoldenImage) {
  gd::SoftwareRenderer* r = gd::SoftwareRenderer::shared();
  ASSERT_NE(r, nullptr);
  Scene s;
  GetParam().build(s);
  QImage img = r->render_image(s.view, 64, 64);
  ASSERT_FALSE(img.isNull());
  // An empty string means the picture matches; otherwise the text says what differs and becomes
  // the failure message.
  std::string diff = check_golden(img, GetParam().name);
  EXPECT_TRUE(diff.empty()) << diff;
}

INSTANTIATE_TEST_SUITE_P(Scenes, GdSoftware, ::testing::ValuesIn(picture_scenes()),
                         [](const ::testing::TestParamInfo<NamedScene>& info) { return std::string(info.param.name); });

TEST(GdSoftwareLimits, ZeroAndHugeSizesAreRefused) {
  gd::SoftwareRenderer* r = gd::SoftwareRenderer::shared();
  ASSERT_NE(r, nullptr);
  Scene s;
  std::vector<unsigned char> px;
  EXPECT_FALSE(r->render(s.view, 0, 64, px));
  EXPECT_FALSE(r->render(s.view, 64, -3, px));
  EXPECT_FALSE(r->render(s.view, r->max_size() + 1, 4, px));
  EXPECT_TRUE(r->render(s.view, 3, 5, px));
  // Four bytes a pixel with no padding between rows: 3 x 5 pixels give 60 bytes. A row of 12 bytes
  // would show up padding to 8 or 16.
  EXPECT_EQ(px.size(), 3u * 5u * 4u);
}

TEST(GdSoftwareLimits, ImagesLargerThanTheTextureLimitAreSkipped) {
  gd::SoftwareRenderer* r = gd::SoftwareRenderer::shared();
  ASSERT_NE(r, nullptr);
  Scene s;
  Prim pr = make_prim(GD_PRIM_IMAGE, {-3, -3, 0, 3, 3, 0});
  pr.prim->dims[0] = 1 << 15;
  pr.prim->dims[1] = 1;
  // One row of 32768 pixels at 3 bytes each makes 98304 bytes. The block comes from the heap and
  // is marked so on the primitive; the test keeps no pointer to it and never frees it.
  pr.prim->pixels3 = static_cast<unsigned char*>(calloc(3, 1 << 15));
  pr.prim->pixels3_own = GD_OWN_HEAP;
  pr.prim->pixels3_n = 3 << 15;
  s.add(pr);
  QImage img = r->render_image(s.view, 16, 16);
  ASSERT_FALSE(img.isNull());
  EXPECT_EQ(img.pixel(8, 8), qRgb(0, 0, 0));
}

TEST(GdSoftwareLighting, NormalsOfAnyLengthUnderAnyUniformScaleLightAlike) {
  // A quad whose normals lean away from the viewer's light, so that its shade depends on their
  // direction; only the direction may count, whatever their length and the object's scale.
  gd::SoftwareRenderer* r = gd::SoftwareRenderer::shared();
  ASSERT_NE(r, nullptr);
  auto shade = [&](float length, float scale) {
    Scene s;
    Prim pr = make_prim(GD_PRIM_QUADS, {-2, -2, 0, 2, -2, 0, 2, 2, 0, -2, 2, 0});
    set_quad_cells(pr, {0, 1, 2, 3}, 4);
    std::vector<float> n;
    // (0.6, 0, 0.8) has length 1, so the factor is the normal's length: 2 gives (1.2, 0, 1.6), the
    // same direction.
    for (int i = 0; i < 4; ++i) n.insert(n.end(), {0.6f * length, 0, 0.8f * length});
    set_normals(pr, n);
    GDobject* o = s.add(pr, props_color(1, 1, 1));
    o->xform = GDxform_alloc(OMnull_obj);
    GDxform_ref_inc(o->xform);
    float m[16] = {scale, 0, 0, 0, 0, scale, 0, 0, 0, 0, scale, 0, 0, 0, 0, 1};
    GDxform_set_matrix(o->xform, m);
    return r->render_image(s.view, 16, 16).pixel(8, 8);
  };
  const QRgb unit = shade(1, 1);
  // The reference shade must stay clear of both ends of the range, or clipping to black or white
  // could hide a difference between the cases.
  ASSERT_GT(qRed(unit), 40);
  ASSERT_LT(qRed(unit), 250);
  // The cases change the length alone, the scale alone, then both. A normal that kept its own or
  // the matrix's length in the lighting sum would shift the shade.
  const struct {
    float length, scale;
  } cases[] = {{2, 1}, {0.5f, 1}, {1, 3}, {1, 0.25f}, {3, 0.5f}};
  for (const auto& c : cases) {
    QRgb got = shade(c.length, c.scale);
    EXPECT_NEAR(qRed(got), qRed(unit), 1) << "normals of length " << c.length << ", scale " << c.scale;
    EXPECT_NEAR(qBlue(got), qBlue(unit), 1) << "normals of length " << c.length << ", scale " << c.scale;
  }
}
