// The disc frame cache: cache file names and their creation, replay through the cache files
// giving the frames replay from memory gives, switching between the two replay modes, and
// damaged, missing and uncreatable cache files.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "flipbook/gfa_test_util.h"
#include "flipbook/view/DiscFrameManager.h"
#include "flipbook/view/GFAFileRead.h"
#include "flipbook/view/GeomCap.h"
#include "flipbook_view/prim_text.h"
#include "kit/kernel/event_loop.h"
#include "tools/gfa/gfa_flipbook.h"

using gfafix::FlipbookBuilder;
using gfafix::FlipObject;
using gfatest::ErrCapture;

namespace {

// A 4 by 4 identity matrix.
const std::vector<float> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// lstat looks at the link itself, so a symbolic link counts as existing even when its target does
// not.
bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The open neither truncates nor demands a new file, so touching an existing file succeeds and
// leaves its contents alone.
bool touch(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// The process id is part of every cache file name, so the expected names have to be built at run
// time.
std::string pid() { return std::to_string(long(::getpid())); }

// `frames` frames of one 3-D camera's flipbook: each a top object (transform, properties,
// modes) over a square (geometry 1, texture 1, in every frame) and one other geometry
// (2 + f % 3) with texture 1 + f % 2.
std::string textured_model(int frames) {
  GFAobj* square = gfafix::make_object(GFA_TRIANGLE, GFA_COLORS | GFA_UVS, 1);
  GFAobj* strip = gfafix::make_object(GFA_POLYTRI, GFA_COLORS | GFA_UVS, 2);
  GFAobj* spheres = gfafix::make_object(GFA_SPHERE, GFA_COLORS, 3);
  GFAobj* labels = gfafix::make_object(GFA_LABEL, GFA_COLORS, 4);
  // The sizes follow the texture words used below: 3 by 2 by 2 is 12 bytes, and 1 by 2 by 2 is 4
  // bytes with a colour map of 1024.
  std::string pixels(2 * 2 * 3, 'p'), pixels2(2 * 2 * 1, 'q'), map(1024, 'm');
  FlipbookBuilder b;
  b.header(frames, 0);
  // Each block states how many entries follow it, so a geometry or texture added here must also be
  // counted in its block.
  b.block(1, 4);
  b.geometry(1, {square}, 10, 10).geometry(2, {strip, strip}, 3, 3).geometry(3, {spheres}, 4, 4);
  b.geometry(4, {labels}, 6, 6);
  b.block(4, 1).xform(1, kIdentity, {0, 0, 0}, {0, 0, 0});
  b.block(6, 1).props(1, gfafix::FlipProps());
  b.block(8, 1).modes(1, 0x1, {0, 0, 2, 0, 0}, 0, 0);
  b.block(12, 2).texture(1, {2, 3, 2, 2, 0, 1, 0, 0, 0, 0}, &pixels, nullptr);
  b.texture(2, {2, 1, 2, 2, 0, 0, 0, 0, 0, 0}, &pixels2, &map);
  b.block(14, 1).block(15, 0).block(16, frames);
  // Frames 0 to 4 use geometries 2, 3, 4, 2, 3 and textures 1, 2, 1, 2, 1 for the second child.
  // Going from one frame to the next changes some items and keeps others, which the replay tests
  // depend on.
  for (int f = 0; f < frames; ++f) {
    FlipObject top, sq, other;
    top.name = "frame " + std::to_string(f);
    // The top object has no geometry or texture itself. Its two children have one of each, so a
    // fully loaded frame holds 4 items.
    top.xform = top.props = top.modes = 1;
    sq.geom = 1;
    sq.tex = 1;
    other.geom = 2 + f % 3;
    other.tex = 1 + f % 2;
    top.children = {sq, other};
    b.frame({top});
  }
  b.end();
  // The builder has written its bytes from the objects by now, and they are of no further use.
  for (GFAobj* o : {square, strip, spheres, labels}) GFAdestroy_obj(o);
  return b.bytes();
}

// An object tree as text: names, geometry and texture ids and what its caches and textures
// hold.
void describe_object(const GDobject* o, std::vector<std::string>& out) {
  // The tree becomes a list of strings, so that two frames with different pointers can be compared
  // by content and a difference can be read in the test output.
  out.push_back(std::string("object ") + o->name + " geom " + std::to_string(o->geom_id) + " tex " +
                std::to_string(o->tex_id));
  const GDcache* c = o->caches[o->renderer];
  out.push_back(c ? "cache " + std::to_string(c->id) : "no cache");
  if (c)
    for (const std::string& s : primtext::describe(c, false)) out.push_back(s);
  const GDtexture* t = o->texture;
  if (t) {
    // The byte count is the product of the size words, with a depth word of 0 taken as 1: 3 * 2 *
    // 2 * 1 = 12 for texture 1. It is computed as long long so that large words do not overflow an
    // int.
    long long n = (long long)t->words[1] * t->words[2] * t->words[3] * (t->words[4] ? t->words[4] : 1);
    out.push_back("texture " + std::to_string(t->id) + " " + primtext::bytes_of(t->words, sizeof t->words) +
                  gfatest::hex(primtext::bytes_of(t->pixels, t->pixels ? n : 0)) +
                  gfatest::hex(primtext::bytes_of(t->colormap, t->colormap ? 1024 : 0)));
  } else {
    out.push_back("no texture");
  }
  // The parent is written before its children, in order, so a child in the wrong place makes the
  // lists differ.
  for (int i = 0; i < o->nchildren; ++i) describe_object(o->children[i], out);
}

// Needs a view whose first camera has a flipbook, so a file has to be read into it before this is
// called.
GDframe* current(GDview* v) { return v->cameras[0]->flipbook->cur; }

std::vector<std::string> describe_frame(const GDframe* f) {
  std::vector<std::string> out;
  for (int i = 0; i < f->nobjs; ++i) describe_object(f->objs[i], out);
  return out;
}

// Geometry caches and textures held in memory by a frame's objects.
int held(const GDobject* o) {
  // Counts uses, not distinct items: a texture shared by two objects of the frame counts twice.
  int n = (o->caches[o->renderer] ? 1 : 0) + (o->texture ? 1 : 0);
  for (int i = 0; i < o->nchildren; ++i) n += held(o->children[i]);
  return n;
}
int held(const GDframe* f) {
  int n = 0;
  for (int i = 0; i < f->nobjs; ++i) n += held(f->objs[i]);
  return n;
}

// Every test works in a temporary folder with a five-frame model in it, and the views it asks for
// are deleted at the end.
class DiscCache : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/gfa-disc-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    model_ = dir_ + "/model.kd";
    ASSERT_TRUE(gfafix::write_file(model_, textured_model(5)));
  }
  void TearDown() override {
    // The views go before the folder, because deleting a view also removes the cache files of its
    // manager.
    for (GDview* v : views_) GDview_delete(v);
    std::error_code ignored;
    // The form with an error code does not throw, so a folder that cannot be removed does not fail
    // the test.
    std::filesystem::remove_all(dir_, ignored);
  }
  // The view is put on the list for TearDown. A test that deletes one itself has to take it off
  // that list first.
  GDview* view() {
    GDview* v = GDview_create();
    GDcamera_create(v, GD_CAMERA_3D);
    views_.push_back(v);
    return v;
  }
  static DiscFrameManager* manager(GDview* v) { return static_cast<DiscFrameManager*>(v->disc_frame_manager); }
  // A view read from memory and a view read through a disc frame cache.
  void load_both(GDview*& memory, GDview*& disc) {
    memory = view();
    disc = view();
    ASSERT_EQ(ReadGFAFile(memory, model_.c_str(), 0), 1);
    // The manager is allocated on the heap because the reader takes it over: after a read with
    // cameras it belongs to the view, and the test must not delete it.
    auto* m = new DiscFrameManager(disc);
    ASSERT_EQ(m->Open(model_.c_str()), 1);
    ASSERT_EQ(ReadGFAFile(disc, m, model_.c_str(), 0), 1);
    ASSERT_EQ(disc->disc_frame_manager, m);
    // Both views start on frame 0, so later comparisons begin from the same state.
    ShowReplayFrame(memory, 0);
    ShowReplayFrame(disc, 0);
  }

