// Reading whole flipbook files into a view: cameras, flipbooks, frames, objects and the items
// they refer to; progress; damaged, truncated and hostile files.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "flipbook/gfa_alloc.h"
#include "flipbook/gfa_test_util.h"
#include "flipbook/view/GFAFileRead.h"
#include "kit/gd/gd_soft.h"
#include "kit/kernel/event_loop.h"
#include "kit/kernel/xdr.h"
#include "tools/gfa/gfa_flipbook.h"

using gfafix::FlipbookBuilder;
using gfafix::FlipObject;
using gfatest::ErrCapture;

namespace {

const std::vector<float> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

class Reader : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/gfa-read-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    view_ = GDview_create();
    GDcamera_create(view_, GD_CAMERA_3D);
    uruzuzu::set_status_handler([this](int percent, const char* label) {
      reports_.push_back({percent, label ? label : ""});
    });
  }
  void TearDown() override {
    uruzuzu::set_status_handler(nullptr);
    uruzuzu::request_status_stop(false);
    GDview_delete(view_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::string path(const std::string& name = "model.kd") const { return dir_ + "/" + name; }
  // Writes `bytes` and reads them into the view; the errors reported are kept.
  int read(const std::string& bytes, int full_cache = 0) {
    EXPECT_TRUE(gfafix::write_file(path(), bytes));
    ErrCapture capture;
    reports_.clear();
    int r = ReadGFAFile(view_, path().c_str(), full_cache);
    errors_ = ErrCapture::messages();
    return r;
  }
  bool reported(const std::string& message) const {
    for (const auto& m : errors_)
      if (m == message) return true;
    return false;
  }
  std::string quoted() const { return "\"" + path() + "\""; }
  GDflipbook* flipbook(int camera = 0) const { return view_->cameras[camera]->flipbook; }
  GDframe* frame(int index, int camera = 0) const {
    GDframe* f = flipbook(camera) ? flipbook(camera)->first : nullptr;
    for (int i = 0; f && i < index; ++i) f = f->next;
    return f;
  }

  struct Report {
    int percent;
    std::string label;
  };
  std::string dir_;
  GDview* view_ = nullptr;
  std::vector<std::string> errors_;
  std::vector<Report> reports_;
};

// A flipbook of `frames` frames of one object showing geometry 1 (a sphere object).
FlipbookBuilder small_book(int frames, int item_total = 0) {
  GFAobj* s = gfafix::make_object(GFA_SPHERE, 0, 1);
  FlipbookBuilder b;
  b.header(frames, item_total).block(1, 1).geometry(1, {s}, 4, 4).block(14, 1).block(15, 0).block(16, frames);
  GFAdestroy_obj(s);
  FlipObject o;
  o.geom = 1;
  for (int f = 0; f < frames; ++f) b.frame({o});
  return b;
}

TEST_F(Reader, SampleModelFillsTheViewsCameraFlipbook) {
  std::string model = gfafix::sample_model(3);
  for (const std::string& bytes : {model, gfafix::gzip_with_trailer(model, "trailer text after the body")}) {
    ASSERT_EQ(read(bytes), 1);
    EXPECT_TRUE(errors_.empty()) << errors_.front();
    EXPECT_EQ(view_->frame_count, 3);
    ASSERT_NE(flipbook(), nullptr);
    EXPECT_EQ(flipbook()->nframes, 3);
    for (int f = 0; f < 3; ++f) {
      GDframe* fr = frame(f);
      ASSERT_NE(fr, nullptr);
      ASSERT_EQ(fr->nobjs, 1);
      GDobject* top = fr->objs[0];
      EXPECT_STREQ(top->name, ("frame " + std::to_string(f)).c_str());
      ASSERT_NE(top->props, nullptr);
      EXPECT_EQ(top->props->color[0], 1.0f);
      EXPECT_EQ(top->props->color[1], 0.0f);
      ASSERT_NE(top->modes, nullptr);
      EXPECT_EQ(top->modes->mode[2], 2);
      ASSERT_NE(top->xform, nullptr);
      EXPECT_EQ(top->texture, nullptr);
      EXPECT_EQ(top->tex_id, 0);
      EXPECT_EQ(top->kit_words[0], -1);
      EXPECT_EQ(top->cached, 1);
      ASSERT_EQ(top->nchildren, 2);
      GDobject* square = top->children[0];
      GDcache* c = square->caches[view_->renderer];
      ASSERT_NE(c, nullptr);
      EXPECT_EQ(square->geom_id, 1);
      EXPECT_EQ(c->id, 1);
      ASSERT_NE(c->first, nullptr);
      EXPECT_EQ(c->first->kind3d, GD_PRIM_TRIANGLES);
      EXPECT_EQ(c->first->prims[0].kind, GD_PRIM_TRIANGLES);
      EXPECT_STREQ(c->first->prims[0].name, "square");
      EXPECT_EQ(top->children[1]->geom_id, 2 + f % 3);
    }
    // Every frame's square shares the one cache: the list's reference is gone, the three
    // objects hold theirs.
    EXPECT_EQ(frame(0)->objs[0]->children[0]->caches[view_->renderer]->refs, 3);
    EXPECT_EQ(GDflipbook_get_state_a(), 5);
    EXPECT_EQ(GDflipbook_get_state_b(), 1);
    // Progress: started under "GFA Load", one report per item, ended idle.
    ASSERT_GE(reports_.size(), 3u);
    EXPECT_EQ(reports_.front().label, "GFA Load");
    EXPECT_EQ(reports_.back().label, "<idle>");
    EXPECT_EQ(reports_.back().percent, 100);
    for (size_t i = 1; i + 1 < reports_.size(); ++i) EXPECT_LE(reports_[i - 1].percent, reports_[i].percent);
  }
}

TEST_F(Reader, ReadModelDrawsInTheSoftwareRenderer) {
  gd::SoftwareRenderer* r = gd::SoftwareRenderer::shared();
  if (!r) GTEST_SKIP() << "no software renderer";
  ASSERT_EQ(read(gfafix::sample_model(2)), 1);
  view_->renderer = GD_RENDERER_SOFTWARE;
  for (GDframe* f = flipbook()->first; f; f = f->next) {  // the objects were read for slot 1
    GDobject* sq = f->objs[0]->children[0];
    EXPECT_EQ(sq->renderer, GD_RENDERER_OPENGL);
  }
  QImage img = r->render_image(view_, 32, 32);
  ASSERT_FALSE(img.isNull());
  // The square covers (-1, -1) .. (1, 1); the other geometry lies at positive x and y.
  EXPECT_EQ(img.pixel(14, 17), qRgb(0, 255, 0));
  EXPECT_EQ(img.pixel(1, 1), qRgb(0, 0, 0));
}

TEST_F(Reader, HeaderChecks) {
  struct {
    uint32_t magic;
    int second;
    bool ok;
  } cases[] = {{0x47454F34, 0, true}, {0x474D3634, 0, true}, {0x47454F35, 0, false}, {0x47454F34, 1, false}};
  for (const auto& c : cases) {
    GDview_free_frames(view_);
    FlipbookBuilder b = small_book(1);
    std::string bytes = b.bytes();
    bytes = gfafix::set_word(gfafix::set_word(bytes, 0, c.magic), 4, uint32_t(c.second));
    ASSERT_EQ(read(bytes), 1);
    EXPECT_EQ(flipbook() != nullptr, c.ok) << std::hex << c.magic;
    EXPECT_EQ(reported("Invalid GFA header in " + quoted()), !c.ok);
  }
  // A header that fails leaves the view as it was.
  ASSERT_EQ(read(small_book(2).bytes()), 1);
  ASSERT_EQ(read(gfafix::set_word(small_book(1).bytes(), 0, 0x12345678)), 1);
  EXPECT_EQ(view_->frame_count, 2);
  EXPECT_EQ(flipbook()->nframes, 2);
}

TEST_F(Reader, BlockLevelErrorsEndTheReadAndKeepWhatWasRead) {
  struct {
    const char* name;
    int type;
    std::string message;
  } cases[] = {
      {"object block", 18, "Invalid block type in GFA file "},
      {"type above 19", 20, "Invalid block type in GFA file "},
      {"negative type", -1, "Invalid block type in GFA file "},
      {"type 0", 0, "Bad block sequence in GFA file "},
      {"type 3", 3, "Bad block sequence in GFA file "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FlipbookBuilder b = small_book(2);
    b.block(c.type, 0);
    FlipObject o;
    o.geom = 1;
    b.frame({o}).end();
    ASSERT_EQ(read(b.bytes()), 1);
    EXPECT_TRUE(reported(c.message + quoted() + ", aborting"));
    EXPECT_EQ(flipbook()->nframes, 2);  // the frame after the bad block is not read
    EXPECT_EQ(view_->frame_count, 2);
  }
  // Without an end block the read fails at the end of the file and keeps the frames.
  ASSERT_EQ(read(small_book(2).bytes()), 1);
  EXPECT_TRUE(reported("Read failed in GFA file " + quoted() + ", aborting"));
  EXPECT_EQ(flipbook()->nframes, 2);
  // With one there is no report.
  FlipbookBuilder ended = small_book(2);
  ended.end();
  ASSERT_EQ(read(ended.bytes()), 1);
  EXPECT_TRUE(errors_.empty());
}

TEST_F(Reader, ListCountsAreCheckedAtTheNextListStart) {
  FlipbookBuilder b;
  b.header(0, 0).block(4, 3);
  b.xform(1, kIdentity, {0, 0, 0}, {0, 0, 0}).xform(2, kIdentity, {0, 0, 0}, {0, 0, 0});
  b.block(6, 0).end();
  ASSERT_EQ(read(b.bytes()), 1);
  EXPECT_EQ(errors_, std::vector<std::string>{"Invalid number of items in list of type 4"});
}

TEST_F(Reader, FlipbooksAttachToCamerasByKindThenToAnyFreeOne) {
  GDcamera_create(view_, GD_CAMERA_2D);
  GFAobj* s = gfafix::make_object(GFA_SPHERE, 0, 1);
  FlipObject o;
  o.geom = 1;
  FlipbookBuilder b;
  b.header(1, 0).block(1, 1).geometry(1, {s}, 4, 4).block(14, 3);
  for (int i = 0; i < 3; ++i) b.block(15, 0).frame({o});
  b.end();
  GFAdestroy_obj(s);
  ASSERT_EQ(read(b.bytes()), 1);
  EXPECT_TRUE(reported("Attaching 3D flipbook component to 2D camera, no other camera available"));
  EXPECT_TRUE(reported("Could not attach 3D flipbook component as there was no free camera in view"));
  ASSERT_NE(flipbook(0), nullptr);
  ASSERT_NE(flipbook(1), nullptr);
  EXPECT_EQ(flipbook(0)->nframes, 1);
  EXPECT_EQ(flipbook(1)->nframes, 1);
  EXPECT_NE(flipbook(0), flipbook(1));
  // The third flipbook belonged to no camera and was freed (the sanitizer checks).
}

TEST_F(Reader, AFlipbookReplacingACamerasOldOneFreesIt) {
  ASSERT_EQ(read(small_book(2).bytes()), 1);
  FlipbookBuilder b;  // no camera-count block: the old flipbook is still there
  FlipObject o;
  b.header(1, 0).block(15, 0).frame({o}).end();
  ASSERT_EQ(read(b.bytes()), 1);
  EXPECT_TRUE(reported("Overwriting old flipbook, possible memory leak"));
  EXPECT_EQ(flipbook()->nframes, 1);
}

TEST_F(Reader, TexturesByIdAndTheEmptyId) {
  std::string pixels(2 * 2 * 3, '\x40'), cmap(1024, '\x01');
  FlipbookBuilder b;
  b.header(1, 0).block(12, 1).texture(5, {2, 3, 2, 2, 0, 1, 0, 0, 0, 0}, &pixels, &cmap);
  FlipObject with, without;
  with.tex = 5;
  without.tex = -1;
  b.block(14, 1).block(15, 0).frame({with, without}).end();
  ASSERT_EQ(read(b.bytes()), 1);
  EXPECT_TRUE(errors_.empty());
  GDobject* a = frame(0)->objs[0];
  GDobject* n = frame(0)->objs[1];
  ASSERT_NE(a->texture, nullptr);
  EXPECT_EQ(a->tex_id, 5);
  EXPECT_EQ(a->texture->id, 5);
  EXPECT_EQ(a->texture->words[5], 1);
  ASSERT_NE(a->texture->pixels, nullptr);
  EXPECT_EQ(a->texture->pixels[11], 0x40);
  ASSERT_NE(a->texture->colormap, nullptr);
  EXPECT_EQ(a->texture->colormap[1023], 1);
  EXPECT_EQ(a->texture->refs, 1);  // the list's reference went with the reader
  EXPECT_EQ(n->texture, nullptr);
  EXPECT_EQ(n->tex_id, 0);
  EXPECT_EQ(GDflipbook_get_state_b(), 6);  // the highest texture id before the camera count, plus 1
}

TEST_F(Reader, NoProgressReportsWithoutAnItemTotal) {
  FlipbookBuilder b = small_book(3, 0);
  b.end();
  ASSERT_EQ(read(b.bytes()), 1);
  EXPECT_EQ(flipbook()->nframes, 3);
  ASSERT_EQ(reports_.size(), 2u);  // the start and the end only
  EXPECT_EQ(reports_[0].label, "GFA Load");
  EXPECT_EQ(reports_[1].label, "<idle>");

  FlipbookBuilder counted = small_book(3, 10);
  counted.end();
  ASSERT_EQ(read(counted.bytes()), 1);
  EXPECT_GT(reports_.size(), 2u);
  SetGFADiscCacheLabel();
  ASSERT_EQ(read(counted.bytes()), 1);
  EXPECT_EQ(reports_.front().label, "GFA DiscCache");
  SetGFALoadLabel();
  EXPECT_STREQ(GFAProgressLabel(), "GFA Load");
}

TEST_F(Reader, AStopRequestEndsTheRead) {
  uruzuzu::request_status_stop(true);
  FlipbookBuilder b = small_book(3, 10);
  b.end();
  ASSERT_EQ(read(b.bytes()), 1);
  EXPECT_EQ(flipbook(), nullptr);
  EXPECT_EQ(view_->frame_count, 0);
}

// Top-level objects of a frame take the camera's own object as their template: its object id,
// data map and attributes; the first after a reapply block also writes the file's records into
// the template's attributes.
TEST_F(Reader, CameraObjectsAreTemplatesOfTopLevelObjects) {
  GDcamera* cam = view_->cameras[0];
  GDobject* own = GDobject_alloc();
  own->obj_id = OMobj_id{7, 9};
  own->props = GDprops_alloc(OMnull_obj);
  GDprops_ref_inc(own->props);
  GDcamera_add_object(cam, own);

  FlipbookBuilder b;
  gfafix::FlipProps blue;
  blue.color[0] = 0, blue.color[1] = 0, blue.color[2] = 1;
  blue.mask = 0x2;
  b.header(2, 0).block(4, 1).xform(3, kIdentity, {1, 2, 3}, {0, 0, 0}).block(6, 1).props(4, blue);
  b.block(14, 1).block(15, 0).block(16, 2);
  FlipObject o;
  o.xform = 3, o.props = 4;
  b.frame({o, o}).frame({o}).end();
  ASSERT_EQ(read(b.bytes()), 1);
  GDobject* first = frame(0)->objs[0];
  EXPECT_EQ(first->obj_id.obj_id, 9);
  EXPECT_EQ(first->props, own->props);     // the template's own properties
  ASSERT_NE(first->xform, nullptr);        // the template has no transform: the file's
  EXPECT_EQ(first->xform->xlate[1], 2.0f);
  EXPECT_EQ(own->props->color[2], 1.0f);   // reapplied from the file's record
  EXPECT_EQ(own->props->color[0], 0.0f);
  // The second object of the frame keeps the template (the camera has one own object).
  EXPECT_EQ(frame(0)->objs[1]->props, own->props);
  EXPECT_EQ(own->props->refs, 4);  // the camera's and three objects'
  GDview_free_frames(view_);
  GDobject_free(own);
  cam->nobjs = 0;
}

// Truncations at every length end with a report, never a crash; what was read stays.
TEST_F(Reader, TruncationSweep) {
  std::string model = gfafix::sample_model(2);
  for (size_t n = 0; n < model.size(); n += (n < 24 ? 1 : 29)) {
    SCOPED_TRACE(n);
    ASSERT_EQ(read(gfafix::truncate(model, n)), 1);
    ASSERT_FALSE(errors_.empty());
    if (n < 20) {
      EXPECT_EQ(errors_.back(), "Invalid GFA header in " + quoted());
    }
  }
  std::string gz = gfafix::gzip(model);
  for (size_t n = 0; n + 8 < gz.size(); n += 37) {  // short of the gzip trailer (its check words)
    ASSERT_EQ(read(gfafix::truncate(gz, n)), 1);
    ASSERT_FALSE(errors_.empty());
  }
}

// Counts that no file could back are never used to size an allocation.
TEST_F(Reader, HugeCountsAllocateLittle) {
  const int big = 0x7fffffff;
  FlipObject o;
  std::vector<std::pair<const char*, std::string>> cases;
  cases.push_back({"frame objects", FlipbookBuilder().header(1, 0).block(14, 1).block(15, 0).block(17, big).bytes()});
  cases.push_back({"camera count", FlipbookBuilder().header(1, 0).block(14, big).block(15, 0).frame({o}).bytes()});
  cases.push_back({"geometry entries", FlipbookBuilder().header(1, 0).block(2, 1).block(big, 0).bytes()});
  {
    FlipbookBuilder b;
    b.header(1, 0).texture(1, {2, 4, 60000, 60000, 0, 0, 0, 0, 0, 0}, nullptr, nullptr);
    std::string bytes = b.bytes();
    bytes = gfafix::set_word(bytes, bytes.size() - 8, 1);  // pixels present, and nothing follows
    cases.push_back({"texture pixels", bytes});
  }
  {
    FlipbookBuilder b;
    b.header(1, 0).texture(1, {2, -4, 6, 6, 0, 0, 0, 0, 0, 0}, nullptr, nullptr);
    std::string bytes = b.bytes();
    bytes = gfafix::set_word(bytes, bytes.size() - 8, 1);
    cases.push_back({"negative texture size", bytes});
  }
  {
    FlipbookBuilder b;
    b.header(1, 0).block(14, 1).block(15, 0).frame({o});
    std::string bytes = b.bytes();
    // The object's child count (the word after its six ids).
    size_t child_word = 20 + 16 + 8 + 4 + 24;
    cases.push_back({"children", gfafix::set_word(bytes, child_word, uint32_t(big))});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    GFAalloc_reset_largest();
    ASSERT_EQ(read(c.second), 1);
    EXPECT_FALSE(errors_.empty());
    EXPECT_LT(GFAalloc_largest(), size_t(1) << 20);
  }
}

TEST_F(Reader, DeeplyNestedObjectsAreRefused) {
  FlipObject leaf;
  FlipObject o = leaf;
  for (int i = 0; i < 200; ++i) {
    FlipObject parent;
    parent.children = {o};
    o = parent;
  }
  FlipbookBuilder b;
  b.header(1, 0).block(14, 1).block(15, 0).frame({o}).end();
  ASSERT_EQ(read(b.bytes()), 1);
  EXPECT_TRUE(reported("Objects nested deeper than 64 levels in GFA file " + quoted()));
  EXPECT_TRUE(reported("Read failed in GFA file " + quoted() + ", aborting"));
}

TEST_F(Reader, MissingFileViewOrName) {
  ErrCapture capture;
  EXPECT_EQ(ReadGFAFile(view_, (dir_ + "/none.kd").c_str(), 0), 0);
  ASSERT_FALSE(ErrCapture::messages().empty());
  EXPECT_EQ(ErrCapture::messages().back(), "Failed to open disk file \"" + dir_ + "/none.kd\"");
  EXPECT_EQ(ReadGFAFile(nullptr, path().c_str(), 0), 0);
  EXPECT_EQ(ReadGFAFile(view_, nullptr, 0), 0);
}

TEST_F(Reader, ObjectRecordsThatAreNotObjectsAreSkipped) {
  FlipbookBuilder b;
  b.header(1, 0).block(14, 1).block(15, 0).block(17, 2);
  FlipObject o;
  b.block(5, 0);  // a block type where an object record should start (and a word)
  b.object(o).end();
  ASSERT_EQ(read(b.bytes()), 1);
  EXPECT_TRUE(reported("Expecting  block type GFA_OBJECT, got 5, skipping"));
}

// A name whose length word passes the string limit costs that word alone: the record reads
// on without the name, and so does the file.
TEST_F(Reader, AnOverLongNameCostsOnlyItsLengthWord) {
  using gfafix::RecordDamage;
  struct {
    RecordDamage damage;
    const char* prim_name;
  } cases[] = {{RecordDamage::kOverLongGroupName, "triangle"}, {RecordDamage::kOverLongObjectName, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.damage));
    testing::internal::CaptureStderr();
    ASSERT_EQ(read(gfafix::damaged_flipbook(c.damage)), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "GFAstring_read: received NULL string\n");
    EXPECT_TRUE(errors_.empty()) << errors_.front();
    ASSERT_NE(flipbook(), nullptr);
    ASSERT_EQ(flipbook()->nframes, 2);
    ASSERT_EQ(frame(1)->nobjs, 2);
    GDcache* damaged = frame(1)->objs[0]->caches[view_->renderer];
    GDcache* after = frame(1)->objs[1]->caches[view_->renderer];
    ASSERT_NE(damaged, nullptr);
    ASSERT_NE(damaged->first, nullptr);
    EXPECT_EQ(damaged->first->kind3d, 10);
    EXPECT_STREQ(damaged->first->prims[0].name, c.prim_name);
    ASSERT_NE(after, nullptr);
    ASSERT_NE(after->first, nullptr);
    EXPECT_STREQ(after->first->prims[0].name, "after");
  }
}

// A record refused where the stream stands inside it fails the stream: the read ends at that
// block with its read failure, keeping what came before, and never reads the rest of the
// record as blocks. A truncated record is refused at record level first.
TEST_F(Reader, ARecordRefusedInsideItselfEndsTheRead) {
  using gfafix::RecordDamage;
  struct {
    const char* name;
    std::string bytes;
    const char* message;  // on standard error
  } cases[] = {
      {"huge vertex count", gfafix::damaged_flipbook(RecordDamage::kHugeVertexCount),
       "GFA error: GFAread_obj: invalid count 6442450941 for vert list\n"},
      {"negative label length", gfafix::damaged_flipbook(RecordDamage::kNegativeLabelLength),
       "GFA error: GFAread_obj: invalid count -1 for label length\n"},
      {"bad magic", gfafix::damaged_flipbook(RecordDamage::kBadMagic),
       "GFAunserialize_obj: wrong magic number: 78563412\n"},
      {"bad object type", gfafix::damaged_flipbook(RecordDamage::kBadType),
       "GFA error: GFAread_obj: unable to read object type\n"},
      {"truncated", "", "GFA error: GFAread_obj: record ends inside "},
  };
  {
    // Cut inside the third record ("GEO4" also opens the file).
    std::string whole = gfafix::damaged_flipbook(RecordDamage::kNone);
    size_t at = whole.find("GEO4", whole.find("GEO4", 4) + 4);
    ASSERT_NE(at, std::string::npos);
    cases[4].bytes = gfafix::truncate(whole, at + 80);
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    ASSERT_EQ(read(c.bytes), 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_EQ(errors_, (std::vector<std::string>{"failed to read GFAObj",
                                                 "Read failed in GFA file " + quoted() + ", aborting"}));
    EXPECT_EQ(view_->frame_count, 2);
    ASSERT_NE(flipbook(), nullptr);
    ASSERT_EQ(flipbook()->nframes, 1);
    GDcache* before = frame(0)->objs[0]->caches[view_->renderer];
    ASSERT_NE(before, nullptr);
    EXPECT_STREQ(before->first->prims[0].name, "before");
  }
}

// The disc cache's re-read of an item stops at a record refused inside itself.
TEST_F(Reader, ACacheItemStopsAtARecordRefusedInsideItself) {
  GFAobj* sq = gfafix::square("after");
  std::string good = gfafix::record(sq);
  GFAdestroy_obj(sq);
  std::string item = gfafix::Bytes().i32(2).i32(7).i32(2).str() +
                     gfafix::entry(gfafix::damaged_record(gfafix::RecordDamage::kHugeVertexCount), 10, 10) +
                     gfafix::entry(good, 10, 10);
  ASSERT_TRUE(gfafix::write_file(path(), item));
  GFAFileRead reader(view_);
  reader.file.fd = ::open(path().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(reader.file.Open(nullptr, 0, 0), 1);
  ErrCapture capture;
  testing::internal::CaptureStderr();
  GDcache* cache = reader.ReadGeometryItem(7, 0);
  testing::internal::GetCapturedStderr();
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(cache->first, nullptr);  // the good record after it is not read from its middle
  EXPECT_NE(GFAstream_error(reader.file.stream), 0);
  EXPECT_EQ(ErrCapture::messages(), std::vector<std::string>{"failed to read GFAObj"});
  GDcache_ref(cache);
  GDcache_unref(cache);
}

// After an old-layout record the words up to the next record's magic are raw little-endian
// (the entry words of the next geometry entry); the next new-layout record returns the stream
// to XDR for the blocks that follow.
TEST_F(Reader, AnOldLayoutRecordLeavesTheStreamLittleEndianUntilTheNextRecord) {
  GFAobj* s = gfafix::make_object(GFA_SPHERE, 0, 1);
  std::string fresh = gfafix::record(s);
  GFAdestroy_obj(s);
  FlipbookBuilder b;
  b.header(1, 0).block(1, 1);
  b.geometry_entries(1, {gfafix::entry(gfafix::old_sphere_record("grp", "old", 2), 4, 4),
                         gfafix::entry(fresh, 6, 7, /*little_endian=*/true)});
  FlipObject o;
  o.geom = 1;
  b.block(14, 1).block(15, 0).frame({o}).end();
  ASSERT_EQ(read(b.bytes()), 1);
  EXPECT_TRUE(errors_.empty()) << errors_.front();
  ASSERT_NE(flipbook(), nullptr);
  ASSERT_EQ(flipbook()->nframes, 1);
  GDcache* c = frame(0)->objs[0]->caches[view_->renderer];
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c->first, nullptr);
  ASSERT_NE(c->first->next, nullptr);
  EXPECT_STREQ(c->first->prims[0].name, "old");
  EXPECT_EQ(c->first->kind3d, 4);
  EXPECT_EQ(c->first->next->kind2d, 6);
  EXPECT_EQ(c->first->next->kind3d, 7);
}

// Every writer of flipbook files in the project announces the reader's progress steps: the
// last item report stands one step short of the total.
TEST_F(Reader, WrittenItemTotalsAreTheReadersProgressSteps) {
  gfafix::FlipbookShape shape;
  shape.frames = 3;
  shape.geometries = 4;
  struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"example model", gfafix::example_model(24)},
      {"sample model", gfafix::sample_model(3)},
      {"fixture flipbook", gfafix::flipbook(shape)},
      {"damaged flipbook", gfafix::damaged_flipbook(gfafix::RecordDamage::kNone)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const long long total = xdr_load_be32(c.bytes.data() + 16);
    ASSERT_GT(total, 0);
    ASSERT_EQ(read(c.bytes), 1);
    ASSERT_GE(reports_.size(), 3u);
    EXPECT_EQ(reports_.back().label, "<idle>");
    EXPECT_EQ(reports_[reports_.size() - 2].percent, (total - 1) * 100 / total);
  }
}

}  // namespace

namespace {

// The bundled example model reads without a report and draws its surface.
TEST_F(Reader, ExampleModelReadsAndDraws) {
  ASSERT_EQ(read(gfafix::gzip(gfafix::example_model(6))), 1);
  EXPECT_TRUE(errors_.empty());
  EXPECT_EQ(view_->frame_count, 6);
  EXPECT_EQ(flipbook()->nframes, 6);
  gd::SoftwareRenderer* r = gd::SoftwareRenderer::shared();
  if (!r) GTEST_SKIP() << "no software renderer";
  GDview_set_frame(view_, 3);
  QImage img = r->render_image(view_, 96, 96);
  ASSERT_FALSE(img.isNull());
  int lit = 0;
  for (int y = 0; y < 96; ++y)
    for (int x = 0; x < 96; ++x) lit += img.pixel(x, y) != qRgb(0, 0, 0);
  EXPECT_GT(lit, 96 * 96 / 5);
}

}  // namespace
