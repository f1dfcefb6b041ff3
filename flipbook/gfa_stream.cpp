/*
 * Moves typed values between callers and a file descriptor through one read buffer and one write
 * buffer held in the stream. Typed calls pick the byte order from the protocol, then go through
 * GFAunixio_read and GFAunixio_write, which refill or empty the buffers directly or through zlib.
 * The stream's two XDR handles lead back to the same two functions, so XDR items and raw words
 * stay in order. Output waits in memory until the buffer fills or the stream is flushed or
 * destroyed. GFAFile ties a path, a descriptor and a stream together, and ends the stream before
 * the descriptor because ending it may still write or seek.
 */
#include "flipbook/gfa_stream.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "flipbook/gfa_alloc.h"
#include "flipbook/gfa_env.h"
#include "kit/kernel/err.h"

namespace {

// Largest piece handed to one buffered transfer, and first size of a growing array.
constexpr size_t kPiece = size_t(1) << 30;
constexpr size_t kFirstChunk = size_t(1) << 20;

// The protocol is tested on each call, so changing it in mid-stream changes the layout from the
// next value on. New streams start at 24 and GFAFile sets 10, both XDR.
bool xdr_mode(const GFAunixio* s) { return s->protocol >= 8; }

// Sets the sticky error and returns 0, so a typed call can end with it in one statement.
int fail(GFAunixio* s) {
  s->error = 1;
  return 0;
}

// Low-level transfers on the descriptor or the zlib handle.
long raw_read(GFAunixio* s, char* buffer, size_t n) {
  if (s->gz) return gzread(s->gzhandle, buffer, static_cast<unsigned>(std::min(n, kPiece)));
  for (;;) {
    ssize_t r = ::read(s->fd, buffer, std::min(n, kPiece));
    // A signal that arrives before any byte is neither an error nor the end of the data, so the
    // read is tried again.
    if (r < 0 && errno == EINTR) continue;
    return r;
  }
}

// Writes all `n` bytes, looping over partial writes: n, or a negative error.
long write_all(GFAunixio* s, const char* data, size_t n) {
  size_t done = 0;
  while (done < n) {
    size_t piece = std::min(n - done, kPiece);
    long r;
    if (s->gz) {
      r = gzwrite(s->gzhandle, data + done, static_cast<unsigned>(piece));
      // gzwrite reports an error as 0, so 0 counts as a failure here.
      if (r <= 0) return -1;
    } else {
      r = ::write(s->fd, data + done, piece);
      if (r < 0 && errno == EINTR) continue;
      // A write that takes nothing would keep this loop running forever, so 0 becomes -1.
      if (r <= 0) return r < 0 ? r : -1;
    }
    done += static_cast<size_t>(r);
  }
  return static_cast<long>(n);
}

// Reads exactly n bytes; false when fewer came.
bool read_exact(GFAunixio* s, void* buffer, size_t n) {
  char* p = static_cast<char*>(buffer);
  while (n > 0) {
    int piece = static_cast<int>(std::min(n, kPiece));
    int r = GFAunixio_read(s, p, piece);
    // GFAunixio_read already loops until it has everything, so a different count means the end of
    // the data or an error. Bytes taken before that are gone from the stream.
    if (r != piece) return false;
    p += piece;
    n -= static_cast<size_t>(piece);
  }
  return true;
}

bool write_exact(GFAunixio* s, const void* buffer, size_t n) {
  const char* p = static_cast<const char*>(buffer);
  while (n > 0) {
    // The buffered calls count in int, so a size_t length is cut into pieces that fit one.
    int piece = static_cast<int>(std::min(n, kPiece));
    if (GFAunixio_write(s, p, piece) < 0) return false;
    p += piece;
    n -= static_cast<size_t>(piece);
  }
  return true;
}

// XDR fills byte runs up to a multiple of 4. For n = 5 the pad is (4 - 1) % 4 = 3; for n = 8 the
// outer % 4 turns 4 into 0.
bool skip_padding(GFAunixio* s, size_t n) {
  size_t pad = (4 - n % 4) % 4;
  char skip[4];
  return pad == 0 || read_exact(s, skip, pad);
}

// Reads `total` bytes into a new block of total + extra bytes that grows only as the bytes
// arrive, so that a count larger than the data allocates at most about twice what came.
char* read_growing(GFAunixio* s, size_t total, size_t extra) {
  // A total of 5 MiB goes through blocks of 1, 2, 4 and 5 MiB, each filled before the next is
  // asked for. A total of 0 skips the loop and returns a block of just the extra bytes.
  size_t cap = std::min(total, kFirstChunk);
  char* buf = static_cast<char*>(GFAmalloc(cap + extra, "GFA stream: malloc fails reading array"));
  if (!buf) return nullptr;
  size_t got = 0;
  while (got < total) {
    if (got == cap) {
      size_t next = std::min(total, cap * 2);
      char* grown = static_cast<char*>(GFArealloc(buf, next + extra, "GFA stream: realloc fails reading array"));
      if (!grown) {
        std::free(buf);
        return nullptr;
      }
      buf = grown;
      cap = next;
    }
    if (!read_exact(s, buf + got, cap - got)) {
      std::free(buf);
      return nullptr;
    }
    got = cap;
  }
  return buf;
}

// Reads n 4-byte words into *dest (allocated when null) and converts them to host order.
int read_words(GFAunixio* s, void** dest, int n) {
  if (s->error || n < 0) return fail(s);
  size_t bytes = size_t(n) * 4;
  char* out = static_cast<char*>(*dest);
  bool own = out == nullptr;
  if (own) {
    // A count of 0 still allocates 4 bytes, so success gives the caller a non-null array.
    out = bytes ? read_growing(s, bytes, 0) : static_cast<char*>(GFAmalloc(4, "GFA stream: malloc fails"));
    if (!out) return fail(s);
  } else if (!read_exact(s, out, bytes)) {
    // The caller's buffer may by now hold part of the data, still in stream byte order.
    return fail(s);
  }
  // Words are swapped in place only after all have arrived, and *dest is set last, so a failure
  // leaves the caller's pointer alone.
  if (xdr_mode(s))
    xdr_swap_be32_array(out, size_t(n));
  else
    xdr_swap_le32_array(out, size_t(n));
  *dest = out;
  return 1;
}

int write_words(GFAunixio* s, const void* words, int n) {
  if (n < 0) return fail(s);
  const char* p = static_cast<const char*>(words);
  // Words are converted in this copy so that the caller's array keeps host order. With n = 2500
  // the rounds take 1024, 1024 and 452 words.
  uint32_t tmp[1024];
  size_t left = size_t(n);
  while (left > 0) {
    size_t k = std::min<size_t>(left, 1024);
    std::memcpy(tmp, p, k * 4);
    if (xdr_mode(s))
      xdr_swap_be32_array(tmp, k);
    else
      xdr_swap_le32_array(tmp, k);
    if (GFAunixio_write(s, reinterpret_cast<const char*>(tmp), static_cast<int>(k * 4)) < 0) return fail(s);
    p += k * 4;
    left -= k;
  }
  // An error left from an earlier call makes the answer 0 even when these words were taken.
  return !s->error;
}

// The XDR streams' byte operations over the buffered stream.
GFAunixio* owner(XDR* xdrs) { return static_cast<GFAunixio*>(xdrs->x_private); }

int op_getlong(XDR* xdrs, int32_t* value) {
  unsigned char b[4];
  // A short read returns 0 here without setting the sticky error; the typed function that called
  // the decoder does that.
  if (GFAunixio_read(owner(xdrs), reinterpret_cast<char*>(b), 4) != 4) return 0;
  *value = static_cast<int32_t>(xdr_load_be32(b));
  return 1;
}
int op_putlong(XDR* xdrs, const int32_t* value) {
  unsigned char b[4];
  xdr_store_be32(b, static_cast<uint32_t>(*value));
  return GFAunixio_write(owner(xdrs), reinterpret_cast<char*>(b), 4) >= 0;
}
int op_getbytes(XDR* xdrs, char* buffer, unsigned n) { return read_exact(owner(xdrs), buffer, n); }
int op_putbytes(XDR* xdrs, const char* buffer, unsigned n) { return write_exact(owner(xdrs), buffer, n); }
unsigned op_getpos(XDR*) { return 0; }
int op_setpos(XDR*, unsigned) { return 1; }
// Null tells XDR code that it gets no direct access to the buffer and must use the other
// operations.
int32_t* op_inline(XDR*, unsigned) { return nullptr; }
// Nothing to release: the buffers belong to the stream and go in GFAunixio_destroy.
void op_destroy(XDR*) {}

const xdr_ops kOps = {op_getlong, op_putlong, op_getbytes, op_putbytes,
                      op_getpos,  op_setpos,  op_inline,   op_destroy};

}  // namespace