  std::string dir_;
  std::string model_;
  std::vector<GDview*> views_;
};

// Names are tried in order: the plain one first, then with a letter from a to x. Only a name is
// returned and no file is made, which is why the test creates the files itself to make names
// unavailable.
TEST_F(DiscCache, CacheFileNamesBesideTheModel) {
  const std::string base = dir_ + "/F";
  EXPECT_EQ(DiscFrameManager::MakeCacheFileName(base.c_str(), "cache", 1), base + ".cache" + pid());
  EXPECT_EQ(DiscFrameManager::MakeCacheFileName(base.c_str(), "txtr", 1), base + ".txtr" + pid());
  ASSERT_TRUE(touch(base + ".cache" + pid()));
  EXPECT_EQ(DiscFrameManager::MakeCacheFileName(base.c_str(), "cache", 1), base + ".cache" + pid() + "a");
  // A dangling link counts as taken.
  ASSERT_EQ(::symlink((dir_ + "/nowhere").c_str(), (base + ".cache" + pid() + "a").c_str()), 0);
  EXPECT_EQ(DiscFrameManager::MakeCacheFileName(base.c_str(), "cache", 1), base + ".cache" + pid() + "b");
  // The link already takes the letter a, so with these all 25 names are used up and the next call
  // has nothing left to return.
  for (char c = 'b'; c <= 'x'; ++c) ASSERT_TRUE(touch(base + ".cache" + pid() + c));
  ErrCapture errors;
  EXPECT_EQ(DiscFrameManager::MakeCacheFileName(base.c_str(), "cache", 1), "");
  EXPECT_TRUE(errors.messages().empty());
  // Without a base name the path starts with /tmp/gfa. This call is silent, while the one below
  // with 1 as its last argument reports the default it chose.
  EXPECT_EQ(DiscFrameManager::MakeCacheFileName(nullptr, "txtr", 0), "/tmp/gfa.txtr" + pid());
  EXPECT_TRUE(errors.messages().empty());
  DiscFrameManager::MakeCacheFileName(nullptr, "cache", 1);
  ASSERT_EQ(errors.messages().size(), 1u);
  EXPECT_EQ(errors.messages()[0], "defaulting to \"/tmp/gfa.cache" + pid() + "\" instead");
}

