// The GFA byte stream: a buffered stream over a file descriptor (optionally through gzip) with
// an XDR encoder and decoder on top, and the typed reads and writes of GFA data. Protocol 8 and
// above use the portable XDR encoding; below 8 words are raw little-endian and byte runs are
// unpadded (the old layout).
#pragma once

#include <cstddef>
#include <cstdint>

#include "kit/kernel/xdr.h"

typedef struct gzFile_s* gzFile;

enum { GFA_BUFSIZE = 8192, GFA_STRING_MAX = 9999999 };

struct GFAunixio {
  int fd;
  char* wbuf;
  int wpos;
  char* rbuf;
  int rpos;
  int rfill;
  XDR xdr_in;
  XDR xdr_out;
  int protocol;
  int gz;
  gzFile gzhandle;
  // Sticky error: set by the first read that fails or comes short, and by the first failed
  // write; every later typed read fails at once. Cleared only by GFAclear_error.
  int error;
};

// Opens a GFA file and keeps a stream on it.
class GFAFile {
 public:
  GFAFile();
  ~GFAFile();
  GFAFile(const GFAFile&) = delete;
  GFAFile& operator=(const GFAFile&) = delete;

  // Opens `name` (unless a descriptor was placed in `fd` already) with `openflags` (0: read)
  // and puts a stream on it, through gzip when `compress` is set. 1 opened, 0 failed.
  int Open(const char* name, int openflags, int compress);
  int Close();

  char* name = nullptr;
  int fd = -1;
  GFAunixio* stream = nullptr;
  int debug = 0;
};

extern "C" {

GFAunixio* GFAunixio_create(int fd);
// A stream through zlib over a duplicate of `fd` (so closing zlib leaves `fd` open), or null.
GFAunixio* GFAunixio_create_gz(int fd, const char* mode);
// Buffered transfer: bytes moved, or a negative error.
int GFAunixio_read(GFAunixio* s, char* buffer, int n);
int GFAunixio_write(GFAunixio* s, const char* buffer, int n);
// Drops the read-ahead and writes the pending output: bytes written, or a negative error.
int GFAunixio_flush(GFAunixio* s);
// Writes the pending output, puts a plain descriptor back where the consumer stopped, frees
// the stream. Never closes the descriptor.
void GFAunixio_destroy(GFAunixio* s);

void GFAset_protocol(GFAunixio* s, int protocol);
int GFAget_protocol(const GFAunixio* s);
// The sticky error (nonzero once a read or write failed) and its reset.
int GFAstream_error(const GFAunixio* s);
void GFAclear_error(GFAunixio* s);

// Typed reads answer nonzero on success. The array readers and GFAread_float allocate the
// destination with malloc when *dest is null (the array growing only as bytes arrive, so a
// huge count in a short file allocates little), and fill the caller's buffer otherwise; on
// failure an allocation of their own is freed and *dest is left as it was.
int GFAread_int(GFAunixio* s, int* value);
int GFAread_int_array(GFAunixio* s, int** dest, int n);
int GFAread_float(GFAunixio* s, float** dest);
int GFAread_float_array(GFAunixio* s, float** dest, int n);
// Reads n bytes (and their padding) into *dest; never allocates.
int GFAread_bytes(GFAunixio* s, char** dest, int n);
// Reads n bytes (and their padding) into a new malloc block of n + 1 bytes whose last byte is
// 0; *dest receives it. The block grows only as bytes arrive.
int GFAread_bytes_alloc(GFAunixio* s, char** dest, int n);

// Typed writes answer nonzero when the bytes were taken (the sticky error is clear).
int GFAwrite_int(GFAunixio* s, int value);
int GFAwrite_int_array(GFAunixio* s, const int* values, int n);
int GFAwrite_float(GFAunixio* s, float value);
int GFAwrite_float_array(GFAunixio* s, const float* values, int n);
int GFAwrite_bytes(GFAunixio* s, const char* bytes, int n);

// Reads a string into a new malloc block (*out); a failed read leaves an empty string there.
// Answers nonzero on success. In XDR, a length above GFA_STRING_MAX costs only its length
// word: the string is refused (0, an empty string) but the stream stays usable; a short read
// sets the sticky error.
int GFAstring_read(GFAunixio* s, char** out);
// Writes `text`; null is written as the empty string.
int GFAstring_write(GFAunixio* s, const char* text);

// Writes "GFA error: <message>\n" to standard error.
void GFAerror(const char* format, ...) __attribute__((format(printf, 1, 2)));
}
