#include <gtest/gtest.h>

#include "kit/kernel/mat4.h"

namespace {

TEST(KernelMatrices, TranslateMultiplyInverse) {
  float m[4][4], r[4][4], inv[4][4];
  MATmat4_identity(m);
  MATmat4_translate(m, 1, 2, 3);
  EXPECT_EQ(m[3][0], 1.0f);
  EXPECT_EQ(m[3][2], 3.0f);
  float v[3] = {1, 1, 1};
  MATvec3_mat4_multiply(v, m);
  EXPECT_EQ(v[0], 2.0f);
  EXPECT_EQ(v[2], 4.0f);
  // A quarter turn about z (row-vector convention: x goes to y), then the translation: out
  // aliases the first argument.
  MATmat4_identity(r);
  r[0][0] = 0, r[0][1] = 1, r[1][0] = -1, r[1][1] = 0;
  MATmat4_multiply(r, m, r);
  float w[3] = {1, 0, 0};
  MATvec3_mat4_multiply(w, r);
  EXPECT_FLOAT_EQ(w[0], 1.0f);
  EXPECT_FLOAT_EQ(w[1], 3.0f);
  EXPECT_FLOAT_EQ(w[2], 3.0f);
  ASSERT_EQ(MATmat4_inverse(inv, r), 1);
  MATvec3_mat4_multiply(w, inv);
  EXPECT_NEAR(w[0], 1.0f, 1e-6);
  EXPECT_NEAR(w[1], 0.0f, 1e-6);
  EXPECT_NEAR(w[2], 0.0f, 1e-6);
  MATmat4_multiply(r, inv, m);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(m[i][j], i == j ? 1.0f : 0.0f, 1e-6);
  float singular[4][4] = {};
  MATmat4_identity(m);
  EXPECT_EQ(MATmat4_inverse(m, singular), 0);
  EXPECT_EQ(m[0][0], 1.0f);  // left unchanged
}

}  // namespace