TEST_F(DiscCache, CacheFilesArePrivateAndRemovedWithTheManager) {
  GDview* v = view();
  std::string geom, tex;
  {
    // The manager lives in an inner scope so that its destructor has run before the files are
    // looked for again.
    DiscFrameManager m(v);
    ErrCapture errors;
    ASSERT_EQ(m.Open(model_.c_str()), 1);
    EXPECT_TRUE(errors.messages().empty());
    geom = m.GeometryFileName();
    tex = m.TextureFileName();
    EXPECT_EQ(geom, model_ + ".cache" + pid());
    EXPECT_EQ(tex, model_ + ".txtr" + pid());
    for (const std::string& f : {geom, tex}) {
      struct stat st;
      ASSERT_EQ(::lstat(f.c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode));
      // Only the owner may read or write the files.
      EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
  }
  EXPECT_FALSE(exists(geom));
  EXPECT_FALSE(exists(tex));
  {  // a model name in another case: the files go beside the file on disk
    DiscFrameManager m(v);
    ASSERT_EQ(m.Open((dir_ + "/MODEL.KD").c_str()), 1);
    EXPECT_EQ(m.GeometryFileName(), model_ + ".cache" + pid());
  }
  // A link planted under the first name is left alone: the file goes under the next name.
  const std::string target = dir_ + "/target";
  ASSERT_TRUE(gfafix::write_file(target, "keep"));
  // The link points to a real file, so opening through it would have altered that file.
  ASSERT_EQ(::symlink(target.c_str(), (model_ + ".cache" + pid()).c_str()), 0);
  {
    DiscFrameManager m(v);
    ASSERT_EQ(m.Open(model_.c_str()), 1);
    EXPECT_EQ(m.GeometryFileName(), model_ + ".cache" + pid() + "a");
  }
  EXPECT_TRUE(exists(model_ + ".cache" + pid()));
  struct stat st;
  // This stat follows the link on purpose: the target must still have the 4 bytes of "keep".
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 4);
}

