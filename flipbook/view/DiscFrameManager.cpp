/*
 * Moves render caches and textures between memory and two cache files, keyed by id. An item's
 * offset tells where its data lies: -1 means it is still in memory, anything else is its place in
 * the file. The work on frames runs as walks: Walk sets a callback and a range of objects, and
 * ObjectCallback passes each object visited to the matching per-object method. Open comes first,
 * then WriteAll or the Store methods fill the files, and after that LoadCurrentFrame can follow
 * each frame change. Writer and reader of a file share one file position, so both seek before they
 * use it.
 */
#include "flipbook/view/DiscFrameManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "foundation/DiskPath.h"
#include "kit/kernel/err.h"
#include "kit/kernel/om.h"

namespace {

constexpr const char* kTag = "DiscFrameManager";
constexpr const char* kDefaultBase = "/tmp/gfa";

// A name is taken when anything (a dangling link too) stands under it.
bool taken(const std::string& name) {
  struct stat st;
  // A failed lstat of whatever cause reads as a free name; the exclusive create in OpenWriter has
  // the last word.
  return ::lstat(name.c_str(), &st) == 0;
}

// Installed before the program's application object exists.
const bool g_hook_installed = (InstallViewDeleteHook(), true);

}  // namespace

// GiveToView also uses this to dispose of the manager it replaces. Clearing the pointer makes a
// second call on the same view do nothing.
void ViewDeleteHook(GDview* view) {
  if (!view || !view->disc_frame_manager) return;
  delete static_cast<DiscFrameManager*>(view->disc_frame_manager);
  view->disc_frame_manager = nullptr;
}

void InstallViewDeleteHook() { GDview_set_delete_hook(&ViewDeleteHook); }

// ---- items

DiscFrameManager::Item* DiscFrameManager::ItemList::Find(int id) {
  auto it = index.find(id);
  return it == index.end() ? nullptr : &items[it->second];
}

// The index holds positions, not pointers, because the vector moves its items as it grows; a
// returned reference is good only until the next Add. Callers check Find first, since adding a
// listed id again would leave the older item unreachable by id. The new item borrows `obj` without
// a reference.
DiscFrameManager::Item& DiscFrameManager::ItemList::Add(int id, void* obj) {
  index[id] = items.size();
  items.push_back(Item{id, 0, obj, -1});
  return items.back();
}

// ---- files

DiscFrameManager::DiscFrameManager(GDview* view) : GDViewTraverser(view), searcher_(view) {
  (void)g_hook_installed;
}

// Open clears a name whose file it could not create, so a name still set here belongs to a file
// this manager made. Items hold a reference only where a write failed, and those are given back
// last.
DiscFrameManager::~DiscFrameManager() {
  tex_reader_.reset();
  geom_reader_.reset();
  tex_writer_.Close();
  geom_writer_.Close();
  if (!geom_name_.empty()) ::unlink(geom_name_.c_str());
  if (!tex_name_.empty()) ::unlink(tex_name_.c_str());
  for (Item& item : geoms_.items)
    if (item.holds_ref) GDcache_unref(static_cast<GDcache*>(item.obj));
  for (Item& item : textures_.items)
    if (item.holds_ref) GDtexture_ref_dec(static_cast<GDtexture*>(item.obj));
}

// With base "/d/a.gfa", kind "cache" and process id 123 the first try is "/d/a.gfa.cache123", then
// "/d/a.gfa.cache123a" and so on. The notice is printed before the names are tried, so it lacks
// any added letter.
std::string DiscFrameManager::MakeCacheFileName(const char* base, const char* kind, int report) {
  std::string pid = std::to_string(long(::getpid()));
  if (!base) {
    base = kDefaultBase;
    if (report) ERRverror(kTag, ERR_NOTICE, "defaulting to \"%s%s%s%s\" instead", kDefaultBase, ".", kind, pid.c_str());
  }
  std::string candidate = std::string(base) + "." + kind + pid;
  if (!taken(candidate)) return candidate;
  for (char letter = 'a'; letter <= 'x'; ++letter)
    if (!taken(candidate + letter)) return candidate + letter;
  return std::string();
}

// An empty name is MakeCacheFileName's sign that no name was free. A file that appears between
// that check and this open makes the open fail, which sends Open to its fallback.
int DiscFrameManager::OpenWriter(GFAFileWriter& writer, const std::string& name) {
  if (name.empty()) return 0;
  // A new private file: never one that exists, never through a link.
  if (!writer.Open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0)) return 0;
  writer.format = 64;
  return 1;
}

