// Fixture generator for the geometry flipbook: sample GFA objects of every type, records in
// the new and old layouts written byte by byte, whole flipbook files (plain, gzip, gzip with a
// trailer), and deliberate damage. Tests, benchmarks and the fuzz corpus build their inputs
// with it at run time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "flipbook/gfa_obj.h"

namespace gfafix {

// Words and runs in one byte order: big-endian XDR (the new layout) or raw little-endian
// (the old layout).
class Bytes {
 public:
  explicit Bytes(bool big_endian = true) : big_(big_endian) {}
  Bytes& word(uint32_t v);
  Bytes& i32(int v) { return word(static_cast<uint32_t>(v)); }
  Bytes& f32(float v);
  Bytes& floats(const std::vector<float>& v);
  Bytes& ints(const std::vector<int>& v);
  // n bytes, padded to 4 with zeros in the new layout.
  Bytes& run(const std::string& bytes);
  // A counted string (XDR string in the new layout, raw length and bytes in the old).
  Bytes& str(const std::string& text);
  Bytes& raw(const std::string& bytes);
  // Replaces the word at `offset` (written earlier) in this byte order.
  Bytes& put(size_t offset, uint32_t v);
  const std::string& str() const { return out_; }
  size_t size() const { return out_.size(); }

 private:
  bool big_;
  std::string out_;
};

// Flag bits each type's body can carry (for the round-trip table).
std::vector<int> flag_bits(int type);
// A sample object of `type` whose parts follow `flags` (0x20 for a sphere: no radii), with
// names, an extent and two value records; built through the adding operations.
GFAobj* make_object(int type, int flags, int seed = 1);
// A canonical text dump of everything a record carries.
std::string dump(const GFAobj* obj);
// The record GFAserialize_obj writes for `obj` (protocol 10).
std::string record(GFAobj* obj);

// Decodes every record of `bytes` in turn; returns the dumps (a failed record ends the list
// with "<null>").
std::vector<std::string> decode_all(const std::string& bytes, int discard = 0, int protocol = 10);

// The record of `obj` in the true old layout: magic bytes "MOEG", raw little-endian words,
// unpadded byte runs, and a name area (group name and object name, each ended by a zero byte)
// counted in hdrsize.
std::string old_record(GFAobj* obj);
// A hand-built old-layout record (magic bytes "MOEG", little-endian): a sphere of `n` points
// without radii, with the given names and no value records.
std::string old_sphere_record(const std::string& group, const std::string& name, int n);
// A new-layout header of 16 words with the given fields (magic in the given byte order).
Bytes new_header(int type, int data, int hdrsize, int nvals, bool swapped_magic = false);

// Damage.
std::string truncate(const std::string& bytes, size_t n);
std::string flip(const std::string& bytes, size_t offset, unsigned char mask = 0xff);
// Replaces the big-endian word at `offset`.
std::string set_word(const std::string& bytes, size_t offset, uint32_t value);

// Small records each announcing a huge or negative count at one place; every one must be
// refused quickly with a message.
struct Bomb {
  std::string name;
  std::string bytes;
};
std::vector<Bomb> count_bombs();

// Whole flipbook files.
struct FlipbookShape {
  int frames = 2;
  int objects_per_frame = 2;
  int geometries = 3;
  int mesh_side = 4;  // points per side of each geometry's mesh
  bool bad_item_count = false;  // a list announcing one item more than follows
  bool end_block = true;
};
std::string flipbook(const FlipbookShape& shape);
// A file of records back to back, about `target_bytes` long, of large meshes and strips.
std::string record_stream(size_t target_bytes);
std::string gzip(const std::string& bytes, int level = 6);
// The gzip form followed by a trailer (the player's model information after the body).
std::string gzip_with_trailer(const std::string& bytes, const std::string& trailer);

// Writes `bytes` to `path`; false on failure.
bool write_file(const std::string& path, const std::string& bytes);

}  // namespace gfafix