TEST_F(DiscCache, AnUncreatableFolderFallsBackToTmp) {
  GDview* v = view();
  // A folder under a plain file cannot be created in, whoever runs the test.
  ASSERT_TRUE(touch(dir_ + "/plain"));
  // The parent of this path is a regular file, so creation fails even for a user whom permissions
  // would not stop.
  const std::string model = dir_ + "/plain/model.kd";
  std::string geom, tex;
  {
    DiscFrameManager m(v);
    ErrCapture errors;
    ASSERT_EQ(m.Open(model.c_str()), 1);
    geom = m.GeometryFileName();
    tex = m.TextureFileName();
    // Searching backwards from position 0 tests for a prefix. A letter after the process id is
    // allowed, in case the plain name was already in use.
    EXPECT_EQ(geom.rfind("/tmp/gfa.cache" + pid(), 0), 0u) << geom;
    EXPECT_EQ(tex.rfind("/tmp/gfa.txtr" + pid(), 0), 0u) << tex;
    int defaulting = 0;
    // Two files fall back, but the notice must appear only once.
    for (const std::string& e : errors.messages()) defaulting += e.rfind("defaulting to", 0) == 0;
    EXPECT_EQ(defaulting, 1);
    EXPECT_TRUE(exists(geom));
    EXPECT_TRUE(exists(tex));
  }
  EXPECT_FALSE(exists(geom));
  EXPECT_FALSE(exists(tex));
}

TEST_F(DiscCache, WithoutCacheFilesTheReplayStaysInMemory) {
  // Every candidate name under the folder and under /tmp/gfa is taken.
  ASSERT_TRUE(touch(dir_ + "/plain"));
  const std::string model = dir_ + "/plain/model.kd";
  std::vector<std::string> planted;
  const std::string tmp = "/tmp/gfa.cache" + pid();
  // The value -1 stands for the name without a letter, and 0 to 23 give the letters a to x, the
  // same 25 names that the manager tries.
  for (int i = -1; i < 24; ++i) {
    std::string name = tmp + (i < 0 ? std::string() : std::string(1, char('a' + i)));
    // Names that were there before are skipped, so the clean-up below unlinks just the files made
    // here.
    if (exists(name)) continue;
    ASSERT_TRUE(touch(name));
    planted.push_back(name);
  }
  GDview* v = view();
  GeomCap cap;
  cap.SetFileName(strdup(model_.c_str()));
  // Beside model_ the files can be made; beside `model` they cannot.
  GeomCap blocked;
  blocked.SetFileName(strdup(model.c_str()));
  {
    ErrCapture errors;
    EXPECT_EQ(blocked.NewDiscFrameManager(v), nullptr);
    EXPECT_EQ(errors.messages().back(), "failed to create disc cache. Check permissions or if file already exists");
    EXPECT_EQ(blocked.BuildDiscCache(v), 0);
    EXPECT_EQ(v->disc_frame_manager, nullptr);
    // LoadPending does nothing unless this is set. The failed read through the cache leaves the
    // progress label at its usual text.
    v->load_pending = 1;
    EXPECT_EQ(blocked.LoadPending(v, 0), -1);
    EXPECT_STREQ(GFAProgressLabel(), "GFA Load");
    EXPECT_EQ(blocked.LoadNow(v, 1), -1);
    EXPECT_EQ(blocked.LoadNow(v, 0), 1);  // falls back to reading into memory (the file is missing)
    // The read into memory counts as done and clears the pending flag, which the two strict
    // attempts did not lead to a finished load for.
    EXPECT_EQ(v->load_pending, 0);
  }
  // The names under /tmp are shared with the rest of this process, so they are freed as soon as
  // the failing half is over.
  for (const std::string& name : planted) ::unlink(name.c_str());
  // The strict read through the cache succeeds once names are free again.
  ASSERT_EQ(cap.BuildDiscCache(v), 1);  // an empty view: nothing to write
  EXPECT_NE(v->disc_frame_manager, nullptr);
  cap.DropDiscCache(v);
  EXPECT_EQ(v->disc_frame_manager, nullptr);
}