int DiscFrameManager::OpenReader(std::unique_ptr<GFAFileRead>& reader, const GFAFileWriter& writer) {
  // The duplicate can be closed with the reader while the writer's descriptor stays open, but both
  // share one file position: a write moves the place where the reader would go on.
  int fd = ::fcntl(writer.fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return 0;
  reader = std::make_unique<GFAFileRead>(view_);
  reader->file.fd = fd;  // closed with the reader
  return reader->file.Open(nullptr, 0, 0);
}

int DiscFrameManager::Open(const char* model_file) {
  // Beside the model file as it lies on disk (a name handed on lower-cased finds it too).
  std::string on_disk;
  if (model_file) {
    oxu::DiskEntry disk = oxu::FindOnDisk(model_file);
    if (disk.found) on_disk = disk.path;
  }
  // From here `model_file` may point into `on_disk`, so that string has to live until the names
  // are built.
  if (!on_disk.empty()) model_file = on_disk.c_str();
  geom_name_ = MakeCacheFileName(model_file, "cache", 1);
  const char* base = model_file;
  if (!OpenWriter(geom_writer_, geom_name_)) {
    geom_writer_.Close();
    // A null base sends the texture file to the default place too, so that both files lie
    // together. The texture name is then built without a second notice. A texture file that cannot
    // be created has no fallback: Open returns 0 and the geometry file stays until the destructor
    // removes it.
    base = nullptr;
    geom_name_ = MakeCacheFileName(nullptr, "cache", 1);
    if (!OpenWriter(geom_writer_, geom_name_)) {
      ERRverror(kTag, ERR_ERROR, "failed to create disc cache. Check permissions or if file already exists");
      geom_writer_.Close();
      geom_name_.clear();  // nothing of ours stands under that name
      return 0;
    }
  }
  tex_name_ = MakeCacheFileName(base, "txtr", 0);
  if (!OpenWriter(tex_writer_, tex_name_)) {
    tex_writer_.Close();
    tex_name_.clear();
    return 0;
  }
  return OpenReader(tex_reader_, tex_writer_) && OpenReader(geom_reader_, geom_writer_);
}

// ---- writing

void DiscFrameManager::DiscardWrite(GFAFileWriter& writer, long long offset, Item& item, bool texture) {
  // Bytes still buffered must be dropped, or a later flush would write them into the file. The
  // file is then cut back: an item begun at 5000 that failed after 1200 bytes leaves a file of
  // 5000. A negative offset means the seek itself failed and there is nothing to cut.
  GFAunixio* s = writer.stream;
  s->wpos = 0;
  GFAclear_error(s);
  if (offset >= 0 && ::ftruncate(writer.fd, off_t(offset)) == 0) ::lseek(writer.fd, off_t(offset), SEEK_SET);
  item.offset = -1;
  // The item now has the only lasting copy, so it takes its own reference; frames may drop theirs
  // when they are unloaded.
  if (!item.holds_ref && item.obj) {
    if (texture)
      GDtexture_ref_inc(static_cast<GDtexture*>(item.obj));
    else
      GDcache_ref(static_cast<GDcache*>(item.obj));
    item.holds_ref = 1;
  }
}

int DiscFrameManager::WriteGeometry(Item& item) {
  GFAunixio* s = geom_writer_.stream;
  auto* cache = static_cast<GDcache*>(item.obj);
  if (!s || !cache) return 0;
  GFAclear_error(s);
  // Flushing first puts any buffered bytes into the file, so that the end found by the seek is the
  // true start of this item.
  GFAunixio_flush(s);
  // The readers share the descriptor's position: items always go at the end.
  long long offset = ::lseek(geom_writer_.fd, 0, SEEK_END);
  int count = 0;
  // The block header carries the number of records, so the chain is counted before anything is
  // written.
  for (const GDcache_rec* r = cache->first; r; r = r->next) ++count;
  bool ok = offset >= 0 && WriteGFABlockHeader(&geom_writer_, item.id, count);
  for (const GDcache_rec* r = cache->first; ok && r; r = r->next) ok = WriteGFAGeometry(&geom_writer_, r);
  ok = ok && GFAunixio_flush(s) >= 0 && !GFAstream_error(s);
  if (!ok) {
    DiscardWrite(geom_writer_, offset, item, false);
    return 0;
  }
  // The offset is recorded only after the last flush succeeded. From then on the file is the
  // source, and the item lets go of its pointer and of any reference it held.
  item.offset = offset;
  if (item.holds_ref) GDcache_unref(cache);
  item.holds_ref = 0;
  item.obj = nullptr;
  return 1;
}

// Works as WriteGeometry does, with the same order of flush, seek, write and flush, but a texture
// is a single block and needs no count.
int DiscFrameManager::WriteTexture(Item& item) {
  GFAunixio* s = tex_writer_.stream;
  auto* texture = static_cast<GDtexture*>(item.obj);
  if (!s || !texture) return 0;
  GFAclear_error(s);
  GFAunixio_flush(s);
  long long offset = ::lseek(tex_writer_.fd, 0, SEEK_END);
  bool ok = offset >= 0 && WriteGFATextureBlock(&tex_writer_, item.id, texture) && GFAunixio_flush(s) >= 0 &&
            !GFAstream_error(s);
  if (!ok) {
    DiscardWrite(tex_writer_, offset, item, true);
    return 0;
  }
  item.offset = offset;
  if (item.holds_ref) GDtexture_ref_dec(texture);
  item.holds_ref = 0;
  item.obj = nullptr;
  return 1;
}

// The item is listed before the write and stays listed when it fails, so a second call for the
// same id returns 0 without another try.
int DiscFrameManager::StoreGeometry(GDcache* cache) {
  if (!cache || !cache->id || geoms_.Find(cache->id)) return 0;
  return WriteGeometry(geoms_.Add(cache->id, cache));
}

int DiscFrameManager::StoreTexture(GDtexture* texture) {
  if (!texture || !texture->id || textures_.Find(texture->id)) return 0;
  return WriteTexture(textures_.Add(texture->id, texture));
}

void DiscFrameManager::GiveToView(GDview* view) {
  // Without the second test, a manager given again to its own view would delete itself.
  if (!view || view->disc_frame_manager == this) return;
  ViewDeleteHook(view);
  view->disc_frame_manager = this;
}

// ---- reading

bool DiscFrameManager::SeekReader(GFAFileRead* reader, long long offset) {
  if (!reader || !reader->file.stream) return false;
  GFAunixio* s = reader->file.stream;
  GFAunixio_flush(s);  // drops the read-ahead
  GFAclear_error(s);
  return ::lseek(reader->file.fd, off_t(offset), SEEK_SET) >= 0;
}

GDcache* DiscFrameManager::ReadGeometry(int id) {
  Item* item = geoms_.Find(id);
  if (!item) return nullptr;
  // The offset decides, not the pointer: an item that lies in the file is read from there even
  // while `obj` is set, as it can be after ReadAll.
  if (item->offset < 0) return static_cast<GDcache*>(item->obj);
  return SeekReader(geom_reader_.get(), item->offset) ? geom_reader_->ReadGeometryItem(id, full_cache_) : nullptr;
}

GDtexture* DiscFrameManager::ReadTexture(int id) {
  Item* item = textures_.Find(id);
  if (!item) return nullptr;
  if (item->offset < 0) return static_cast<GDtexture*>(item->obj);
  return SeekReader(tex_reader_.get(), item->offset) ? tex_reader_->ReadTextureItem(id) : nullptr;
}

GDobject* DiscFrameManager::SearchCameraObjects(int id) {
  return searcher_.Search(id, MemorySearcher::kTexture, kCameraObjects, 1);
}

// ---- walks

void DiscFrameManager::Walk(int callback, int walk) {
  // The searcher is a traverser of its own with its own mode and stop flag, so a callback can
  // search other frames without disturbing the walk it runs in.
  callback_ = callback;
  mode_ = walk;
  searcher_.SetView(view_);
  Traverse();
}

void DiscFrameManager::CountProgress() {
  // The percentage is taken before the count goes up: of 8 items, the third call reports 2 * 100 /
  // 8 = 25. The wide product cannot overflow, and a total of 0 skips the division.
  if (progress_total_ > 0) OMstatus_check(int((long long)progress_count_ * 100 / progress_total_), nullptr, nullptr);
  if (progress_count_ < INT_MAX) ++progress_count_;
}

int DiscFrameManager::WriteAll() {
  if (geom_name_.empty() || tex_name_.empty()) return 0;
  OMstatus_check(0, "GFA DiscCache", nullptr);
  // Listing first gives each id one item, however many frames use it. The items only borrow their
  // pointers, so the writing follows before any frame is unloaded. A failed write does not change
  // the result of 1; that item stays in memory.
  Walk(kRegisterObject, kAllFrames);
  progress_total_ = int(textures_.items.size() + geoms_.items.size());
  progress_count_ = 0;
  for (Item& item : geoms_.items) {
    if (!item.obj || item.offset >= 0) continue;
    CountProgress();
    WriteGeometry(item);
  }
  for (Item& item : textures_.items) {
    if (!item.obj || item.offset >= 0) continue;
    CountProgress();
    WriteTexture(item);
  }
  OMstatus_check(100, "<idle>", nullptr);
  return 1;
}

void DiscFrameManager::UnloadOtherFrames() { Walk(kUnloadObject, kOtherFrames); }

void DiscFrameManager::LoadCurrentFrame() {
  // The flipbook's current and previous frame must already be set for the new position. If the
  // previous frame holds ids 1 and 2 and the current one needs 2 and 3, then 1 is released, 2 is
  // handed over and 3 is read.
  Walk(kReleaseObject, kPreviousFrame);
  Walk(kLoadObject, kCurrentFrame);
  // What the new frame did not take over stays behind only where the previous frame held one id
  // twice; it goes too, so that no frame but the current one holds data.
  Walk(kUnloadObject, kPreviousFrame);
}

void DiscFrameManager::ReadAll() {
  OMstatus_check(0, "GFA DiscCache", nullptr);
  progress_total_ = int(textures_.items.size() + geoms_.items.size());
  progress_count_ = 0;
  // Data already in memory is attached first, so that the other frames share it instead of reading
  // it again. An id found only in two other frames is read for the first and shared with the
  // second.
  Walk(kAttachObject, kCurrentFrame);
  Walk(kAttachObject, kCameraObjects);
  Walk(kRestoreObject, kOtherFrames);
  OMstatus_check(100, "<idle>", nullptr);
}

void DiscFrameManager::ObjectCallback(GDobject* o) {
  switch (callback_) {
    case kRegisterObject: RegisterObject(o); break;
    case kLoadObject:
      LoadObjectGeometry(o);
      LoadObjectTexture(o);
      break;
    case kUnloadObject: UnloadObject(o); break;
    case kReleaseObject:
      ReleaseGeometry(o);
      ReleaseTexture(o);
      break;
    case kWriteObject: WriteObject(o); break;
    case kAttachObject:
      AttachGeometry(o);
      AttachTexture(o);
      break;
    case kRestoreObject:
      RestoreGeometry(o);
      RestoreTexture(o);
      break;
    default: break;
  }
}

// ---- per object

void DiscFrameManager::RegisterObject(GDobject* o) {
  // Items are listed under the piece's own id, while loading and unloading look them up by the id
  // stored in the object.
  GDcache* cache = o->caches[CacheSlot(o)];
  if (cache && cache->id && !geoms_.Find(cache->id)) geoms_.Add(cache->id, cache);
  GDtexture* t = o->texture;
  if (t && t->id && !textures_.Find(t->id)) textures_.Add(t->id, t);
}

void DiscFrameManager::LoadObjectGeometry(GDobject* o) {
  int slot = CacheSlot(o);
  int id = o->geom_id;
  if (!id || o->caches[slot]) return;
  // Only an object that still holds the data can hand it over: the previous frame may hold an
  // id twice, and a first object of that id may have handed its data over already.
  GDobject* other = searcher_.Search(id, MemorySearcher::kGeometry, kPreviousFrame, 1);
  if (other == o) return;
  if (other) {
    // The reference moves with the cache.
    int other_slot = searcher_.Slot(other);
    o->caches[slot] = other->caches[other_slot];
    other->caches[other_slot] = nullptr;
    return;
  }
  // A camera object keeps its cache, so here the cache is shared and needs one more reference,
  // unlike the handover above. The file is the last resort.
  GDcache* cache = nullptr;
  other = searcher_.Search(id, MemorySearcher::kGeometry, kCameraObjects, 1);
  // The slot comes from the searcher because its walk over camera objects uses the view's
  // renderer, which can differ from this object's own.
  if (other) cache = other->caches[searcher_.Slot(other)];
  if (!cache) cache = ReadGeometry(id);
  GDcache_ref(cache);
  o->caches[slot] = cache;
}

// Tries the same sources in the same order as the geometry: handed over by the previous frame,
// shared with a camera object, then read.
void DiscFrameManager::LoadObjectTexture(GDobject* o) {
  int id = o->tex_id;
  if (!id || o->texture) return;
  GDobject* other = searcher_.Search(id, MemorySearcher::kTexture, kPreviousFrame, 1);
  if (other == o) return;
  if (other) {
    o->texture = other->texture;
    other->texture = nullptr;
    return;
  }
  GDtexture* t = nullptr;
  other = SearchCameraObjects(id);
  if (other) t = other->texture;
  if (!t) t = ReadTexture(id);
  GDtexture_ref_inc(t);
  o->texture = t;
}

void DiscFrameManager::UnloadObject(GDobject* o) {
  // Only data that can be brought back by its id goes.
  int slot = CacheSlot(o);
  if (o->caches[slot] && o->geom_id && geoms_.Find(o->geom_id)) {
    // This drops the object's reference only; an item whose write failed has its own and keeps the
    // data alive.
    GDcache_unref(o->caches[slot]);
    o->caches[slot] = nullptr;
  }
  if (o->texture && o->tex_id && textures_.Find(o->tex_id)) {
    GDtexture_ref_dec(o->texture);
    o->texture = nullptr;
  }
}

void DiscFrameManager::ReleaseGeometry(GDobject* o) {
  int slot = CacheSlot(o);
  if (!o->geom_id || !o->caches[slot] || !geoms_.Find(o->geom_id)) return;
  // The search accepts objects that hold no data yet, since the new frame is usually not loaded at
  // this point and only its ids show what it will need.
  if (searcher_.Search(o->geom_id, MemorySearcher::kGeometry, kCurrentFrame)) return;
  GDcache_unref(o->caches[slot]);
  o->caches[slot] = nullptr;
}

void DiscFrameManager::ReleaseTexture(GDobject* o) {
  if (!o->tex_id || !o->texture || !textures_.Find(o->tex_id)) return;
  if (searcher_.Search(o->tex_id, MemorySearcher::kTexture, kCurrentFrame)) return;
  GDtexture_ref_dec(o->texture);
  o->texture = nullptr;
}

void DiscFrameManager::WriteObject(GDobject* o) {
  StoreGeometry(o->caches[CacheSlot(o)]);
  StoreTexture(o->texture);
}

void DiscFrameManager::AttachGeometry(GDobject* o) {
  GDcache* cache = o->caches[CacheSlot(o)];
  Item* item = cache && o->geom_id ? geoms_.Find(o->geom_id) : nullptr;
  // The first object found supplies the pointer, and an item that already has one is left alone.
  // No reference is taken: the object keeps its own.
  if (!item || item->obj) return;
  CountProgress();
  item->obj = cache;
}

void DiscFrameManager::AttachTexture(GDobject* o) {
  Item* item = o->texture && o->tex_id ? textures_.Find(o->tex_id) : nullptr;
  if (!item || item->obj) return;
  CountProgress();
  item->obj = o->texture;
}

void DiscFrameManager::RestoreGeometry(GDobject* o) {
  int slot = CacheSlot(o);
  Item* item = o->geom_id && !o->caches[slot] ? geoms_.Find(o->geom_id) : nullptr;
  if (!item) return;
  auto* cache = static_cast<GDcache*>(item->obj);
  if (!cache) {
    CountProgress();
    cache = ReadGeometry(item->id);
    // A failed read leaves the item empty, so the next object with this id tries again.
    if (!cache) return;
    // The id is set on the cache so that searches and listing, which also go by the piece's own
    // id, recognise it. Keeping the pointer in the item lets later objects share this one read.
    cache->id = item->id;
    item->obj = cache;
  }
  GDcache_ref(cache);
  o->caches[slot] = cache;
}

void DiscFrameManager::RestoreTexture(GDobject* o) {
  Item* item = o->tex_id && !o->texture ? textures_.Find(o->tex_id) : nullptr;
  if (!item) return;
  auto* t = static_cast<GDtexture*>(item->obj);
  if (!t) {
    CountProgress();
    t = ReadTexture(item->id);
    if (!t) return;
    t->id = item->id;
    item->obj = t;
  }
  GDtexture_ref_inc(t);
  o->texture = t;
}
