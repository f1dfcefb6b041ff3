// The kernel's XDR conversions over an in-memory byte stream.
#include "kit/kernel/xdr.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "gfa_test_util.h"

namespace {

// Encoding appends to bytes and decoding advances at, independently, so what was just encoded can
// be decoded from the start without a rewind.
struct Memory {
  std::string bytes;
  size_t at = 0;
};

Memory* mem(XDR* x) { return static_cast<Memory*>(x->x_private); }
int getlong(XDR* x, int32_t* v) {
  char b[4];
  // Checked before anything moves, so a failed read leaves both the position and the output
  // untouched.
  if (mem(x)->at + 4 > mem(x)->bytes.size()) return 0;
  std::memcpy(b, mem(x)->bytes.data() + mem(x)->at, 4);
  mem(x)->at += 4;
  *v = int32_t(xdr_load_be32(b));
  return 1;
}
int putlong(XDR* x, const int32_t* v) {
  char b[4];
  xdr_store_be32(b, uint32_t(*v));
  mem(x)->bytes.append(b, 4);
  return 1;
}
int getbytes(XDR* x, char* p, unsigned n) {
  if (mem(x)->at + n > mem(x)->bytes.size()) return 0;
  std::memcpy(p, mem(x)->bytes.data() + mem(x)->at, n);
  mem(x)->at += n;
  return 1;
}
int putbytes(XDR* x, const char* p, unsigned n) {
  mem(x)->bytes.append(p, n);
  return 1;
}
// The last four operations are null, so the tests can only use conversions that need the first
// four.
const xdr_ops kOps = {getlong, putlong, getbytes, putbytes, nullptr, nullptr, nullptr, nullptr};

}  // namespace

TEST(Xdr, EncodesBigEndianWithPadding) {
  Memory m;
  XDR x;
  xdr_setup(&x, XDR_ENCODE, &kOps, &m);
  int i = -2;
  float f = -0.5f;
  char run[3] = {'a', 'b', 'c'};
  char* text = const_cast<char*>("hello");
  ASSERT_TRUE(xdr_int(&x, &i) && xdr_float(&x, &f) && xdr_opaque(&x, run, 3) && xdr_string(&x, &text, 5));
  EXPECT_EQ(gfatest::hex(m.bytes),
            "ff ff ff fe bf 00 00 00 61 62 63 00 00 00 00 05 68 65 6c 6c 6f 00 00 00");
  // "hello" has 5 characters against a limit of 4.
  EXPECT_FALSE(xdr_string(&x, &text, 4));  // longer than the limit

  xdr_setup(&x, XDR_DECODE, &kOps, &m);
  int gi = 0;
  float gf = 0;
  char grun[3];
  char* gtext = nullptr;
  ASSERT_TRUE(xdr_int(&x, &gi) && xdr_float(&x, &gf) && xdr_opaque(&x, grun, 3) && xdr_string(&x, &gtext, 5));
  EXPECT_EQ(gi, -2);
  EXPECT_EQ(gf, -0.5f);
  EXPECT_STREQ(gtext, "hello");
  // The same call now releases the string that decoding allocated and resets the pointer to null.
  x.x_op = XDR_FREE;
  EXPECT_TRUE(xdr_string(&x, &gtext, 5));
  EXPECT_EQ(gtext, nullptr);
}

TEST(Xdr, RefusesLongAndShortStrings) {
  // The first string announces 9 characters, over the limit of 8. The second announces an
  // acceptable 5, but only 3 follow, so it fails while fetching the characters.
  for (const std::string& bytes : {std::string("\0\0\0\x09hello", 9), std::string("\0\0\0\x05hel", 7)}) {
    Memory m{bytes};
    XDR x;
    xdr_setup(&x, XDR_DECODE, &kOps, &m);
    char* text = nullptr;
    EXPECT_FALSE(xdr_string(&x, &text, 8));
    EXPECT_EQ(text, nullptr);  // nothing allocated is left behind
  }
}

TEST(Xdr, WordArraysSwapInBothOrders) {
  unsigned char buf[4 * 5 + 1] = {0};
  // Each byte holds its own index, so the last word is 10 11 12 13 in memory and must load as
  // 0x10111213 once swapped.
  for (int i = 0; i < 20; ++i) buf[1 + i] = static_cast<unsigned char>(i);
  xdr_swap_be32_array(buf + 1, 5);  // unaligned, odd count
  uint32_t v;
  std::memcpy(&v, buf + 1 + 16, 4);
  EXPECT_EQ(v, xdr_load_le32(buf + 1 + 16));
  EXPECT_EQ(v, 0x10111213u);
  xdr_swap_le32_array(buf + 1, 5);  // little-endian words need no swap here
  std::memcpy(&v, buf + 1, 4);
  EXPECT_EQ(v, 0x00010203u);
  // These values hold on a little-endian host; on a big-endian one network order would change
  // nothing.
  EXPECT_EQ(xdr_ntohl(0x01020304u), 0x04030201u);
  EXPECT_EQ(xdr_htonl(0x01020304u), 0x04030201u);
}
