// Whole flipbook files block by block: header, item lists (geometry of GFA objects,
// transforms, properties, modes, textures), cameras, frames of object records and the end
// block, plus a sample model whose geometry the display can draw.
#pragma once

#include <string>
#include <vector>

#include "flipbook/gfa_obj.h"
#include "tools/gfa/gfa_fixture.h"

namespace gfafix {

// One object record of a frame, with its alternate and children.
struct FlipObject {
  int geom = -1, xform = -1, props = -1, modes = -1, tex = -1, xform2 = -1;
  std::string name = "object";
  int visible = 1;
  std::vector<FlipObject> alt;  // none or one
  std::vector<FlipObject> children;
};

struct FlipProps {
  int mask = 0x2;
  float color[3] = {1, 1, 1};
  float trans = 0;
  int line_width = 1;
  std::string font;
  int inherit = 0;
};

class FlipbookBuilder {
 public:
  // The header's item total that the builder keeps equal to the progress steps of the blocks
  // written so far: 2 for each geometry block, 1 for each transform, properties, modes,
  // texture, camera and frame block (what the reader counts).
  static constexpr int kCountedTotal = -1;

  FlipbookBuilder& header(int frames, int item_total, uint32_t magic = 0x47454F34, int second = 0);
  // Any block opener: type and its second word (counted as the reader counts its type).
  FlipbookBuilder& block(int type, int word);
  // Block 2: one entry per object, each with the given 2-D and 3-D kinds.
  FlipbookBuilder& geometry(int id, const std::vector<GFAobj*>& objects, int kind2d, int kind3d);
  // Block 2 with its entries given whole (see entry()).
  FlipbookBuilder& geometry_entries(int id, const std::vector<std::string>& entries);
  // Block 5 (block 11 with `second`): matrix, translation and centre; the rest identity or 0.
  FlipbookBuilder& xform(int id, const std::vector<float>& mat16, const std::vector<float>& xlate,
                         const std::vector<float>& center, bool second = false);
  FlipbookBuilder& props(int id, const FlipProps& p);
  FlipbookBuilder& modes(int id, int mask, const std::vector<int>& mode5, int normals, int outline);
  // Block 13: words, optional pixels (components x sizes bytes) and optional colour map.
  FlipbookBuilder& texture(int id, const std::vector<int>& words10, const std::string* pixels,
                           const std::string* colormap);
  // Block 17 with its object records.
  FlipbookBuilder& frame(const std::vector<FlipObject>& objects);
  FlipbookBuilder& object(const FlipObject& o);  // one record alone (for damaged files)
  FlipbookBuilder& end();
  const std::string& bytes() const { return b_.str(); }

 private:
  void count(int type);

  Bytes b_;
  int steps_ = 0;
  size_t total_at_ = 0;  // offset of a counted header total; 0: none
};

// One geometry entry: its three words (0, the 2-D and the 3-D kinds; little-endian when they
// follow an old-layout record, as the reader then takes them) and the record's bytes.
std::string entry(const std::string& record, int kind2d, int kind3d, bool little_endian = false);

// The square of two triangles (4 points, green) that the sample model shows as geometry 1.
GFAobj* square(const char* name = "square");

// Damage to one geometry record of a whole flipbook.
enum class RecordDamage {
  kNone,
  kOverLongGroupName,    // the group name's length word is 0xFFFFFFFF, no bytes; a good name
  kOverLongObjectName,   // a good group name; the object name's length word is 0xFFFFFFFF
  kHugeVertexCount,      // the vertex count is 0x7fffffff (three times it passes INT_MAX)
  kNegativeLabelLength,  // a label record whose one text has the length -1
  kBadMagic,             // the first word is no record's magic
  kBadType,              // the object type is 12
};
// The square's record (for kNegativeLabelLength a one-label record) damaged as `d` says.
std::string damaged_record(RecordDamage d);
// A flipbook of two frames in one 3-D camera's flipbook: geometry 1 (a good square named
// "before") and the first frame showing it; then geometry 2 (damaged as `d` says), geometry 3
// (a good square named "after"), the second frame showing both, and the end block.
std::string damaged_flipbook(RecordDamage d);

// A small model: `frames` frames in one 3-D camera's flipbook; geometry 1 is a green square of
// two triangles, 2 a strip, 3 a set of spheres, 4 two labels; each frame shows the square
// moved by the frame number and one other geometry, under one transform, properties record
// (red) and modes record. Its header's total is the progress steps of its blocks.
std::string sample_model(int frames = 3);

// The bundled example: a rippling surface of triangle strips coloured by height, one geometry
// per frame, with a title label, in one 3-D camera's flipbook of `frames` frames. Its header's
// total is the progress steps of its blocks.
std::string example_model(int frames = 24);

}  // namespace gfafix