TEST_F(DiscCache, ReplayFromTheCacheGivesTheFramesOfReplayFromMemory) {
  GDview *memory = nullptr, *disc = nullptr;
  load_both(memory, disc);
  DiscFrameManager* m = manager(disc);
  // Items are counted once each, however many frames use them: the square and texture 1 appear in
  // several frames but are stored a single time.
  EXPECT_EQ(m->GeometryItemCount(), 4);
  EXPECT_EQ(m->TextureItemCount(), 2);
  EXPECT_EQ(disc->frame_count, 5);
  // The order covers steps forward, a step back, the same frame twice and jumps across the whole
  // range, since what is read depends on the frame shown before.
  for (int f : {0, 1, 2, 4, 3, 3, 0, 4}) {
    SCOPED_TRACE("frame " + std::to_string(f));
    ShowReplayFrame(memory, f);
    ShowReplayFrame(disc, f);
    EXPECT_EQ(describe_frame(current(disc)), describe_frame(current(memory)));
    // Two geometries and two texture uses, as described for the model.
    EXPECT_EQ(held(current(disc)), 4);
    // Only the frame shown holds geometry and textures.
    for (GDframe* fr = disc->cameras[0]->flipbook->first; fr; fr = fr->next)
      EXPECT_EQ(held(fr), fr == current(disc) ? 4 : 0);
  }
}

TEST_F(DiscCache, AFrameChangeKeepsWhatTheNewFrameAlsoUses) {
  GDview *memory = nullptr, *disc = nullptr;
  load_both(memory, disc);
  // The pointers of frame 0 are kept so that identity can be tested, not just equal content: a
  // square read again from the file would have another address.
  GDobject* square0 = current(disc)->objs[0]->children[0];
  GDcache* square = square0->caches[square0->renderer];
  GDtexture* texture = square0->texture;
  ASSERT_NE(square, nullptr);
  ShowReplayFrame(disc, 1);
  GDobject* square1 = current(disc)->objs[0]->children[0];
  EXPECT_EQ(square1->caches[square1->renderer], square);
  EXPECT_EQ(square1->texture, texture);
  // The single reference has moved from the old frame to the new one. Taking a second without
  // giving up the first would show as 2 here.
  EXPECT_EQ(square->refs, 1);
  EXPECT_EQ(texture->refs, 1);
  EXPECT_EQ(square0->caches[square0->renderer], nullptr);
}

