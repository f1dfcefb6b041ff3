// GFA object records: one object as a 16-word header, value records, group and object names
// and a body laid out by type and flag word. The new layout (magic "GEO4", XDR words) is read
// and written; the old layout (magic bytes "MOEG", raw little-endian words) is read.
#pragma once

#include "flipbook/gfa_obj.h"
#include "flipbook/gfa_stream.h"

extern "C" {

enum {
  GFA_MAGIC = 0x47454F34,      // "GEO4"
  GFA_MAGIC_OLD = 0x47454F4D,  // the bytes "MOEG" read as a little-endian word
  GFA_MAGIC_64 = 0x474D3634,   // "GM64", refused
};

struct GFAhead {
  int magic;
  int hdrsize;
  int data;
  int type;
  float extent[6];
  int has_extent;
  int has_surface;
  int has_lines;
  int nspace;
  int bytecount;
  int nvals;
};

// Reads one record: a new object (reference count 1), or null with a message when the record
// is unknown, damaged or short. Parts named in `discard` (flag bits) are read and dropped.
GFAobj* GFAunserialize_obj(GFAunixio* s, int discard, int protocol);
// Writes one record in the new layout; `format` has no effect, bits 0x1 and 0x2 of `flags`
// are cleared from the written flag word. 1 written, 0 refused or the stream failed.
int GFAserialize_obj(GFAobj* obj, GFAunixio* s, int format, int flags, int protocol);

// Body readers: 0 on success, nonzero on failure.
int GFA_read_mesh(int protocol, GFAobj* obj, GFAunixio* s, int discard);
int GFA_read_polyh(int protocol, GFAobj* obj, GFAunixio* s, int discard);
int GFA_read_polytri(int protocol, GFAobj* obj, GFAunixio* s, int discard);
int GFA_read_sphere(int protocol, GFAobj* obj, GFAunixio* s, int discard);
int GFA_read_label(int protocol, GFAobj* obj, GFAunixio* s, int discard);
int GFA_read_volume(int protocol, GFAobj* obj, GFAunixio* s, int discard);
int GFA_read_image(int protocol, GFAobj* obj, GFAunixio* s, int discard);
int GFA_read_polygon(int protocol, GFAobj* obj, GFAunixio* s, int discard);
int GFA_read_image_tiled(int protocol, GFAobj* obj, GFAunixio* s, int discard);

// Writers: header, value records and names (GFA_write_head), then the body. 0 on success.
int GFA_write_head(const GFAhead* head, const GFAobj* obj, GFAunixio* s);
int GFA_write_mesh(const GFAhead* head, const GFAobj* obj, GFAunixio* s, int protocol);
int GFA_write_polyh(const GFAhead* head, const GFAobj* obj, GFAunixio* s, int protocol);
int GFA_write_polytri(const GFAhead* head, const GFAobj* obj, GFAunixio* s, int protocol);
int GFA_write_sphere(const GFAhead* head, const GFAobj* obj, GFAunixio* s, int protocol);
int GFA_write_label(const GFAhead* head, const GFAobj* obj, GFAunixio* s, int protocol);
int GFA_write_volume(const GFAhead* head, const GFAobj* obj, GFAunixio* s, int protocol);
int GFA_write_image(const GFAhead* head, const GFAobj* obj, GFAunixio* s, int protocol);
int GFA_write_polygon(const GFAhead* head, const GFAobj* obj, GFAunixio* s, int protocol);
int GFA_write_image_tiled(const GFAhead* head, const GFAobj* obj, GFAunixio* s, int protocol);
}
