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
  FlipbookBuilder& header(int frames, int item_total, uint32_t magic = 0x47454F34, int second = 0);
  // Any block opener: type and its second word.
  FlipbookBuilder& block(int type, int word);
  // Block 2: one entry per object, each with the given 2-D and 3-D kinds.
  FlipbookBuilder& geometry(int id, const std::vector<GFAobj*>& objects, int kind2d, int kind3d);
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
  Bytes b_;
};

// A small model: `frames` frames in one 3-D camera's flipbook; geometry 1 is a green square of
// two triangles, 2 a strip, 3 a set of spheres, 4 two labels; each frame shows the square
// moved by the frame number and one other geometry, under one transform, properties record
// (red) and modes record. Its header announces every item block.
std::string sample_model(int frames = 3);

// The bundled example: a rippling surface of triangle strips coloured by height, one geometry
// per frame, with a title label, in one 3-D camera's flipbook of `frames` frames.
std::string example_model(int frames = 24);

}  // namespace gfafix