TEST_F(DiscCache, SwitchingAnInMemoryViewToTheCacheAndBack) {
  GDview* memory = view();
  GDview* v = view();
  ASSERT_EQ(ReadGFAFile(memory, model_.c_str(), 0), 1);
  ASSERT_EQ(ReadGFAFile(v, model_.c_str(), 0), 1);
  GeomCap cap;
  cap.SetFileName(strdup(model_.c_str()));
  // A frame other than the first is current when the cache is built, so that the build has to keep
  // this one and release the rest.
  ShowReplayFrame(v, 2);
  ShowReplayFrame(memory, 2);
  ASSERT_EQ(cap.BuildDiscCache(v), 1);
  DiscFrameManager* m = manager(v);
  ASSERT_NE(m, nullptr);
  const std::string geom = m->GeometryFileName(), tex = m->TextureFileName();
  EXPECT_TRUE(exists(geom));
  EXPECT_EQ(cap.BuildDiscCache(v), 1);  // already there: only the flag
  EXPECT_EQ(manager(v), m);
  // Building the cache empties every frame but the current one, before any frame change has taken
  // place.
  for (GDframe* fr = v->cameras[0]->flipbook->first; fr; fr = fr->next)
    EXPECT_EQ(held(fr), fr == current(v) ? 4 : 0);
  for (int f : {3, 0, 4}) {
    ShowReplayFrame(v, f);
    ShowReplayFrame(memory, f);
    EXPECT_EQ(describe_frame(current(v)), describe_frame(current(memory)));
  }
  // Going back reads the items in again before the files are removed, so the loop below finds all
  // frames filled, including those not shown since the build.
  cap.DropDiscCache(v);
  EXPECT_EQ(cap.DiscCache(), 0);
  EXPECT_EQ(v->disc_frame_manager, nullptr);
  EXPECT_FALSE(exists(geom));
  EXPECT_FALSE(exists(tex));
  // Every frame is back in memory.
  GDframe* a = v->cameras[0]->flipbook->first;
  for (GDframe* b = memory->cameras[0]->flipbook->first; a && b; a = a->next, b = b->next) {
    EXPECT_EQ(held(a), 4);
    EXPECT_EQ(describe_frame(a), describe_frame(b));
  }
  // A second call with no manager must do no harm.
  cap.DropDiscCache(v);  // nothing to drop
}

TEST_F(DiscCache, ReadingThroughTheCacheNamesTheProgressAndDeletingTheViewRemovesTheFiles) {
  std::vector<std::string> labels;
  // The handler refers to a local vector, so it is taken off again further down, before any later
  // load could call it. Calls without a label are ignored.
  uruzuzu::set_status_handler([&](int, const char* label) {
    if (label) labels.push_back(label);
  });
  GDview* v = view();
  GeomCap cap;
  cap.SetFileName(strdup(model_.c_str()));
  EXPECT_EQ(cap.LoadPending(v, 2), 0);  // nothing pending: nothing read or shown
  EXPECT_EQ(v->nredraws, 0);
  EXPECT_EQ(v->disc_frame_manager, nullptr);
  EXPECT_EQ(cap.DiscCache(), 0);
  // From here on the same call has something to do: it reads through the cache, shows the frame
  // asked for and clears the flag.
  v->load_pending = 1;
  ASSERT_EQ(cap.LoadPending(v, 2), 1);
  EXPECT_EQ(cap.DiscCache(), 1);
  uruzuzu::set_status_handler(nullptr);
  EXPECT_EQ(labels.front(), "GFA DiscCache");
  EXPECT_STREQ(GFAProgressLabel(), "GFA Load");
  EXPECT_EQ(v->load_pending, 0);
  EXPECT_EQ(v->cur_frame, 2);
  EXPECT_EQ(held(current(v)), 4);
  ASSERT_NE(manager(v), nullptr);
  const std::string geom = manager(v)->GeometryFileName();
  // A new file read with the cache flag set replaces the manager.
  ASSERT_EQ(cap.LoadNow(v, 1), 1);
  // There must be a manager again, and the geometry file of the earlier one must be gone.
  ASSERT_NE(manager(v), nullptr);
  EXPECT_FALSE(exists(geom));
  const std::string geom2 = manager(v)->GeometryFileName(), tex2 = manager(v)->TextureFileName();
  EXPECT_TRUE(exists(geom2));
  // The test deletes the view itself to watch the files go, so the list is emptied to keep
  // TearDown from deleting it again.
  views_.clear();
  GDview_delete(v);
  EXPECT_FALSE(exists(geom2));
  EXPECT_FALSE(exists(tex2));
}

