// The disc frame cache: in disc-cached replay a flipbook keeps in memory only the frame being
// shown (and the cameras' own objects). Every geometry item and texture is written once to one
// of two cache files beside the model file; the manager records where each item lies, reads
// items back when their frame becomes current and releases the data of the frame that stops
// being current. The view owns its manager; deleting the manager removes both files. A file
// reader given the manager reaches it only through the reader's hooks.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "flipbook/view/GDViewTraverser.h"
#include "flipbook/view/GFAFileRead.h"
#include "flipbook/view/Geom2GFAConverter.h"

class DiscFrameManager : public GDViewTraverser, public GFAReadHooks {
 public:
  // What the object callback does in a walk.
  enum CallbackMode {
    kRegisterObject = 0,  // enter the object's render cache and texture in the item lists
    kLoadObject = 1,      // bring the object's geometry and texture into memory
    kUnloadObject = 2,    // drop the object's render cache and texture
    kReleaseObject = 3,   // drop them unless the current frame still uses the same id
    kWriteObject = 4,     // write the object's items when not yet listed
    kAttachObject = 5,    // record the object's in-memory data in its items
    kRestoreObject = 6,   // give the object its data from the items or the cache files
  };

  explicit DiscFrameManager(GDview* view);
  ~DiscFrameManager() override;

  // Creates the two cache files beside `model_file` (under "/tmp/gfa" when that fails, or when
  // no name is given) and opens their readers: 1 when both files are open.
  int Open(const char* model_file);
  // base + "." + kind + process id, or that name with one letter 'a' to 'x' appended: the
  // first one that does not exist; empty when all 25 exist. Without a base, "/tmp/gfa" (with
  // the "defaulting to" report when `report` is set).
  static std::string MakeCacheFileName(const char* base, const char* kind, int report);

  // Enters a render cache (texture) by its id and writes it at once: 1 written, 0 when the id
  // is already listed, the cache has no id or the write failed.
  int StoreGeometry(GDcache* cache) override;
  int StoreTexture(GDtexture* texture) override;
  // Becomes the view's manager in place of its old one (the reader's hook at the camera block).
  void GiveToView(GDview* view) override;
  // Writes every frame's geometry and textures: 1, or 0 when a file name is missing.
  int WriteAll();
  // Drops the in-memory data of every frame but the current one.
  void UnloadOtherFrames();
  // Brings every frame back into memory (back to in-memory replay).
  void ReadAll();
  // After a frame change: loads the current frame (taking over what the previous frame holds
  // of the same ids) and releases the rest of the previous frame's data.
  void LoadCurrentFrame();
  // An item read back from its cache file (the item kept in memory when its write failed),
  // without a reference held; null when there is no such item or it cannot be read.
  GDcache* ReadGeometry(int id);
  GDtexture* ReadTexture(int id);
  // An object of the cameras' own lists holding texture `id`, or null.
  GDobject* SearchCameraObjects(int id);

  void SetFullCache(int value) { full_cache_ = value; }
  int FullCache() const { return full_cache_; }
  const std::string& GeometryFileName() const { return geom_name_; }
  const std::string& TextureFileName() const { return tex_name_; }
  int GeometryItemCount() const { return int(geoms_.items.size()); }
  int TextureItemCount() const { return int(textures_.items.size()); }

 protected:
  void ObjectCallback(GDobject* object) override;

 private:
  struct Item {
    int id;
    int holds_ref;     // 1 when the item holds a reference to `obj`
    void* obj;         // render cache or texture while in memory and not yet written
    long long offset;  // of the item in its cache file; -1 while not there
  };
  struct ItemList {
    std::vector<Item> items;
    std::unordered_map<int, std::size_t> index;
    Item* Find(int id);
    Item& Add(int id, void* obj);
  };

  void Walk(int callback, int walk);
  int OpenWriter(GFAFileWriter& writer, const std::string& name);
  int OpenReader(std::unique_ptr<GFAFileRead>& reader, const GFAFileWriter& writer);
  // Puts a cache reader at `offset`, its read-ahead and error dropped.
  static bool SeekReader(GFAFileRead* reader, long long offset);
  int WriteGeometry(Item& item);
  int WriteTexture(Item& item);
  // Ends a failed write: the partial bytes go, the item keeps its data in memory.
  void DiscardWrite(GFAFileWriter& writer, long long offset, Item& item, bool texture);
  void CountProgress();

  void RegisterObject(GDobject* o);
  void LoadObjectGeometry(GDobject* o);
  void LoadObjectTexture(GDobject* o);
  void UnloadObject(GDobject* o);
  void ReleaseGeometry(GDobject* o);
  void ReleaseTexture(GDobject* o);
  void WriteObject(GDobject* o);
  void AttachGeometry(GDobject* o);
  void AttachTexture(GDobject* o);
  void RestoreGeometry(GDobject* o);
  void RestoreTexture(GDobject* o);

  ItemList geoms_;
  ItemList textures_;
  GFAFileWriter tex_writer_;
  GFAFileWriter geom_writer_;
  std::unique_ptr<GFAFileRead> tex_reader_;
  std::unique_ptr<GFAFileRead> geom_reader_;
  int callback_ = kRegisterObject;
  MemorySearcher searcher_;
  int progress_count_ = 0;
  int progress_total_ = 0;
  std::string geom_name_;
  std::string tex_name_;
  int full_cache_ = 1;
};

// Deletes the view's disc frame manager (when it has one) and clears the view's pointer. The
// graphics display calls it for every view it deletes.
void ViewDeleteHook(GDview* view);
// Hands ViewDeleteHook to the graphics display (done once at program start).
void InstallViewDeleteHook();
