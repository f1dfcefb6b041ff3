// Walks over a view's flipbook frames and camera objects, and the searcher that finds the
// object holding a geometry or texture id; on views built here.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "flipbook/view/GDViewTraverser.h"

namespace {

GDobject* object(const char* name, int geom_id = 0) {
  GDobject* o = GDobject_alloc();
  std::strncpy(o->name, name, sizeof o->name - 1);
  o->geom_id = geom_id;
  return o;
}

void add_child(GDobject* parent, GDobject* child) {
  auto** c = static_cast<GDobject**>(std::realloc(parent->children, sizeof(GDobject*) * (parent->nchildren + 1)));
  c[parent->nchildren++] = child;
  parent->children = c;
}

// Appends a frame of the given top objects.
void add_frame(GDflipbook* fb, std::vector<GDobject*> objs) {
  GDframe* f = GDflipbook_add_frame(fb, int(objs.size()));
  for (std::size_t i = 0; i < objs.size(); ++i) f->objs[i] = objs[i];
}

// Notes every callback as a short text.
class Recorder : public GDViewTraverser {
 public:
  using GDViewTraverser::GDViewTraverser;
  std::vector<std::string> log;
  std::string stop_at;  // an object name whose callback stops the walk

 protected:
  void ViewCallback(GDview*) override { log.push_back("view"); }
  void CameraCallback(GDcamera* c) override { log.push_back("camera " + std::to_string(c->kind)); }
  void FrameCallback(GDframe* f) override { log.push_back("frame " + std::string(f->nobjs ? f->objs[0]->name : "-")); }
  void ObjectCallback(GDobject* o) override {
    log.push_back(o->name);
    if (o->name == stop_at) Stop();
  }
  void ObjectAfterCallback(GDobject* o) override { log.push_back(std::string("/") + o->name); }
};

class SearchRecorder : public MemorySearcher {
 public:
  using MemorySearcher::MemorySearcher;
  int cameras = 0;

