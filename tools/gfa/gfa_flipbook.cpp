/*
 * Assembles flipbook files in memory, block by block, and builds three models from them: a small
 * sample, an animated example and a file with one damaged geometry record. Each builder call
 * appends to one buffer, so the order of calls is the order of blocks in the file. Calls that
 * write a counted block also add its progress steps, and a counted header total is rewritten in
 * place as they grow. List openers carry whatever item count the caller gives, and objects refer
 * to geometries and transforms by id, so the caller must keep both consistent.
 */
#include "tools/gfa/gfa_flipbook.h"

#include <cmath>
#include <cstring>

namespace gfafix {

namespace {
// Fills the matrix slots a caller does not choose; being symmetric, it reads the same by rows or
// by columns.
const std::vector<float> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// List openers such as 4, 6 and 16 add nothing, nor does the end block 19. One geometry, one
// camera and one frame make 2 + 1 + 1 = 4 steps.
void FlipbookBuilder::count(int type) {
  if (type == 2)
    steps_ += 2;
  else if (type >= 5 && type <= 17 && type % 2 == 1)  // 5, 7, 9, 11, 13, 15 and 17
    ++steps_;
  else
    return;
  // Patching after every counted block keeps the bytes valid at any moment, with no closing call
  // needed. Zero can mean "none" because the total follows four header words and so sits at offset
  // 16.
  if (total_at_) b_.put(total_at_, uint32_t(steps_));
}

// Call this first, since it appends like any block. A total other than kCountedTotal is written as
// given and stays fixed, which allows a header that disagrees with its blocks.
FlipbookBuilder& FlipbookBuilder::header(int frames, int item_total, uint32_t magic, int second) {
  b_.word(magic).i32(second).i32(frames).i32(0);
  // The offset is taken before the word is appended, so it points at the total itself.
  if (item_total == kCountedTotal) total_at_ = b_.size();
  b_.i32(item_total == kCountedTotal ? steps_ : item_total);
  return *this;
}

// The calls for whole blocks write their own opener and count it, so opening the same block here
// as well would count it twice.
FlipbookBuilder& FlipbookBuilder::block(int type, int word) {
  b_.i32(type).i32(word);
  count(type);
  return *this;
}

FlipbookBuilder& FlipbookBuilder::geometry(int id, const std::vector<GFAobj*>& objects, int kind2d, int kind3d) {
  b_.i32(2).i32(id).i32(int(objects.size()));
  count(2);
  for (GFAobj* o : objects) {
    b_.i32(3).i32(kind2d).i32(kind3d);
    // No length goes before the record, so the next entry can be found only by parsing this one to
    // its end.
    b_.raw(record(o));
  }
  return *this;
}

FlipbookBuilder& FlipbookBuilder::geometry_entries(int id, const std::vector<std::string>& entries) {
  b_.i32(2).i32(id).i32(int(entries.size()));
  count(2);
  for (const std::string& e : entries) b_.raw(e);
  return *this;
}

// The byte order applies to the three words alone; the record's bytes are copied unchanged.
std::string entry(const std::string& record, int kind2d, int kind3d, bool little_endian) {
  Bytes b(!little_endian);
  b.i32(0).i32(kind2d).i32(kind3d).raw(record);
  return b.str();
}

// The layout is fixed and the lengths are not checked here: a matrix that is not 16 floats, or a
// vector that is not 3, shifts every later field.
FlipbookBuilder& FlipbookBuilder::xform(int id, const std::vector<float>& mat16, const std::vector<float>& xlate,
                                        const std::vector<float>& center, bool second) {
  b_.i32(second ? 11 : 5).i32(id);
  count(second ? 11 : 5);
  b_.floats(mat16).floats(xlate).floats(center).floats(kIdentity).i32(0).floats({0, 0, 0}).i32(0);
  b_.floats(kIdentity).floats({0, 0, 0});
  return *this;
}

FlipbookBuilder& FlipbookBuilder::props(int id, const FlipProps& p) {
  b_.i32(7).i32(id).i32(p.mask).i32(0);
  count(7);
  b_.floats({p.color[0], p.color[1], p.color[2]}).floats({1, 1, 1, 1, 1, 1}).floats({0.3f, 0.7f, 0.2f, 50});
  b_.floats({1, 1, 1}).f32(p.trans).ints({0, p.line_width, 0, 0}).f32(1).ints({0, 0, 0, 0, 0, 0, 0});
  b_.f32(0).f32(0);
  std::string font(128, '\0');
  // Copying at most 127 bytes keeps the last of the 128 zero, so the font name stays terminated.
  std::memcpy(&font[0], p.font.data(), std::min<size_t>(p.font.size(), 127));
  b_.run(font).i32(p.inherit).i32(0);
  return *this;
}

FlipbookBuilder& FlipbookBuilder::modes(int id, int mask, const std::vector<int>& mode5, int normals, int outline) {
  b_.i32(9).i32(id).i32(mask).ints(mode5).i32(normals).i32(0).i32(outline).i32(0);
  count(9);
  return *this;
}

// A 0 or 1 word tells whether each optional run follows. The run's length is not written, so it
// must agree with what words10 describes.
FlipbookBuilder& FlipbookBuilder::texture(int id, const std::vector<int>& words10, const std::string* pixels,
                                          const std::string* colormap) {
  b_.i32(13).i32(id).ints(words10);
  count(13);
  b_.i32(pixels ? 1 : 0);
  if (pixels) b_.run(*pixels);
  b_.i32(colormap ? 1 : 0);
  if (colormap) b_.run(*colormap);
  return *this;
}

// Writes the record, then its alternate, then its children, each with its own subtree, depth
// first. The child count stands in the parent's fixed part, ahead of the name, while the alternate
// is announced by a flag just before it.
FlipbookBuilder& FlipbookBuilder::object(const FlipObject& o) {
  b_.i32(18).ints({o.geom, o.xform, o.props, o.modes, o.tex, o.xform2});
  b_.i32(int(o.children.size()));
  std::string name(128, '\0');
  std::memcpy(&name[0], o.name.data(), std::min<size_t>(o.name.size(), 128));
  b_.run(name);
  b_.i32(1).floats({-1, -1, -1, 1, 1, 1});
  b_.ints({3, 1, o.visible, 0, 0, 0, 0}).f32(0).floats({0, 0, 0}).ints({0, 0, 0, 0, 0, 3, 0});
  b_.i32(o.alt.empty() ? 0 : 1);
  if (!o.alt.empty()) object(o.alt.front());
  for (const FlipObject& c : o.children) object(c);
  return *this;
}

// The count covers top-level objects only; nested ones are counted by their parents.
FlipbookBuilder& FlipbookBuilder::frame(const std::vector<FlipObject>& objects) {
  b_.i32(17).i32(int(objects.size()));
  count(17);
  for (const FlipObject& o : objects) object(o);
  return *this;
}

FlipbookBuilder& FlipbookBuilder::end() {
  b_.i32(19).i32(0);
  return *this;
}

GFAobj* square(const char* name) {
  // Two triangles in the z = 0 plane, green vertices.
  GFAobj* obj = GFAcreate_obj(GFA_TRIANGLE, nullptr);
  std::vector<float> v = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
  std::vector<float> green = {0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0};
  // Both triangles share the diagonal from point 0 to point 2 and run counter-clockwise seen from
  // positive z.
  std::vector<int> cells = {0, 1, 2, 0, 2, 3};
  // A null name leaves the object unnamed, which the fixed offsets in damaged_record rely on.
  if (name) GFAset_name(obj, name);
  GFAadd_vertices(obj, v.data(), 4, 0);
  GFAadd_float_vertex_colors(obj, green.data(), 4, 0);
  GFAadd_polygon_cells(obj, cells.data(), 6, 0);
  return obj;
}

std::string damaged_record(RecordDamage d) {
  // Records without names or value records: the 16-word header, the two names as empty
  // strings (offsets 64 and 68), then the body.
  constexpr size_t kNames = 64, kBody = 72;
  if (d == RecordDamage::kNegativeLabelLength) {
    GFAobj* label = GFAcreate_label(nullptr, 0, 0, 0);
    float pos[3] = {0, 0, 0}, off[3] = {0, 0, 0}, white[3] = {1, 1, 1};
    GFAadd_label_strings(label, "text", pos, off, white);
    std::string rec = record(label);
    GFAdestroy_obj(label);
    // The offset is 72 + 4 + 12 = 88.
    return set_word(rec, kBody + 4 + 12, 0xFFFFFFFFu);  // after the count and three words
  }
  GFAobj* obj = square(nullptr);
  std::string rec = record(obj);
  GFAdestroy_obj(obj);
  // Swaps the 8 bytes of empty names for damaged ones and keeps the rest. Either replacement takes
  // 16 bytes, so the body then starts at 80 instead of 72.
  auto names = [&](const Bytes& b) { return rec.substr(0, kNames) + b.str() + rec.substr(kBody); };
  switch (d) {
    case RecordDamage::kOverLongGroupName: return names(Bytes().word(0xFFFFFFFFu).str("triangle"));
    case RecordDamage::kOverLongObjectName: return names(Bytes().str("group").word(0xFFFFFFFFu));
    case RecordDamage::kHugeVertexCount: return set_word(rec, kBody, 0x7fffffff);
    case RecordDamage::kBadMagic: return set_word(rec, 0, 0x12345678);
    case RecordDamage::kBadType: return set_word(rec, 12, 12);
    default: return rec;
  }
}

std::string damaged_flipbook(RecordDamage d) {
  GFAobj* good = square("before");
  GFAobj* after = square("after");
  FlipbookBuilder b;
  b.header(2, FlipbookBuilder::kCountedTotal);
  b.block(1, 1).geometry(1, {good}, 10, 10);
  // One list holds the four blocks that follow the camera (the reader counts any item down).
  b.block(14, 1).block(15, 0).block(16, 4);
  FlipObject first;
  first.geom = 1;
  b.frame({first});
  // These geometries come after the first frame, inside the list opened with 4: frame, geometry,
  // geometry, frame. Adding a block here means raising that number.
  b.geometry_entries(2, {entry(damaged_record(d), 10, 10)}).geometry(3, {after}, 10, 10);
  FlipObject damaged, last;
  damaged.geom = 2;
  last.geom = 3;
  b.frame({damaged, last}).end();
  GFAdestroy_obj(good);
  GFAdestroy_obj(after);
  return b.bytes();
}

// The local variable square hides the function of that name, hence the qualified call. The header
// total comes to 12 + frames: 8 for four geometries, 3 for the transform, properties and modes, 1
// for the camera, and 1 per frame.
std::string sample_model(int frames) {
  // Geometry 1: the square.
  GFAobj* square = gfafix::square();
  // Geometry 2: one strip; 3: spheres; 4: labels.
  GFAobj* strip = make_object(GFA_POLYTRI, GFA_COLORS, 2);
  GFAobj* spheres = make_object(GFA_SPHERE, GFA_COLORS, 3);
  GFAobj* labels = make_object(GFA_LABEL, GFA_COLORS, 4);

  FlipbookBuilder b;
  b.header(frames, FlipbookBuilder::kCountedTotal);
  b.block(1, 4);
  b.geometry(1, {square}, 10, 10).geometry(2, {strip}, 3, 3).geometry(3, {spheres}, 4, 4).geometry(4, {labels}, 6, 6);
  b.block(4, 1).xform(1, kIdentity, {0, 0, 0}, {0, 0, 0});
  FlipProps red;
  red.color[0] = 1, red.color[1] = 0, red.color[2] = 0;
  b.block(6, 1).props(1, red);
  b.block(8, 1).modes(1, 0x1, {0, 0, 2, 0, 0}, 0, 0);
  b.block(14, 1).block(15, 0);
  b.block(16, frames);
  for (int f = 0; f < frames; ++f) {
    FlipObject top;
    top.name = "frame " + std::to_string(f);
    top.xform = 1, top.props = 1, top.modes = 1;
    FlipObject sq;
    sq.geom = 1;
    FlipObject other;
    // Cycles through geometries 2, 3 and 4, so frame 3 shows the strip again.
    other.geom = 2 + f % 3;
    top.children = {sq, other};
    b.frame({top});
  }
  b.end();
  GFAdestroy_obj(square);
  GFAdestroy_obj(strip);
  GFAdestroy_obj(spheres);
  GFAdestroy_obj(labels);
  return b.bytes();
}

namespace {

// One frame's surface: an n x n grid over [-3, 3]^2, z a ripple of phase `t`; one strip per row.
GFAobj* ripple(int n, float t) {
  GFAobj* obj = GFAcreate_obj(GFA_POLYTRI, nullptr);
  GFAset_name(obj, "surface");
  auto at = [&](int i, int j, float* v, float* c) {
    float x = -3.0f + 6.0f * float(i) / float(n - 1), y = -3.0f + 6.0f * float(j) / float(n - 1);
    float r = std::sqrt(x * x + y * y);
    float z = 0.6f * std::cos(2.0f * r - t) * std::exp(-0.25f * r);
    v[0] = x, v[1] = y, v[2] = z;
    // The exponential is at most 1, so z stays within 0.6 of zero and h within 0 to 1. At z = 0, h
    // is 0.5 and the colour (0.5, 1, 0.5).
    float h = (z + 0.6f) / 1.2f;  // 0 .. 1: blue to red through green
    c[0] = h, c[1] = 1.0f - std::fabs(2.0f * h - 1.0f), c[2] = 1.0f - h;
  };
  for (int j = 0; j + 1 < n; ++j) {
    std::vector<float> v(size_t(6 * n)), c(size_t(6 * n));
    for (int i = 0; i < n; ++i) {
      // Points alternate between row j and row j + 1, the zigzag order a triangle strip needs;
      // each pair takes six floats.
      at(i, j, &v[size_t(6 * i)], &c[size_t(6 * i)]);
      at(i, j + 1, &v[size_t(6 * i + 3)], &c[size_t(6 * i + 3)]);
    }
    GFAadd_polytriangles(obj, v.data(), nullptr, c.data(), nullptr, nullptr, 2 * n, 0);
  }
  return obj;
}

}  // namespace

std::string example_model(int frames) {
  if (frames < 1) frames = 1;
  GFAobj* title = GFAcreate_label(nullptr, 0, 0, 0);
  float pos[3] = {-3, 3.4f, 0}, off[3] = {0, 0, 0}, white[3] = {1, 1, 1};
  GFAadd_label_strings(title, "Example model", pos, off, white);

  FlipbookBuilder b;
  b.header(frames, FlipbookBuilder::kCountedTotal);
  b.block(1, frames + 1);
  for (int f = 0; f < frames; ++f) {
    // The phase stops one step short of a full turn, so a looping playback does not show the same
    // surface twice in a row.
    GFAobj* s = ripple(24, 6.2831853f * float(f) / float(frames));
    b.geometry(f + 1, {s}, 3, 3);
    GFAdestroy_obj(s);
  }
  b.geometry(frames + 1, {title}, 6, 6);
  GFAdestroy_obj(title);
  // Tilted towards the viewer so that the ripple shows.
  const float c = std::cos(-1.0f), s = std::sin(-1.0f);
  b.block(4, 1).xform(1, {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1}, {0, 0, 0}, {0, 0, 0});
  // The frames follow a reapply list, so that the view's own top object takes the tilt.
  b.block(14, 1).block(15, 0).block(16, frames);
  for (int f = 0; f < frames; ++f) {
    FlipObject top, surface, label;
    top.name = "example";
    top.xform = 1;
    surface.geom = f + 1;
    // All frames share the one title geometry, whose id follows those of the surfaces.
    label.geom = frames + 1;
    top.children = {surface, label};
    b.frame({top});
  }
  b.end();
  return b.bytes();
}

}  // namespace gfafix