extern "C" {

GFAunixio* GFAunixio_create(int fd) {
  // Zeroed memory gives empty buffers, no gzip and no error. The descriptor stays the caller's to
  // close.
  GFAunixio* s = static_cast<GFAunixio*>(std::calloc(1, sizeof(GFAunixio)));
  if (!s) return nullptr;
  s->wbuf = static_cast<char*>(std::malloc(GFA_BUFSIZE));
  s->rbuf = static_cast<char*>(std::malloc(GFA_BUFSIZE));
  if (!s->wbuf || !s->rbuf) {
    std::free(s->wbuf);
    std::free(s->rbuf);
    std::free(s);
    return nullptr;
  }
  s->fd = fd;
  s->protocol = 24;
  xdr_setup(&s->xdr_in, XDR_DECODE, &kOps, s);
  xdr_setup(&s->xdr_out, XDR_ENCODE, &kOps, s);
  return s;
}

GFAunixio* GFAunixio_create_gz(int fd, const char* mode) {
  GFAunixio* s = GFAunixio_create(fd);
  if (!s) return nullptr;
  int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  gzFile gz = copy >= 0 ? gzdopen(copy, mode) : nullptr;
  if (!gz) {
    // gzdopen does not close the descriptor when it fails, so the copy is closed by hand.
    if (copy >= 0) ::close(copy);
    // gz is still 0 here, so this takes the plain path and does not call gzclose.
    GFAunixio_destroy(s);
    return nullptr;
  }
  s->gz = 1;
  s->gzhandle = gz;
  return s;
}

int GFAunixio_read(GFAunixio* s, char* buffer, int n) {
  // Shortcut for one aligned word that is already buffered. Anything else takes the loop below,
  // with the same result.
  if (n == 4 && (reinterpret_cast<uintptr_t>(buffer) & 3) == 0 && (s->rpos & 3) == 0 &&
      s->rfill - s->rpos >= 4) {
    std::memcpy(buffer, s->rbuf + s->rpos, 4);
    s->rpos += 4;
    return 4;
  }
  int moved = 0;
  while (moved < n) {
    int avail = s->rfill - s->rpos;
    if (avail > 0) {
      int k = std::min(avail, n - moved);
      std::memcpy(buffer + moved, s->rbuf + s->rpos, static_cast<size_t>(k));
      s->rpos += k;
      moved += k;
      continue;
    }
    // The buffer is empty at this point, so reading past it cannot reorder bytes. With 100 bytes
    // buffered and 20000 wanted, 100 are copied first and the remaining 19900 are read directly;
    // once fewer than 8192 are left, they come through the buffer.
    int want = n - moved;
    if (want >= GFA_BUFSIZE) {
      // Large requests go straight into place.
      long r = raw_read(s, buffer + moved, static_cast<size_t>(want));
      // The caller gets only the negative value, not the count of bytes this call had already
      // moved.
      if (r < 0) return static_cast<int>(r);
      if (r == 0) return moved;
      moved += static_cast<int>(r);
      continue;
    }
    long r = raw_read(s, s->rbuf, GFA_BUFSIZE);
    s->rpos = 0;
    if (r < 0) {
      s->rfill = 0;
      return static_cast<int>(r);
    }
    s->rfill = static_cast<int>(r);
    // At the end of the data the count is shorter than asked, and it is 0 if nothing was left.
    if (r == 0) return moved;
  }
  return moved;
}

int GFAunixio_write(GFAunixio* s, const char* buffer, int n) {
  // Both wpos and the buffer size are multiples of 4 here, so the word cannot straddle the end of
  // the buffer.
  if (n == 4 && (s->wpos & 3) == 0 && GFA_BUFSIZE - s->wpos >= 4) {
    std::memcpy(s->wbuf + s->wpos, buffer, 4);
    s->wpos += 4;
    if (s->wpos == GFA_BUFSIZE) {
      long r = write_all(s, s->wbuf, GFA_BUFSIZE);
      if (r < 1) return fail(s), static_cast<int>(r < 0 ? r : -1);
      s->wpos = 0;
    }
    return 4;
  }
  int moved = 0;
  while (moved < n) {
    // Direct output needs an empty buffer, or it would overtake pending bytes. With wpos = 100 and
    // n = 20000, 8092 bytes fill the buffer, it is written, and the other 11908 go straight out.
    if (s->wpos == 0 && n - moved >= GFA_BUFSIZE) {
      long r = write_all(s, buffer + moved, static_cast<size_t>(n - moved));
      if (r < 1) return fail(s), static_cast<int>(r < 0 ? r : -1);
      return n;
    }
    int k = std::min(GFA_BUFSIZE - s->wpos, n - moved);
    std::memcpy(s->wbuf + s->wpos, buffer + moved, static_cast<size_t>(k));
    s->wpos += k;
    moved += k;
    if (s->wpos == GFA_BUFSIZE) {
      long r = write_all(s, s->wbuf, GFA_BUFSIZE);
      if (r < 1) return fail(s), static_cast<int>(r < 0 ? r : -1);
      s->wpos = 0;
    }
  }
  return moved;
}

int GFAunixio_flush(GFAunixio* s) {
  // The descriptor stays beyond the dropped read-ahead; only GFAunixio_destroy seeks back.
  s->rpos = 0;
  s->rfill = 0;
  if (s->wpos == 0) return 0;
  long r = write_all(s, s->wbuf, static_cast<size_t>(s->wpos));
  if (r < 0) {
    std::perror("GFAunixio_destroy - write()");
    fail(s);
    return static_cast<int>(r);
  }
  s->wpos = 0;
  return static_cast<int>(r);
}

void GFAunixio_destroy(GFAunixio* s) {
  if (!s) return;
  // A failure here reaches standard error only, so a caller that needs to know must flush first.
  if (s->wpos > 0 && write_all(s, s->wbuf, static_cast<size_t>(s->wpos)) < 0)
    std::perror("GFAunixio_destroy - write()");
  // After a fill of 8192 with 100 bytes used, this moves back 8092. Gzip streams are left out
  // because their buffer counts unpacked bytes, which do not match file offsets.
  if (!s->gz && s->rfill > s->rpos) ::lseek(s->fd, -static_cast<off_t>(s->rfill - s->rpos), SEEK_CUR);
  std::free(s->wbuf);
  std::free(s->rbuf);
  // Must follow the write above, since zlib finishes its own output here. It closes the duplicate
  // descriptor.
  if (s->gz && s->gzhandle) gzclose(s->gzhandle);
  std::free(s);
}

void GFAset_protocol(GFAunixio* s, int protocol) { s->protocol = protocol; }
int GFAget_protocol(const GFAunixio* s) { return s->protocol; }
int GFAstream_error(const GFAunixio* s) { return s->error; }
void GFAclear_error(GFAunixio* s) { s->error = 0; }

int GFAread_int(GFAunixio* s, int* value) {
  // A failed read stores 0, so only the return value tells it from a real 0.
  if (s->error) {
    *value = 0;
    return 0;
  }
  if (xdr_mode(s)) {
    if (!xdr_int(&s->xdr_in, value)) {
      *value = 0;
      return fail(s);
    }
    return 1;
  }
  // The old layout stores 300 as 2C 01 00 00, where XDR has 00 00 01 2C.
  unsigned char b[4];
  if (!read_exact(s, b, 4)) {
    *value = 0;
    return fail(s);
  }
  *value = static_cast<int>(xdr_load_le32(b));
  return 1;
}

int GFAread_int_array(GFAunixio* s, int** dest, int n) {
  return read_words(s, reinterpret_cast<void**>(dest), n);
}

// *dest must be null or point to room for one float, since a non-null pointer is written through.
int GFAread_float(GFAunixio* s, float** dest) { return read_words(s, reinterpret_cast<void**>(dest), 1); }

int GFAread_float_array(GFAunixio* s, float** dest, int n) {
  return read_words(s, reinterpret_cast<void**>(dest), n);
}

int GFAread_bytes(GFAunixio* s, char** dest, int n) {
  if (s->error || n < 0) return fail(s);
  if (!read_exact(s, *dest, size_t(n))) return fail(s);
  // Padding goes to a scratch array, so the caller's buffer needs room for n bytes only.
  if (xdr_mode(s) && !skip_padding(s, size_t(n))) return fail(s);
  return 1;
}

int GFAread_bytes_alloc(GFAunixio* s, char** dest, int n) {
  if (s->error || n < 0) return fail(s);
  char* buf = read_growing(s, size_t(n), 1);
  if (!buf) return fail(s);
  buf[n] = '\0';
  // Missing padding fails the whole read, and *dest is not touched.
  if (xdr_mode(s) && !skip_padding(s, size_t(n))) {
    std::free(buf);
    return fail(s);
  }
  *dest = buf;
  return 1;
}

int GFAwrite_int(GFAunixio* s, int value) {
  if (xdr_mode(s)) {
    if (!xdr_int(&s->xdr_out, &value)) return fail(s);
    return !s->error;
  }
  unsigned char b[4];
  xdr_store_le32(b, static_cast<uint32_t>(value));
  if (GFAunixio_write(s, reinterpret_cast<char*>(b), 4) < 0) return fail(s);
  return !s->error;
}

int GFAwrite_int_array(GFAunixio* s, const int* values, int n) { return write_words(s, values, n); }

int GFAwrite_float(GFAunixio* s, float value) { return write_words(s, &value, 1); }

int GFAwrite_float_array(GFAunixio* s, const float* values, int n) { return write_words(s, values, n); }

int GFAwrite_bytes(GFAunixio* s, const char* bytes, int n) {
  if (n < 0) return fail(s);
  if (xdr_mode(s)) {
    // xdr_opaque adds the padding that skip_padding removes when reading.
    if (!xdr_opaque(&s->xdr_out, const_cast<char*>(bytes), static_cast<unsigned>(n))) return fail(s);
  } else if (n > 0 && !write_exact(s, bytes, size_t(n))) {
    return fail(s);
  }
  return !s->error;
}

int GFAstring_read(GFAunixio* s, char** out) {
  char* text = nullptr;
  bool over_long = false;
  if (!xdr_mode(s)) {
    int len = 0;
    if (GFAread_int(s, &len) && len >= 0) {
      // The GFA_STRING_MAX limit applies to XDR only; here the growing block keeps a false length
      // from allocating much.
      text = read_growing(s, size_t(len), 1);
      if (text)
        text[len] = '\0';
      else
        std::fprintf(stderr, "GFAstring_read: malloc(%d) failed.\n", static_cast<int>(static_cast<unsigned>(len) + 1u));
    }
  } else {
    unsigned len = 0;
    if (!s->error && xdr_u_int(&s->xdr_in, &len)) {
      if (len > GFA_STRING_MAX) {
        // The decoder refuses the string after its length word and reads no more: the stream
        // goes on at the next word.
        over_long = true;
      } else if ((text = read_growing(s, len, 1))) {
        text[len] = '\0';
        if (!skip_padding(s, len)) {
          std::free(text);
          text = nullptr;
        }
      }
    }
    if (!text) std::fprintf(stderr, "GFAstring_read: received NULL string\n");
  }
  if (!text) {
    // Other failures, a negative length included, set the sticky error. The caller gets a block of
    // its own in *out either way and frees it the same way.
    if (!over_long) fail(s);
    *out = static_cast<char*>(std::calloc(1, 1));
    return 0;
  }
  *out = text;
  return 1;
}

int GFAstring_write(GFAunixio* s, const char* text) {
  const char* t = text ? text : "";
  if (xdr_mode(s)) {
    char* p = const_cast<char*>(t);
    if (!xdr_string(&s->xdr_out, &p, GFA_STRING_MAX)) return fail(s);
    return !s->error;
  }
  int len = static_cast<int>(std::strlen(t));
  // No terminator is stored: "hi" becomes 02 00 00 00 68 69, and in XDR 00 00 00 02 68 69 00 00.
  // An empty string ends after its length word.
  return GFAwrite_int(s, len) && (len == 0 || write_exact(s, t, size_t(len)) || fail(s));
}

void GFAerror(const char* format, ...) {
  char buf[4096];
  va_list args;
  va_start(args, format);
  // Longer messages are cut to 4095 characters.
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  std::fprintf(stderr, "GFA error: %s\n", buf);
}
}

