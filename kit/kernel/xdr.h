// External data representation (XDR, RFC 4506) of the kernel: an XDR stream over a table of
// byte-moving operations, and the conversions of integers, floats, opaque byte runs and
// strings. Every encoded item is big-endian and padded to a multiple of 4 bytes; the byte order
// is spelled out here and does not depend on the host.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

enum xdr_op { XDR_ENCODE = 0, XDR_DECODE = 1, XDR_FREE = 2 };

// Largest string length xdr_string accepts when the caller gives no smaller limit.
enum { XDR_MAX_STRING = 0x7fffffff };

struct XDR;

// The operations an XDR stream moves its bytes with. Results follow the RPC convention:
// nonzero on success, 0 on failure.
struct xdr_ops {
  int (*x_getlong)(XDR* xdrs, int32_t* value);        // 4 bytes, network order to host
  int (*x_putlong)(XDR* xdrs, const int32_t* value);  // host to network order, 4 bytes
  int (*x_getbytes)(XDR* xdrs, char* buffer, unsigned n);
  int (*x_putbytes)(XDR* xdrs, const char* buffer, unsigned n);
  unsigned (*x_getpos)(XDR* xdrs);
  int (*x_setpos)(XDR* xdrs, unsigned position);
  int32_t* (*x_inline)(XDR* xdrs, unsigned n);
  void (*x_destroy)(XDR* xdrs);
};

struct XDR {
  enum xdr_op x_op;
  const struct xdr_ops* x_ops;
  void* x_private;  // the owner's context (for example the buffered stream behind it)
};

// Sets up `xdrs` for direction `op` over `ops` with the owner's context `context`.
void xdr_setup(XDR* xdrs, enum xdr_op op, const struct xdr_ops* ops, void* context);

// Big-endian words in memory, independent of the host's byte order.
uint32_t xdr_load_be32(const void* bytes);
void xdr_store_be32(void* bytes, uint32_t value);
uint32_t xdr_load_le32(const void* bytes);
void xdr_store_le32(void* bytes, uint32_t value);
// Network order to host order and back (the same swap both ways).
uint32_t xdr_ntohl(uint32_t value);
uint32_t xdr_htonl(uint32_t value);
// Converts `count` 4-byte words in place between big-endian and host order.
void xdr_swap_be32_array(void* words, size_t count);
// Converts `count` 4-byte words in place between little-endian and host order.
void xdr_swap_le32_array(void* words, size_t count);

// The conversions. Each encodes, decodes or (for the allocating ones) frees one item and
// answers nonzero on success.
int xdr_int(XDR* xdrs, int* value);
int xdr_u_int(XDR* xdrs, unsigned* value);
int xdr_float(XDR* xdrs, float* value);
// A fixed-length opaque run of `n` bytes followed by zero padding to a multiple of 4.
int xdr_opaque(XDR* xdrs, char* bytes, unsigned n);
// A counted string of at most `maxsize` bytes. Decoding with *text null allocates the result
// with malloc (length + 1, NUL-terminated); XDR_FREE releases it and sets *text to null.
// Encoding needs a text (callers write "" for none; sanitizer runtimes that intercept the
// classic XDR names read the text before the call).
int xdr_string(XDR* xdrs, char** text, unsigned maxsize);
}
