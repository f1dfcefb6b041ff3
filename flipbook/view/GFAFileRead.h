// The flipbook file reader: reads the GFA body of a model file (plain or gzip) into a
// graphics-display view: geometry, transforms, properties, modes and textures by id, the
// cameras' flipbooks and their frames of objects. Reports go through ERRverror, progress
// through OMstatus_check.
#pragma once

#include "flipbook/gfa_stream.h"
#include "flipbook/view/GDRefList.h"
#include "kit/gd/gd.h"

// Block types of a flipbook.
enum GFAblock {
  GFA_BLOCK_GEOM_LIST = 1,
  GFA_BLOCK_GEOM = 2,
  GFA_BLOCK_GEOM_ENTRY = 3,
  GFA_BLOCK_XFORM_LIST = 4,
  GFA_BLOCK_XFORM = 5,
  GFA_BLOCK_PROPS_LIST = 6,
  GFA_BLOCK_PROPS = 7,
  GFA_BLOCK_MODES_LIST = 8,
  GFA_BLOCK_MODES = 9,
  GFA_BLOCK_XFORM2_LIST = 10,
  GFA_BLOCK_XFORM2 = 11,
  GFA_BLOCK_TEXTURE_LIST = 12,
  GFA_BLOCK_TEXTURE = 13,
  GFA_BLOCK_CAMERA_COUNT = 14,
  GFA_BLOCK_CAMERA = 15,
  GFA_BLOCK_REAPPLY = 16,
  GFA_BLOCK_FRAME = 17,
  GFA_BLOCK_OBJECT = 18,
  GFA_BLOCK_END = 19,
};

// Magic words of a flipbook header.
enum { GFA_FILE_MAGIC = 0x47454F34, GFA_FILE_MAGIC_64 = 0x474D3634 };

// The hooks a disc cache gives the reader (the disc frame manager fills them): with them,
// geometry and textures go to the cache as they are read and the view keeps only their ids.
class GFAReadHooks {
 public:
  virtual ~GFAReadHooks() = default;
  // Takes a render cache (texture) read from the file: 1 taken, 0 when its id is already
  // there, it has no id or it could not be stored.
  virtual int StoreGeometry(GDcache* cache) = 0;
  virtual int StoreTexture(GDtexture* texture) = 0;
  // Becomes the view's disc frame manager in place of the view's old one (unless it is that
  // one already); the view owns it from then on.
  virtual void GiveToView(GDview* view) = 0;
};

class GFAFileRead {
 public:
  // With hooks, geometry and textures go to them and the view keeps only their ids; the hooks
  // belong to the reader until the camera block hands them to the view.
  explicit GFAFileRead(GDview* view, GFAReadHooks* hooks = nullptr);
  ~GFAFileRead();
  GFAFileRead(const GFAFileRead&) = delete;
  GFAFileRead& operator=(const GFAFileRead&) = delete;

  // Reads the header: 1 when it is a flipbook header, else 0 with a report.
  int ReadHeader();
  // The header and the block loop.
  void ReadBlocks(int full_cache);

  // One item of a disc cache file at the stream's position: the block header (type 2 with
  // `id`, or type 13 with `id`) and the item. The new render cache or texture (no reference
  // held), or null when the header does not match or nothing could be read.
  GDcache* ReadGeometryItem(int id, int full_cache);
  GDtexture* ReadTextureItem(int id);

  GFAFile file;

 private:
  void ReadGeometry(int id, int full_cache);
  GDcache* ReadGeometryEntry(int id, int full_cache);
  void ReadXform(int id, int type);
  void ReadProps(int id);
  void ReadModes(int id);
  void ReadTextureBlock(int id);
  // Reads a texture record into a new texture (no reference held), or null.
  GDtexture* ReadTexture(int id);
  void ReadCameraCount(int n);
  void ReadCamera(int kind);
  void ReadFrame(int n);
  // Reads one object record into `obj`: 1 read, 0 when the record is not an object (skipped)
  // or the stream failed.
  int ReadObject(GDobject* obj, int top_level, int depth);
  int ReadObjectFields(GDobject* obj, int* nchildren, int* has_alt);
  void AttachFlipbook(GDcamera* camera);
  void DropOrphanFlipbook();
  void EndSteps();
  // Progress: 1 when the user asked to stop.
  int ReportProgress();
  // Marks the stream failed, so that the block loop ends with its read-failure report.
  void Fail();

  GFAunixio* s() const { return file.stream; }
  const char* name() const { return file.name ? file.name : "(null)"; }

  GDRefList geoms_{GDRefList::kCache};
  GDRefList xforms_{GDRefList::kXform};
  GDRefList props_{GDRefList::kProps};
  GDRefList modes_{GDRefList::kModes};
  GDRefList textures_{GDRefList::kTexture};
  GDRefList xforms2_{GDRefList::kXform};
  int frame_count_ = 0;
  int frames_read_ = 0;
  int camera_count_ = 0;
  int cameras_filled_ = 0;
  int reapply_ = 0;
  GDcamera** camera_slots_ = nullptr;
  int nslots_ = 0;
  GDcamera* cur_camera_ = nullptr;
  GDflipbook* cur_flipbook_ = nullptr;
  int flipbook_orphan_ = 0;  // the current flipbook belongs to no camera
  GDview* view_;
  GDobject* template_ = nullptr;
  int progress_total_ = 0;
  int progress_count_ = 0;
  int max_geom_id_ = 0;
  int max_tex_id_ = 0;
  GFAReadHooks* hooks_ = nullptr;
  bool hooks_handed_ = false;  // the view owns the hooks now
};

// Reads the flipbook file `name` into `view`, through a disc cache's hooks when they are given
// (the reader takes them over): 1 when the file was opened and read (whatever its content), 0
// when the view or the name is missing or the file cannot be opened.
int ReadGFAFile(GDview* view, GFAReadHooks* hooks, const char* name, int full_cache);
inline int ReadGFAFile(GDview* view, const char* name, int full_cache) {
  return ReadGFAFile(view, nullptr, name, full_cache);
}

// The progress label of the next reads: "GFA Load" (the initial choice) or "GFA DiscCache".
void SetGFALoadLabel();
void SetGFADiscCacheLabel();
const char* GFAProgressLabel();