TEST_F(DiscCache, DamagedCacheFilesGiveEmptyObjectsNotCrashes) {
  // Each pass loads new views, because the damage is done to files that a manager already has
  // open.
  for (int damage = 0; damage < 3; ++damage) {
    SCOPED_TRACE(damage);
    GDview *memory = nullptr, *disc = nullptr;
    load_both(memory, disc);
    DiscFrameManager* m = manager(disc);
    const std::string geom = m->GeometryFileName(), tex = m->TextureFileName();
    struct stat st;
    ASSERT_EQ(::stat(geom.c_str(), &st), 0);
    if (damage == 0) {  // truncated halfway
      ASSERT_EQ(::truncate(geom.c_str(), st.st_size / 2), 0);
      ASSERT_EQ(::truncate(tex.c_str(), 10), 0);
    } else if (damage == 1) {  // overwritten with words of all ones (huge counts, wrong ids)
      // The junk is as long as the geometry file and is written from its start without truncating,
      // so the size stays right while every word is wrong. Of the texture file only the first 64
      // bytes are replaced.
      std::string junk(std::size_t(st.st_size), '\xff');
      int fd = ::open(geom.c_str(), O_WRONLY);
      ASSERT_EQ(::pwrite(fd, junk.data(), junk.size(), 0), ssize_t(junk.size()));
      ::close(fd);
      fd = ::open(tex.c_str(), O_WRONLY);
      ASSERT_EQ(::pwrite(fd, junk.data(), 64, 0), 64);
      ::close(fd);
    } else {  // removed from the folder while open: still read
      ::unlink(geom.c_str());
      ::unlink(tex.c_str());
    }
    ErrCapture errors;
    // Frame 2 needs geometry 4 from the file; the square and texture 1 stay from frame 0.
    ShowReplayFrame(disc, 2);
    ShowReplayFrame(memory, 2);
    // In frame 2 the second child has the labels, geometry 4, which were not loaded while frame 0
    // was shown.
    GDobject* labels = current(disc)->objs[0]->children[1];
    // An unlinked file stays readable through an open descriptor, so that pass must give the full
    // frame. For the truncated files the test asks only that replay carries on.
    if (damage == 2) {
      EXPECT_EQ(describe_frame(current(disc)), describe_frame(current(memory)));
    } else if (damage == 1) {
      EXPECT_EQ(labels->caches[labels->renderer], nullptr);
      // Of the usual 4 items just the label geometry is missing: the square and both uses of
      // texture 1 were kept from frame 0.
      EXPECT_EQ(held(current(disc)), 3);
    }
    // The other frames are visited too, so that each geometry and texture is asked for from the
    // damaged files.
    for (int f : {1, 3, 4, 0}) ShowReplayFrame(disc, f);
    GeomCap cap;
    cap.DropDiscCache(disc);  // back to memory with what could be read
    EXPECT_EQ(disc->disc_frame_manager, nullptr);
  }
}

