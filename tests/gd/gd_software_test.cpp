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
  EXPECT_EQ(px.size(), 3u * 5u * 4u);
}

TEST(GdSoftwareLimits, ImagesLargerThanTheTextureLimitAreSkipped) {
  gd::SoftwareRenderer* r = gd::SoftwareRenderer::shared();
  ASSERT_NE(r, nullptr);
  Scene s;
  Prim pr = make_prim(GD_PRIM_IMAGE, {-3, -3, 0, 3, 3, 0});
  pr.prim->dims[0] = 1 << 15;
  pr.prim->dims[1] = 1;
  pr.prim->pixels3 = static_cast<unsigned char*>(calloc(3, 1 << 15));
  pr.prim->pixels3_own = GD_OWN_HEAP;
  pr.prim->pixels3_n = 3 << 15;
  s.add(pr);
  QImage img = r->render_image(s.view, 16, 16);
  ASSERT_FALSE(img.isNull());
  EXPECT_EQ(img.pixel(8, 8), qRgb(0, 0, 0));
}
