/*
 * Converts integers, floats, byte runs and strings to and from a big-endian stream, with one
 * function per type serving all directions. The stream's x_op picks encode, decode or free, and
 * the bytes move through its x_ops table. Strings are built from xdr_u_int and xdr_opaque, so the
 * count and the padding follow the same rules everywhere. Separate helpers convert words directly
 * in memory, without a stream.
 */
#include "kit/kernel/xdr.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr bool host_is_little = std::endian::native == std::endian::little;

uint32_t swap32(uint32_t v) { return __builtin_bswap32(v); }

// Reverses the bytes of each of `count` 4-byte words. Pairs of words go through one 64-bit
// swap (which also exchanges the two words) and a rotation that puts them back in place;
// memcpy keeps unaligned buffers legal and compiles to plain loads and stores.
void swap_words(void* words, size_t count) {
  unsigned char* p = static_cast<unsigned char*>(words);
  size_t i = 0;
  for (; i + 2 <= count; i += 2, p += 8) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    v = __builtin_bswap64(v);
    // For bytes 1 2 3 4 5 6 7 8 the swap leaves 8 7 6 5 4 3 2 1 in memory, and exchanging the
    // halves gives 4 3 2 1 8 7 6 5.
    v = (v >> 32) | (v << 32);
    std::memcpy(p, &v, 8);
  }
  // An odd count leaves one word over.
  if (i < count) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    v = swap32(v);
    std::memcpy(p, &v, 4);
  }
}

// The outer remainder turns 4 into 0 for lengths that are already aligned: 5 needs 3 bytes, 8
// needs none.
constexpr unsigned padding_of(unsigned n) { return (4 - n % 4) % 4; }

}  // namespace

extern "C" {

void xdr_setup(XDR* xdrs, enum xdr_op op, const struct xdr_ops* ops, void* context) {
  xdrs->x_op = op;
  xdrs->x_ops = ops;
  xdrs->x_private = context;
}

uint32_t xdr_load_be32(const void* bytes) {
  const unsigned char* b = static_cast<const unsigned char*>(bytes);
  return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
}

void xdr_store_be32(void* bytes, uint32_t value) {
  unsigned char* b = static_cast<unsigned char*>(bytes);
  b[0] = value >> 24;
  b[1] = value >> 16;
  b[2] = value >> 8;
  b[3] = value;
}

uint32_t xdr_load_le32(const void* bytes) {
  const unsigned char* b = static_cast<const unsigned char*>(bytes);
  return uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | uint32_t(b[0]);
}

void xdr_store_le32(void* bytes, uint32_t value) {
  unsigned char* b = static_cast<unsigned char*>(bytes);
  b[0] = value;
  b[1] = value >> 8;
  b[2] = value >> 16;
  b[3] = value >> 24;
}

uint32_t xdr_ntohl(uint32_t value) { return host_is_little ? swap32(value) : value; }
uint32_t xdr_htonl(uint32_t value) { return host_is_little ? swap32(value) : value; }

void xdr_swap_be32_array(void* words, size_t count) {
  // On a big-endian host the words are already in order and nothing is touched.
  if constexpr (host_is_little) swap_words(words, count);
}

void xdr_swap_le32_array(void* words, size_t count) {
  if constexpr (!host_is_little) swap_words(words, count);
}

int xdr_int(XDR* xdrs, int* value) {
  int32_t v;
  switch (xdrs->x_op) {
    case XDR_ENCODE:
      v = *value;
      return xdrs->x_ops->x_putlong(xdrs, &v);
    case XDR_DECODE:
      // A failed read returns before the assignment, so the caller's value stays as it was.
      if (!xdrs->x_ops->x_getlong(xdrs, &v)) return 0;
      *value = v;
      return 1;
    case XDR_FREE:
      return 1;
  }
  return 0;
}

int xdr_u_int(XDR* xdrs, unsigned* value) {
  int v = static_cast<int>(*value);
  if (!xdr_int(xdrs, &v)) return 0;
  *value = static_cast<unsigned>(v);
  return 1;
}

int xdr_float(XDR* xdrs, float* value) {
  static_assert(sizeof(float) == 4 && std::numeric_limits<float>::is_iec559);
  int32_t v;
  switch (xdrs->x_op) {
    case XDR_ENCODE:
      // The bit pattern is copied, not converted, so the float travels as its IEEE 754 word.
      std::memcpy(&v, value, 4);
      return xdrs->x_ops->x_putlong(xdrs, &v);
    case XDR_DECODE:
      if (!xdrs->x_ops->x_getlong(xdrs, &v)) return 0;
      std::memcpy(value, &v, 4);
      return 1;
    case XDR_FREE:
      return 1;
  }
  return 0;
}

int xdr_opaque(XDR* xdrs, char* bytes, unsigned n) {
  static const char zeros[4] = {0, 0, 0, 0};
  char skip[4];
  unsigned pad = padding_of(n);
  switch (xdrs->x_op) {
    case XDR_ENCODE:
      if (n && !xdrs->x_ops->x_putbytes(xdrs, bytes, n)) return 0;
      return pad == 0 || xdrs->x_ops->x_putbytes(xdrs, zeros, pad);
    case XDR_DECODE:
      if (n && !xdrs->x_ops->x_getbytes(xdrs, bytes, n)) return 0;
      // Padding has to be consumed to leave the stream at the next item; its content is not
      // checked.
      return pad == 0 || xdrs->x_ops->x_getbytes(xdrs, skip, pad);
    case XDR_FREE:
      return 1;
  }
  return 0;
}

int xdr_string(XDR* xdrs, char** text, unsigned maxsize) {
  // xdr_u_int reads its argument even when decoding, so this needs a starting value.
  unsigned size = 0;
  switch (xdrs->x_op) {
    case XDR_FREE:
      std::free(*text);
      *text = nullptr;
      return 1;
    case XDR_ENCODE: {
      if (*text == nullptr) return 0;
      size_t len = std::strlen(*text);
      // Checked on the size_t length, before the cast below could cut it short.
      if (len > maxsize) return 0;
      size = static_cast<unsigned>(len);
      // "abc" takes 8 bytes: a 4-byte count, 3 characters and 1 byte of padding.
      return xdr_u_int(xdrs, &size) && xdr_opaque(xdrs, *text, size);
    }
    case XDR_DECODE: {
      if (!xdr_u_int(xdrs, &size)) return 0;
      // The count comes from the stream, so it is limited before it sizes the allocation or the
      // read. A buffer supplied by the caller must hold maxsize + 1 bytes to take any accepted
      // string.
      if (size > maxsize) return 0;
      bool allocated = false;
      if (*text == nullptr) {
        *text = static_cast<char*>(std::malloc(size_t(size) + 1));
        if (*text == nullptr) return 0;
        allocated = true;
      }
      if (!xdr_opaque(xdrs, *text, size)) {
        // Only a buffer allocated in this call is released; the caller's own stays, possibly
        // partly filled.
        if (allocated) {
          std::free(*text);
          *text = nullptr;
        }
        return 0;
      }
      (*text)[size] = '\0';
      return 1;
    }
  }
  return 0;
}
}