TEST_F(DiscCache, AnItemThatCannotBeWrittenStaysInMemory) {
  GDview* memory = view();
  GDview* v = view();
  ASSERT_EQ(ReadGFAFile(memory, model_.c_str(), 0), 1);
  ASSERT_EQ(ReadGFAFile(v, model_.c_str(), 0), 1);
  // The sphere geometry (3) gets a record of a kind the writer does not know.
  GDobject* other = v->cameras[0]->flipbook->first->next->objs[0]->children[1];
  // Frame 1 uses geometry 2 + 1 % 3 = 3. The check guards the edit below against a change in how
  // the model is laid out.
  ASSERT_EQ(other->geom_id, 3);
  GDcache* spheres = other->caches[other->renderer];
  // Only the kind word is changed, in a cache shared by frames 1 and 4, so both depend on the item
  // that cannot be written.
  spheres->first->prims[0].kind = 12;
  GeomCap cap;
  cap.SetFileName(strdup(model_.c_str()));
  ErrCapture errors;
  ASSERT_EQ(cap.BuildDiscCache(v), 1);
  ASSERT_FALSE(errors.messages().empty());
  EXPECT_EQ(errors.messages()[0], "Invalid geom cache type 12");
  // Frames 1 and 4 use the item and 2 and 0 do not, so it is put aside and taken up again several
  // times.
  for (int f : {1, 4, 2, 1, 0}) ShowReplayFrame(v, f);
  ShowReplayFrame(v, 1);
  GDobject* shown = current(v)->objs[0]->children[1];
  EXPECT_EQ(shown->caches[shown->renderer], spheres);  // the same cache, never freed
  cap.DropDiscCache(v);
  // Frame 4 uses the same geometry, so after the return to memory it must have the very same
  // cache.
  ShowReplayFrame(v, 4);
  shown = current(v)->objs[0]->children[1];
  EXPECT_EQ(shown->caches[shown->renderer], spheres);
  // The comparison uses frame 2 because its geometry is untouched; frames 1 and 4 would differ
  // from the other view by the altered kind.
  ShowReplayFrame(memory, 2);
  ShowReplayFrame(v, 2);
  EXPECT_EQ(describe_frame(current(v)), describe_frame(current(memory)));
}

TEST_F(DiscCache, ASecondCameraBlockKeepsTheManager) {
  GFAobj* s = gfafix::make_object(GFA_SPHERE, 0, 1);
  FlipbookBuilder b;
  // The camera block appears twice, so the reader comes to it again when the manager is already in
  // use.
  b.header(2, 0).block(1, 1).geometry(1, {s}, 4, 4).block(14, 1).block(14, 1).block(15, 0).block(16, 2);
  GFAdestroy_obj(s);
  FlipObject o;
  o.geom = 1;
  b.frame({o}).frame({o}).end();
  ASSERT_TRUE(gfafix::write_file(model_, b.bytes()));
  GDview* v = view();
  auto* m = new DiscFrameManager(v);
  ASSERT_EQ(m->Open(model_.c_str()), 1);
  ErrCapture errors;
  ASSERT_EQ(ReadGFAFile(v, m, model_.c_str(), 0), 1);
  EXPECT_EQ(v->disc_frame_manager, m);
  ShowReplayFrame(v, 1);
  // The object has a geometry and no texture, so one item is the whole frame.
  EXPECT_EQ(held(current(v)), 1);
}

TEST_F(DiscCache, AFileWithoutCamerasLeavesNoManager) {
  GFAobj* s = gfafix::make_object(GFA_SPHERE, 0, 1);
  FlipbookBuilder b;
  // There is no camera block and the frame count is 0, so the reader never gets to the point where
  // the view takes the manager.
  b.header(0, 0).block(1, 1).geometry(1, {s}, 4, 4).end();
  GFAdestroy_obj(s);
  ASSERT_TRUE(gfafix::write_file(model_, b.bytes()));
  GDview* v = view();
  auto* m = new DiscFrameManager(v);
  ASSERT_EQ(m->Open(model_.c_str()), 1);
  // The name is copied now, because the manager no longer exists after the read.
  const std::string geom = m->GeometryFileName();
  ASSERT_EQ(ReadGFAFile(v, m, model_.c_str(), 0), 1);
  EXPECT_EQ(v->disc_frame_manager, nullptr);
  EXPECT_FALSE(exists(geom));  // the reader deleted the manager it never handed over
}

}  // namespace