GFAFile::GFAFile() { debug = GFAenv_present("DEZ_GFA_DEBUG"); }

GFAFile::~GFAFile() {
  Close();
  std::free(name);
}

int GFAFile::Open(const char* path, int openflags, int compress) {
  // An open descriptor is kept and the path then only sets the name, so call Close() before
  // opening another file.
  if (fd < 0) {
    fd = path ? ::open(path, openflags | O_CLOEXEC, 0600) : -1;
    if (fd < 0) {
      if (path)
        ERRverror("GFAFile", ERR_ERROR, "Failed to open disk file \"%s\"", path);
      else
        ERRverror("GFAFile", ERR_ERROR, "Failed to open disk file \"(null)\"");
      return 0;
    }
  }
  std::free(name);
  name = path ? strdup(path) : nullptr;
  if (debug) ERRverror("GFAFile", ERR_NOTICE, "Opened GFA file \"%s\"", path ? path : "(null)");
  // Pending output of the old stream is written before the new one starts.
  if (stream) {
    GFAunixio_destroy(stream);
    stream = nullptr;
  }
  if (!compress) {
    stream = GFAunixio_create(fd);
  } else if (openflags) {
    // Level 6 unless the variable starts with a digit from 1 to 9; only that first character
    // counts.
    char mode[4] = {'w', 'b', '6', '\0'};
    const char* level = std::getenv("XP_GFA_COMPRESSION_LEVEL");
    if (level && level[0] >= '1' && level[0] <= '9') mode[2] = level[0];
    stream = GFAunixio_create_gz(fd, mode);
  } else {
    stream = GFAunixio_create_gz(fd, "rb");
  }
  // This closes the descriptor even if the caller had placed it in fd.
  if (!stream) {
    ::close(fd);
    fd = -1;
    return 0;
  }
  GFAset_protocol(stream, 10);
  return 1;
}

// Answers 1 even if pending output could not be written. A second call finds nothing left to
// close.
int GFAFile::Close() {
  if (stream) {
    GFAunixio_destroy(stream);
    stream = nullptr;
  }
  if (fd >= 0) ::close(fd);
  fd = -1;
  return 1;
}