 protected:
  void CameraCallback(GDcamera*) override { ++cameras; }
};

// A view of two cameras: the 3-D camera has one own object and a flipbook of three frames
// (a, b, c; frame b's object has an alternate and a child), the 2-D camera has no flipbook.
class Walks : public ::testing::Test {
 protected:
  void SetUp() override {
    view_ = GDview_create();
    cam3d_ = GDcamera_create(view_, GD_CAMERA_3D);
    cam2d_ = GDcamera_create(view_, GD_CAMERA_2D);
    own_ = object("own");
    GDcamera_add_object(cam3d_, own_);
    cam3d_->flipbook = GDflipbook_alloc();
    GDobject* b = object("b");
    b->alt = object("b-alt");
    b->has_alt = 1;
    add_child(b, object("b-child"));
    add_frame(cam3d_->flipbook, {object("a")});
    add_frame(cam3d_->flipbook, {b});
    add_frame(cam3d_->flipbook, {object("c")});
  }
  void TearDown() override {
    GDview_delete(view_);
    GDobject_free(own_);
  }
  std::vector<std::string> walk(int mode, const std::string& stop_at = "") {
    Recorder r(view_);
    r.SetMode(mode);
    r.stop_at = stop_at;
    r.Traverse();
    return r.log;
  }
  GDview* view_ = nullptr;
  GDcamera* cam3d_ = nullptr;
  GDcamera* cam2d_ = nullptr;
  GDobject* own_ = nullptr;
};

using Log = std::vector<std::string>;

TEST_F(Walks, EachModeVisitsItsFramesOrObjects) {
  GDview_set_frame(view_, 2);
  GDview_set_frame(view_, 1);  // current b, previous c
  const Log head = {"view", "camera 0"};
  auto with_head = [&](Log tail) {
    Log all = head;
    all.insert(all.end(), tail.begin(), tail.end());
    all.push_back("camera 1");
    return all;
  };
  const Log b = {"frame b", "b", "b-alt", "/b-alt", "b-child", "/b-child", "/b"};
  Log all = {"frame a", "a", "/a"};
  all.insert(all.end(), b.begin(), b.end());
  all.insert(all.end(), {"frame c", "c", "/c"});
  EXPECT_EQ(walk(GDViewTraverser::kAllFrames), with_head(all));
  EXPECT_EQ(walk(GDViewTraverser::kCurrentFrame), with_head(b));
  EXPECT_EQ(walk(GDViewTraverser::kOtherFrames), with_head({"frame a", "a", "/a", "frame c", "c", "/c"}));
  EXPECT_EQ(walk(GDViewTraverser::kCameraObjects), with_head({"own", "/own"}));
  EXPECT_EQ(walk(GDViewTraverser::kPreviousFrame), with_head({"frame c", "c", "/c"}));
}

TEST_F(Walks, AStopEndsTheWalkAtOnce) {
  // Stopping at the alternate skips the child, the after-callbacks and the later frames and
  // cameras.
  EXPECT_EQ(walk(GDViewTraverser::kAllFrames, "b-alt"),
            (Log{"view", "camera 0", "frame a", "a", "/a", "frame b", "b", "b-alt"}));
}

TEST_F(Walks, FramesThatAreNotThereVisitNothing) {
  // No previous frame yet; a one-frame flipbook has no other frames; cameras without
  // flipbooks are only called back.
  EXPECT_EQ(walk(GDViewTraverser::kPreviousFrame), (Log{"view", "camera 0", "camera 1"}));
  GDcamera_free_frames(cam3d_->flipbook);
  cam3d_->flipbook = GDflipbook_alloc();
  add_frame(cam3d_->flipbook, {object("only")});
  EXPECT_EQ(walk(GDViewTraverser::kOtherFrames), (Log{"view", "camera 0", "camera 1"}));
  GDcamera_free_frames(cam3d_->flipbook);
  cam3d_->flipbook = nullptr;
  EXPECT_EQ(walk(GDViewTraverser::kCurrentFrame), (Log{"view", "camera 0", "camera 1"}));
  Recorder none(nullptr);
  none.Traverse();
  EXPECT_TRUE(none.log.empty());
}

TEST_F(Walks, SearcherFindsGeometryAndTextureIds) {
  GDcache* cache = GDcache_create();
  cache->id = 7;
  GDobject* child = cam3d_->flipbook->first->next->objs[0]->children[0];
  child->renderer = 2;
  child->caches[2] = cache;  // its own geometry id stays 0
  GDcache_ref(cache);
  GDtexture* texture = GDtexture_alloc();
  texture->id = 9;
  GDobject* c = cam3d_->flipbook->last->objs[0];
  c->texture = texture;
  GDtexture_ref_inc(texture);
  cam3d_->flipbook->first->objs[0]->geom_id = 5;

  MemorySearcher s(view_);
  EXPECT_EQ(s.Search(7, MemorySearcher::kGeometry, GDViewTraverser::kAllFrames), child);
  EXPECT_EQ(s.Search(5, MemorySearcher::kGeometry, GDViewTraverser::kAllFrames), cam3d_->flipbook->first->objs[0]);
  // Held only: an id without the data in memory does not match.
  EXPECT_EQ(s.Search(5, MemorySearcher::kGeometry, GDViewTraverser::kAllFrames, 1), nullptr);
  EXPECT_EQ(s.Search(7, MemorySearcher::kGeometry, GDViewTraverser::kAllFrames, 1), child);
  EXPECT_EQ(s.Search(9, MemorySearcher::kTexture, GDViewTraverser::kAllFrames), c);
  EXPECT_EQ(s.Search(9, MemorySearcher::kTexture, GDViewTraverser::kCurrentFrame), nullptr);
  EXPECT_EQ(s.Found(), nullptr);

  // The cameras' own objects are searched in the view's renderer slot.
  GDcache* own_cache = GDcache_create();
  own_cache->id = 11;
  own_->caches[view_->renderer] = own_cache;
  GDcache_ref(own_cache);
  own_->renderer = 3;  // not the slot searched in mode 3
  EXPECT_EQ(s.Search(11, MemorySearcher::kGeometry, GDViewTraverser::kCameraObjects), own_);
  own_->tex_id = 4;
  EXPECT_EQ(s.Search(4, MemorySearcher::kTexture, GDViewTraverser::kCameraObjects), own_);
}

TEST_F(Walks, AMatchInTheFirstCameraEndsTheSearch) {
  cam2d_->flipbook = GDflipbook_alloc();
  add_frame(cam2d_->flipbook, {object("second", 3)});
  cam3d_->flipbook->first->objs[0]->geom_id = 3;
  SearchRecorder s(view_);
  EXPECT_EQ(s.Search(3, MemorySearcher::kGeometry, GDViewTraverser::kCurrentFrame), cam3d_->flipbook->first->objs[0]);
  EXPECT_EQ(s.cameras, 1);
  EXPECT_EQ(s.Search(3, MemorySearcher::kGeometry, GDViewTraverser::kOtherFrames), nullptr);
  EXPECT_EQ(s.cameras, 3);  // both cameras walked, nothing found
}

}  // namespace
