/*
 * Reads a GFA file block by block and builds flipbooks on the cameras of a view. ReadGFAFile opens
 * the file and ReadBlocks runs the loop: item blocks fill the lists by id, a camera block chooses
 * the current flipbook, and frame blocks add frames of objects to it. Objects name their pieces by
 * id, so items must be read before the frames that use them. With hooks, geometry and textures go
 * to the hooks and the lists keep only ids. Failures travel through the stream's error flag, which
 * the nested loops test.
 */
#include "flipbook/view/GFAFileRead.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "flipbook/view/GFA2GeomConverter.h"
#include "foundation/DiskPath.h"
#include "kit/kernel/err.h"
#include "kit/kernel/om.h"

namespace {

// One label for the whole process: it keeps the last value set until a setter runs again.
const char* g_label = "GFA Load";

// Objects nest (alternates and children) at most this deep; deeper records are refused, so
// that a hostile file cannot exhaust the stack.
constexpr int kMaxObjectDepth = 64;

const char* kind_name(int kind) {
  switch (kind) {
    case GD_CAMERA_3D: return "3D";
    case GD_CAMERA_2D: return "2D";
    default: return "unknown";
  }
}

// Runs `alloc` until it gives memory or the out-of-memory handler gives up.
template <typename F>
auto retry(F alloc, const char* what) {
  auto p = alloc();
  while (!p && ERRout_of_memory(what)) p = alloc();
  return p;
}

// The reader takes the address of a pointer, so the caller's buffer is passed through the
// parameter. Both its result and the stream's error flag must be good.
bool read_ints(GFAunixio* s, int* dst, int n) { return GFAread_int_array(s, &dst, n) && !GFAstream_error(s); }
bool read_floats(GFAunixio* s, float* dst, int n) {
  return GFAread_float_array(s, &dst, n) && !GFAstream_error(s);
}
bool read_float(GFAunixio* s, float& v) {
  float* p = &v;
  return GFAread_float(s, &p) && !GFAstream_error(s);
}
// A fixed text field of `n` bytes; the last byte is always the terminator.
bool read_text(GFAunixio* s, char* dst, int n) {
  bool ok = GFAread_bytes(s, &dst, n) && !GFAstream_error(s);
  // Written even after a failed read, so the field can be used as a string in any case.
  dst[n - 1] = '\0';
  return ok;
}

// Stays at INT_MAX instead of overflowing.
int next_id(int id) { return id < INT_MAX ? id + 1 : INT_MAX; }

// ---- applying records to existing pieces (the template object's own)

void apply_xform(GDxform* target, const GDxform* src) {
  GDxform_set_xlate(target, src->xlate);
  GDxform_set_center(target, src->center);
  GDxform_set_matrix(target, src->mat);
  GDset_int_val(target->obj_id, "rspace", src->rspace);
  GDset_float_array(target->obj_id, "dcenter", 3, src->dcenter);
  GDset_float_array(target->obj_id, "ocenter", 3, src->center);
  // The direct copies after the setters make the target's fields equal the record's, including
  // mat2, which is not passed to a setter here.
  std::memcpy(target->mat, src->mat, sizeof target->mat);
  std::memcpy(target->xlate, src->xlate, sizeof target->xlate);
  std::memcpy(target->center, src->center, sizeof target->center);
  std::memcpy(target->mat2, src->mat2, sizeof target->mat2);
  target->rspace = src->rspace;
  std::memcpy(target->dcenter, src->dcenter, sizeof target->dcenter);
}

void apply_props(GDprops* t, const GDprops* p) {
  // The reset comes before any setter, since afterwards only values whose mask bit is set are
  // applied. A mask of 0x22, for example, applies the colour and the line width.
  GDprops_reset(t);
  int m = p->mask;
  if (m & 0x2) GDprops_set_color(t, p->color);
  if (m & 0x10) {
    GDprops_set_hi1_col(t, p->hi1_col);
    GDprops_set_hi2_col(t, p->hi2_col);
  }
  if (m & 0x1) GDprops_set_material(t, p->material);
  if (m & 0x8) GDprops_set_specular_color(t, p->spec_col);
  if (m & 0x4) GDprops_set_transparency(t, p->trans);
  if (m & 0x100) GDprops_set_draw_mode(t, p->draw_mode);
  if (m & 0x20) GDprops_set_line_width(t, p->line_width);
  if (m & 0x40) GDprops_set_line_style(t, p->line_style);
  if (m & 0x80) GDprops_set_line_aa(t, p->line_aa);
  if (m & 0x400) GDprops_set_dir_pt_size(t, p->dir_pt_size);
  if (m & 0x800) GDprops_set_subdiv(t, p->subdiv);
  if (m & 0x2000) GDprops_set_cull(t, p->cull);
  if (m & 0x1000) GDprops_set_jitter(t, p->jitter);
  if (m & 0x4000) GDprops_set_vox_interp(t, p->vox_interp);
  if (m & 0x8000) GDprops_set_ray_algo(t, p->ray_algo);
  if (m & 0x10000) GDprops_set_ray_norm(t, p->ray_norm);
  if (m & 0x20000) GDprops_set_fat_ray(t, p->fat_ray);
  if (m & 0x40000) GDprops_set_sfp_absorb(t, p->sfp_absorb);
  if (m & 0x80000) GDprops_set_sfp_emit(t, p->sfp_emit);
  if (m & 0x200) GDprops_set_font(t, p->font);
  // The inherit word and the two plain words further down are taken over whatever the mask says.
  GDprops_set_inherit(t, p->inherit);
  if (m) GDprops_update(t);
  t->word1 = p->word1;
  t->word2 = p->word2;
}

void apply_modes(GDmodes* t, const GDmodes* m) {
  // There is no reset here, unlike apply_props: a value whose bit is clear keeps what the target
  // already had.
  if (m->mask & 0x1) GDset_int_array(t->obj_id, "mode", 5, m->mode);
  if (m->mask & 0x2) GDmodes_set_normals(t, m->normals);
  if (m->mask & 0x8) GDmodes_set_outline(t, m->outline);
  if (m->mask) GDmodes_update(t);
}

// Frees a piece that no list took (its reference count is still 0).
void drop_texture(GDtexture* t) {
  // Raising the count to 1 and lowering it again lets the kit's own release free the texture.
  GDtexture_ref_inc(t);
  GDtexture_ref_dec(t);
}

}  // namespace

void SetGFALoadLabel() { g_label = "GFA Load"; }
void SetGFADiscCacheLabel() { g_label = "GFA DiscCache"; }
const char* GFAProgressLabel() { return g_label; }

// The reader owns the hooks from here on, until ReadCameraCount gives them to the view.
GFAFileRead::GFAFileRead(GDview* view, GFAReadHooks* hooks) : view_(view), hooks_(hooks) {}

GFAFileRead::~GFAFileRead() {
  // Once handed over, the hooks belong to the view and must not be deleted here.
  if (!hooks_handed_) delete hooks_;
  // Only a flipbook without a camera is freed; an attached one stays with its camera.
  DropOrphanFlipbook();
  std::free(camera_slots_);
  // Objects took their own references in ReadObject, so the lists can let go of their pieces.
  geoms_.Clear();
  xforms_.Clear();
  props_.Clear();
  modes_.Clear();
  textures_.Clear();
  xforms2_.Clear();
}

void GFAFileRead::Fail() {
  if (s()) s()->error = 1;
}

int GFAFileRead::ReadHeader() {
  int h[5] = {0, 0, 0, 0, 0};
  bool ok = s() && read_ints(s(), h, 5);
  // The first word must be one of the two magic values and the second 0. Of the rest, the third is
  // the frame count and the fifth the progress total; the fourth is not used.
  if (!ok || (h[0] != GFA_FILE_MAGIC && h[0] != GFA_FILE_MAGIC_64) || h[1] != 0) {
    ERRverror("GFAFileRead::ReadObject", ERR_ERROR, "Invalid GFA header in \"%s\"", name());
    return 0;
  }
  frame_count_ = h[2];
  progress_total_ = h[4];
  frames_read_ = 0;
  progress_count_ = 0;
  return 1;
}

int GFAFileRead::ReportProgress() {
  // A total of 0 would divide by zero. No status check is made then, so the read cannot be stopped
  // through this path.
  if (progress_total_ == 0) return 0;
  long long percent = (long long)progress_count_ * 100 / progress_total_;
  // The total comes from the file and may be too small or negative: 7 steps of a stated 5 make
  // 140, which is held to 100.
  percent = std::clamp(percent, 0LL, 100LL);
  // Raised after the percentage is computed, so the first report shows 0.
  if (progress_count_ < INT_MAX) ++progress_count_;
  int stop = 0;
  OMstatus_check(int(percent), nullptr, &stop);
  return stop;
}

void GFAFileRead::ReadBlocks(int full_cache) {
  // With a bad header the view is left as it was.
  if (!ReadHeader()) return;
  int stop = 0;
  OMstatus_check(0, g_label, &stop);
  if (stop) return;
  // Items still expected from the last list header. It serves the notice below only and does not
  // control the loop.
  long long remaining = 0;
  int list_type = 0;
  for (;;) {
    int type = 0, word = 0;
    int ok_type = GFAread_int(s(), &type);
    int ok_word = GFAread_int(s(), &word);
    if (!ok_type || !ok_word) {
      ERRverror("GFAFileRead", ERR_NOTICE, "Read failed in GFA file \"%s\", aborting", name());
      break;
    }
    // The cast turns a negative type into a large number, so one comparison catches both ends.
    // Object blocks are refused here because ReadObject reads them as part of a frame.
    if (unsigned(type) > GFA_BLOCK_END || type == GFA_BLOCK_OBJECT) {
      ERRverror("GFAFileRead", ERR_NOTICE, "Invalid block type in GFA file \"%s\", aborting", name());
      break;
    }
    if (type == 0 || type == GFA_BLOCK_GEOM_ENTRY) {
      ERRverror("GFAFileRead", ERR_NOTICE, "Bad block sequence in GFA file \"%s\", aborting", name());
      break;
    }
    if (type == GFA_BLOCK_END) break;
    switch (type) {
      case GFA_BLOCK_REAPPLY:
        // Also acts as a list header, hence the fall-through. The flag lasts until the next
        // top-level object that has a template.
        reapply_ = 1;
        [[fallthrough]];
      case GFA_BLOCK_GEOM_LIST:
      case GFA_BLOCK_XFORM_LIST:
      case GFA_BLOCK_PROPS_LIST:
      case GFA_BLOCK_MODES_LIST:
      case GFA_BLOCK_XFORM2_LIST:
      case GFA_BLOCK_TEXTURE_LIST:
        // A header announcing 5 items followed by 3 leaves 2 here. That is reported, and reading
        // goes on with the new list.
        if (remaining != 0)
          ERRverror("GFAFileRead", ERR_NOTICE, "Invalid number of items in list of type %d", list_type);
        remaining = word;
        list_type = type;
        continue;
      case GFA_BLOCK_CAMERA_COUNT:
        ReadCameraCount(word);
        continue;
      case GFA_BLOCK_CAMERA:
        ReadCamera(word);
        // A stop here still runs EndSteps, so the frames read so far are kept and the frame count
        // is set.
        if (ReportProgress()) {
          EndSteps();
          return;
        }
        continue;
      case GFA_BLOCK_FRAME:
        --remaining;
        ReadFrame(word);
        if (ReportProgress()) {
          EndSteps();
          return;
        }
        continue;
      default: break;
    }
    // Item blocks 2, 5, 7, 9, 11 and 13.
    --remaining;
    switch (type) {
      case GFA_BLOCK_GEOM: ReadGeometry(word, full_cache); break;
      case GFA_BLOCK_XFORM:
      case GFA_BLOCK_XFORM2: ReadXform(word, type); break;
      case GFA_BLOCK_PROPS: ReadProps(word); break;
      case GFA_BLOCK_MODES: ReadModes(word); break;
      case GFA_BLOCK_TEXTURE: ReadTextureBlock(word); break;
      default: break;
    }
    int stopped = ReportProgress();
    // A geometry counts as two steps of progress: one in ReportProgress and one here.
    if (type == GFA_BLOCK_GEOM && progress_total_ != 0 && progress_count_ < INT_MAX) ++progress_count_;
    // A stop after an item block returns without EndSteps, so the view's frame count is not set.
    if (stopped) return;
  }
  // Reached from the end block and from the error breaks alike, so a file that breaks off keeps
  // the frames already read.
  EndSteps();
}

void GFAFileRead::EndSteps() {
  // Must run before the pointer is cleared, or a flipbook without a camera would be lost unfreed.
  DropOrphanFlipbook();
  cur_flipbook_ = nullptr;
  // The count stated in the file header is used, not the number of frames read.
  GDview_set_frame_count(view_, frame_count_);
  OMstatus_check(100, "<idle>", nullptr);
}

void GFAFileRead::DropOrphanFlipbook() {
  if (cur_flipbook_ && flipbook_orphan_) {
    GDcamera_free_frames(cur_flipbook_);
    cur_flipbook_ = nullptr;
  }
  flipbook_orphan_ = 0;
}

// ---- items

GDcache* GFAFileRead::ReadGeometryEntry(int id, int full_cache) {
  int n = 0;
  if (!GFAread_int(s(), &n)) return nullptr;
  GDcache* cache = retry([] { return GDcache_create(); }, "GFAFileRead: cannot create render cache");
  if (!cache) return nullptr;
  cache->id = id;
  int mode = GFA2GeomAllocMode(full_cache, view_);
  // The error test ends the loop when the data runs out, however large the stated count is.
  for (int i = 0; i < n && !GFAstream_error(s()); ++i) {
    int words[3];
    if (!read_ints(s(), words, 3)) break;
    GDprim* prims = GFA2GeomReadObject(s(), cache, mode);
    // An object without primitives gives null and is skipped; the entries after it are still read.
    // The first of the three words is not used.
    if (prims) GDcache_append_prim(view_, cache, prims, words[1], words[2]);
  }
  // The cache comes back with whatever entries were read, and without a reference taken: the
  // caller must store it or release it.
  return cache;
}

void GFAFileRead::ReadGeometry(int id, int full_cache) {
  GDcache* cache = ReadGeometryEntry(id, full_cache);
  // ReadCameraCount uses the highest id seen, so this is updated even when no cache came back.
  if (id > max_geom_id_) max_geom_id_ = id;
  if (hooks_) {
    // Written to the cache file (an id already there is not written again) and released; the
    // frames keep the id alone.
    if (cache) {
      // The reference keeps the cache alive during the hook call; dropping it afterwards frees the
      // cache unless the hook kept a reference of its own.
      GDcache_ref(cache);
      hooks_->StoreGeometry(cache);
      GDcache_unref(cache);
    }
    geoms_.AddId(id);
    return;
  }
  // When the list does not take the cache, raising and lowering its count frees it.
  if (cache && !geoms_.AddCache(id, cache)) {
    GDcache_ref(cache);
    GDcache_unref(cache);
  }
}

GDcache* GFAFileRead::ReadGeometryItem(int id, int full_cache) {
  // The stream must already stand at the item's block. Its two leading words are checked against
  // the expected type and id, so a wrong position gives null and not another item's data.
  int header[2] = {0, 0};
  if (!s() || !read_ints(s(), header, 2) || header[0] != GFA_BLOCK_GEOM || header[1] != id) return nullptr;
  return ReadGeometryEntry(id, full_cache);
}

GDtexture* GFAFileRead::ReadTextureItem(int id) {
  int header[2] = {0, 0};
  if (!s() || !read_ints(s(), header, 2) || header[0] != GFA_BLOCK_TEXTURE || header[1] != id) return nullptr;
  GDtexture* t = ReadTexture(id);
  // ReadTexture returns its record even when the data was cut short, so the stream is checked here
  // before the texture is handed out.
  if (t && GFAstream_error(s())) {
    drop_texture(t);
    return nullptr;
  }
  return t;
}

void GFAFileRead::ReadXform(int id, int type) {
  GDxform* x = retry([] { return GDxform_alloc(OMnull_obj); }, "can't allocate transform");
  if (!x) return;
  GFAunixio* st = s();
  // The chain reads the fields in file order and stops at the first failure. Its order is the file
  // layout and must not change.
  read_floats(st, x->mat, 16) && read_floats(st, x->xlate, 3) && read_floats(st, x->center, 3) &&
      read_floats(st, x->mat2, 16) && read_ints(st, &x->rspace, 1) && read_floats(st, x->dcenter, 3) &&
      read_ints(st, &x->word, 1) && read_floats(st, x->mat3, 16) && read_floats(st, x->ocenter, 3);
  // The two transform lists are separate, so the same id may name a different transform in each.
  GDRefList& list = type == GFA_BLOCK_XFORM2 ? xforms2_ : xforms_;
  list.AddXform(id, x);
}

void GFAFileRead::ReadProps(int id) {
  GDprops* p = retry([] { return GDprops_alloc(OMnull_obj); }, "can't allocate properties");
  if (!p) return;
  GFAunixio* st = s();
  // All fields are read whatever the mask holds, since the mask governs what apply_props uses and
  // not what the file contains. The order differs from that of the mask bits.
  read_ints(st, &p->mask, 1) && read_ints(st, &p->word1, 1) && read_floats(st, p->color, 3) &&
      read_floats(st, p->hi1_col, 3) && read_floats(st, p->hi2_col, 3) && read_floats(st, p->material, 4) &&
      read_floats(st, p->spec_col, 3) && read_float(st, p->trans) && read_ints(st, &p->draw_mode, 1) &&
      read_ints(st, &p->line_width, 1) && read_ints(st, &p->line_style, 1) && read_ints(st, &p->line_aa, 1) &&
      read_float(st, p->dir_pt_size) && read_ints(st, &p->subdiv, 1) && read_ints(st, &p->cull, 1) &&
      read_ints(st, &p->jitter, 1) && read_ints(st, &p->vox_interp, 1) && read_ints(st, &p->ray_algo, 1) &&
      read_ints(st, &p->ray_norm, 1) && read_ints(st, &p->fat_ray, 1) && read_float(st, p->sfp_absorb) &&
      read_float(st, p->sfp_emit) && read_text(st, p->font, int(sizeof p->font)) &&
      read_ints(st, &p->inherit, 1) && read_ints(st, &p->word2, 1);
  props_.AddProps(id, p);
}

void GFAFileRead::ReadModes(int id) {
  GDmodes* m = retry([] { return GDmodes_alloc(OMnull_obj); }, "can't allocate properties");
  if (!m) return;
  GFAunixio* st = s();
  read_ints(st, &m->mask, 1) && read_ints(st, m->mode, 5) && read_ints(st, &m->normals, 1) &&
      read_ints(st, &m->word1, 1) && read_ints(st, &m->outline, 1) && read_ints(st, &m->word2, 1);
  modes_.AddModes(id, m);
}

void GFAFileRead::ReadTextureBlock(int id) {
  GDtexture* t = ReadTexture(id);
  if (id > max_tex_id_) max_tex_id_ = id;
  if (hooks_) {
    // With hooks the id is recorded even when no texture could be made, so objects can still refer
    // to it.
    if (t) {
      GDtexture_ref_inc(t);
      hooks_->StoreTexture(t);
      GDtexture_ref_dec(t);
    }
    textures_.AddId(id);
    return;
  }
  // A texture the list does not take has no owner and must be freed here.
  if (t && !textures_.AddTexture(id, t)) drop_texture(t);
}

GDtexture* GFAFileRead::ReadTexture(int id) {
  GDtexture* t = retry([] { return GDtexture_alloc(); }, "can't allocate texture");
  if (!t) return nullptr;
  t->id = id;
  GFAunixio* st = s();
  int flag = 0;
  // The flag after the ten words says whether pixels follow. A second flag, after them, does the
  // same for the colour map.
  bool ok = read_ints(st, t->words, 10) && read_ints(st, &flag, 1);
  // Reads a byte run of `bytes` into a new kit array; the run grows only as bytes arrive.
  auto read_array = [&](long long bytes, unsigned char** out) {
    if (bytes < 0 || bytes > INT_MAX) {
      Fail();  // sizes no file can hold: the block loop ends with its read failure
      return false;
    }
    // An empty run counts as success and leaves the output pointer as it was.
    if (bytes == 0) return true;
    char* tmp = nullptr;
    // The bytes land in a temporary block first and are then copied into a kit array, so the
    // temporary one is freed on both outcomes of that allocation.
    if (!GFAread_bytes_alloc(st, &tmp, int(bytes))) return false;
    auto* arr = static_cast<unsigned char*>(
        retry([&] { return ARRalloc_f(nullptr, OM_TYPE_BYTE, std::size_t(bytes), "can't allocate texture"); },
              "can't allocate texture"));
    if (arr) std::memcpy(arr, tmp, std::size_t(bytes));
    std::free(tmp);
    *out = arr;
    return arr != nullptr;
  };
  if (ok && flag) {
    const int* w = t->words;
    // Stays -1 when a size word is negative, which read_array then refuses.
    long long bytes = -1;
    if (w[1] >= 0 && w[2] >= 0 && w[3] >= 0 && w[4] >= 0) {
      // A fourth size of 0 counts as 1: sizes 4, 64, 32 and 0 give 8192 bytes.
      long long depth = w[4] ? w[4] : 1;
      // Each factor is below 2^31: stop multiplying once the product passes the limit.
      bytes = w[1];
      for (long long f : {(long long)w[2], (long long)w[3], depth})
        bytes = bytes > INT_MAX ? bytes : bytes * f;
    }
    ok = read_array(bytes, &t->pixels);
  }
  if (ok) ok = read_ints(st, &flag, 1);
  if (ok && flag) ok = read_array(1024, &t->colormap);
  // Returned even after a failed read, possibly without pixels; callers decide what to do with it.
  return t;
}

// ---- cameras and flipbooks

void GFAFileRead::ReadCameraCount(int n) {
  camera_count_ = n;
  cameras_filled_ = 0;
  // A count below 1 changes nothing in the view: its old frames and disc frame manager stay.
  if (n < 1) return;
  // Only the view's cameras can fill slots: no more slots than it has.
  int nslots = std::min(n, view_->ncameras);
  // A second count block starts over with a new slot array, so the old one goes first.
  std::free(camera_slots_);
  camera_slots_ = nullptr;
  nslots_ = 0;
  if (nslots > 0) {
    camera_slots_ = retry([&] { return static_cast<GDcamera**>(std::calloc(std::size_t(nslots), sizeof(GDcamera*))); },
                          "can't allocate cameras");
    if (camera_slots_) nslots_ = nslots;
  }
  // The view's old flipbooks go; a flipbook of this read that a camera held goes with them.
  if (!flipbook_orphan_) {
    cur_flipbook_ = nullptr;
    cur_camera_ = nullptr;
  }
  // The reader's own pointers were cleared first, because a flipbook attached to a camera is freed
  // by this call.
  GDview_free_frames(view_);
  // The view's old disc frame manager goes with its frames; this read's hooks (or none) take
  // its place, once.
  if (!hooks_handed_) {
    if (hooks_)
      hooks_->GiveToView(view_);
    else
      GDview_free_disc_frame_manager(view_);
  }
  // Tells the destructor to leave the hooks alone. The reader goes on using its pointer to them
  // for later items.
  hooks_handed_ = hooks_ != nullptr;
  // Each state is set to one above the highest id read so far: a highest geometry id of 12 gives
  // 13. Items must therefore come before this block.
  GDflipbook_set_state_a(next_id(max_geom_id_));
  GDflipbook_set_state_b(next_id(max_tex_id_));
}

void GFAFileRead::ReadCamera(int kind) {
  DropOrphanFlipbook();
  cur_flipbook_ = nullptr;
  cur_camera_ = nullptr;
  // A camera that already received a flipbook in this read is not chosen again, as far as the
  // slots recorded it.
  auto in_slots = [&](const GDcamera* c) {
    for (int i = 0; i < cameras_filled_; ++i)
      if (camera_slots_[i] == c) return true;
    return false;
  };
  GDcamera* found = nullptr;
  for (int i = 0; i < view_->ncameras && !found; ++i) {
    GDcamera* c = view_->cameras[i];
    if (c && c->kind == kind && !in_slots(c)) found = c;
  }
  if (!found) {
    // The second pass takes any free camera, whatever its kind, and a notice tells the user.
    for (int i = 0; i < view_->ncameras && !found; ++i) {
      GDcamera* c = view_->cameras[i];
      if (c && !in_slots(c)) found = c;
    }
    if (found)
      ERRverror("GFAFileRead", ERR_NOTICE, "Attaching %s flipbook component to %s camera, no other camera available",
                kind_name(kind), kind_name(found->kind));
  }
  if (!found) {
    ERRverror("GFAFileRead", ERR_NOTICE, "Could not attach %s flipbook component as there was no free camera in view",
              kind_name(kind));
    // The frames that follow still have to be read past, so they get a flipbook that belongs to no
    // camera and is dropped later.
    cur_flipbook_ = retry([] { return GDflipbook_alloc(); }, "GFAFileRead::ReadCamera - cannot malloc flipbook");
    flipbook_orphan_ = cur_flipbook_ != nullptr;
    return;
  }
  AttachFlipbook(found);
}

void GFAFileRead::AttachFlipbook(GDcamera* camera) {
  // Without a camera count block there are no slots, so nothing is recorded and a later camera
  // block may pick this camera again.
  if (cameras_filled_ < nslots_) camera_slots_[cameras_filled_++] = camera;
  cur_camera_ = camera;
  GDflipbook* fb = retry([] { return GDflipbook_alloc(); }, "GFAFileRead::ReadCamera - cannot malloc flipbook");
  // cur_flipbook_ is still null here, so the next frame goes into a flipbook without a camera.
  if (!fb) return;
  if (camera->flipbook) {
    ERRverror("GFAFileRead", ERR_NOTICE, "Overwriting old flipbook, possible memory leak");
    GDcamera_free_frames(camera->flipbook);  // the camera held the only pointer to it
  }
  camera->flipbook = fb;
  cur_flipbook_ = fb;
  flipbook_orphan_ = 0;
}

// ---- frames and objects

void GFAFileRead::ReadFrame(int n) {
  if (!cur_flipbook_) {
    // A frame before any flipbook: read it into one that belongs to no camera.
    cur_flipbook_ = retry([] { return GDflipbook_alloc(); }, "GFAFileRead::ReadCamera - cannot malloc flipbook");
    flipbook_orphan_ = 1;
    if (!cur_flipbook_) return;
  }
  // Counts frames that were begun, including those cut short.
  ++frames_read_;
  // The object array grows as objects arrive, so that a huge count in a short file allocates
  // little.
  std::vector<GDobject*> objs;
  template_ = nullptr;
  for (int i = 0; i < n && !GFAstream_error(s()); ++i) {
    GDobject* o = retry([] { return GDobject_alloc(); }, "GFAFileRead::ReadFrame - cannot malloc GDobject");
    if (!o) break;
    // The template is replaced but not cleared inside the loop. If the camera has 2 objects, the
    // file's third object still uses the camera's second one as its template.
    if (cur_camera_ && i < cur_camera_->nobjs && cur_camera_->objs[i]) template_ = cur_camera_->objs[i];
    ReadObject(o, 1, 0);
    if (GFAstream_error(s())) {
      GDobject_free(o);  // cut short: its fields are not all there
      break;
    }
    objs.push_back(o);
  }
  template_ = nullptr;
  // The frame is sized by the objects actually read, and it is added even when there are none.
  GDframe* f = GDflipbook_add_frame(cur_flipbook_, int(objs.size()));
  while (!f && ERRout_of_memory("GFAFileRead::ReadFrame - cannot malloc frame"))
    f = GDflipbook_add_frame(cur_flipbook_, int(objs.size()));
  if (!f) {
    for (GDobject* o : objs) GDobject_free(o);
    return;
  }
  // From here on the frame holds the objects; the vector kept only plain pointers.
  std::copy(objs.begin(), objs.end(), f->objs);
}

int GFAFileRead::ReadObjectFields(GDobject* o, int* nchildren, int* has_alt) {
  GFAunixio* st = s();
  // The child count comes first and the alternate flag last, but both go back to ReadObject,
  // because those nested objects follow in the file after all of these fields.
  return read_ints(st, nchildren, 1) && read_text(st, o->name, int(sizeof o->name)) &&
         read_ints(st, &o->extent_valid, 1) && read_floats(st, o->extent_min, 3) &&
         read_floats(st, o->extent_max, 3) && read_ints(st, &o->space, 1) && read_ints(st, &o->active, 1) &&
         read_ints(st, &o->visible, 1) && read_ints(st, &o->word1, 1) && read_ints(st, &o->type, 1) &&
         read_ints(st, &o->dith_tech, 1) && read_ints(st, &o->interp_type, 1) && read_float(st, o->missing_val) &&
         read_floats(st, o->missing_rgb, 3) && read_ints(st, &o->tmap_method, 1) &&
         read_ints(st, &o->tri_subdiv_type, 1) && read_ints(st, &o->tri_subdiv_aval, 1) &&
         read_ints(st, &o->tri_subdiv_fval, 1) && read_ints(st, &o->xform_mode, 1) &&
         read_ints(st, &o->extent_dim, 1) && read_ints(st, &o->word2, 1) && read_ints(st, has_alt, 1);
}

int GFAFileRead::ReadObject(GDobject* o, int top_level, int depth) {
  int type = 0;
  if (!GFAread_int(s(), &type)) return 0;
  // Only the type word has been consumed at this point, and the object keeps the fields it was
  // allocated with.
  if (type != GFA_BLOCK_OBJECT) {
    ERRverror("GFAFileRead::ReadObject", ERR_NOTICE, "Expecting  block type GFA_OBJECT, got %d, skipping", type);
    return 0;
  }
  int ids[6];
  if (!read_ints(s(), ids, 6)) return 0;
  const int geom_id = ids[0], xform_id = ids[1], props_id = ids[2], modes_id = ids[3], tex_id = ids[4],
            xform2_id = ids[5];

  // Applies at every depth: alternates and children share the template's dmap too, with a
  // reference for each.
  if (template_) {
    o->dmap = template_->dmap;
    GDobject_dmap_ref(o->dmap);
  } else {
    o->dmap = OMnull_obj;
  }
  auto* xf = static_cast<GDxform*>(xforms_.FindObject(xform_id));
  auto* pr = static_cast<GDprops*>(props_.FindObject(props_id));
  auto* md = static_cast<GDmodes*>(modes_.FindObject(modes_id));
  auto* xf2 = static_cast<GDxform*>(xforms2_.FindObject(xform2_id));
  // For a top-level object the pieces of the camera's object win, and those named in the file fill
  // the gaps. With reapply_ set, the file's values are written into the template's pieces first,
  // so other users of those pieces see them too.
  if (top_level && template_) {
    GDobject* t = template_;
    o->obj_id = t->obj_id;
    if (reapply_ && t->xform && xf) apply_xform(t->xform, xf);
    o->xform = t->xform ? t->xform : xf;
    if (reapply_ && t->props && pr) apply_props(t->props, pr);
    o->props = t->props ? t->props : pr;
    if (reapply_ && t->modes && md) apply_modes(t->modes, md);
    o->modes = t->modes ? t->modes : md;
    if (reapply_ && t->xform2 && xf2) apply_xform(t->xform2, xf2);
    o->xform2 = t->xform2 ? t->xform2 : xf2;
    // Cleared after one use, so the file's values are applied through a single object and not
    // again for the following ones.
    reapply_ = 0;
  } else {
    o->xform = xf;
    o->props = pr;
    o->modes = md;
    o->xform2 = xf2;
  }
  // Taken after the choice above, so the count is raised on the piece the object really holds, be
  // it the template's or the list's.
  GDxform_ref_inc(o->xform);
  GDprops_ref_inc(o->props);
  GDmodes_ref_inc(o->modes);
  GDxform_ref_inc(o->xform2);

  o->texture = static_cast<GDtexture*>(textures_.FindObject(tex_id));
  GDtexture_ref_inc(o->texture);
  // An id of -1 is stored as 0. The id is kept beside the pointer because with hooks the list
  // holds ids alone.
  o->tex_id = tex_id == -1 ? 0 : tex_id;

  // A renderer number outside 0 to 3 falls back to slot 0, which keeps the index within the four
  // slots.
  int slot = view_->renderer >= 0 && view_->renderer < 4 ? view_->renderer : 0;
  o->caches[slot] = static_cast<GDcache*>(geoms_.FindObject(geom_id));
  GDcache_ref(o->caches[slot]);
  o->geom_id = geom_id == -1 ? 0 : geom_id;
  o->renderer = slot;

  o->kit_words[0] = o->kit_words[1] = -1;
  o->cached = 1;

  int nchildren = 0, has_alt = 0;
  if (!ReadObjectFields(o, &nchildren, &has_alt)) return 0;
  // Tested before anything nested is allocated. An object at depth 63 may still have children; one
  // at depth 64 may not. The stream error set here also ends the loops of the enclosing objects.
  if ((has_alt || nchildren > 0) && depth >= kMaxObjectDepth) {
    ERRverror("GFAFileRead::ReadObject", ERR_NOTICE, "Objects nested deeper than %d levels in GFA file \"%s\"",
              kMaxObjectDepth, name());
    Fail();
    return 0;
  }
  if (has_alt) {
    GDobject* alt = retry([] { return GDobject_alloc(); }, "GFAFileRead::ReadObject: cannot malloc GDobject");
    if (!alt) return 0;
    // Linked before it is read, so an alternate that is cut short already has an owner.
    o->alt = alt;
    o->has_alt = 1;
    // Passing 0 for top_level makes the alternate take its pieces from the file and leaves
    // reapply_ untouched.
    ReadObject(alt, 0, depth + 1);
    if (GFAstream_error(s())) return 0;
  }
  // Children arrive one by one; the pointer array is sized by what was read.
  std::vector<GDobject*> children;
  for (int i = 0; i < nchildren && !GFAstream_error(s()); ++i) {
    GDobject* c = retry([] { return GDobject_alloc(); }, "GFAFileRead::ReadObject: cannot malloc GDobject");
    if (!c) break;
    // Added before it is read, so a child that is cut short is still attached or freed with the
    // others.
    children.push_back(c);
    ReadObject(c, 0, depth + 1);
  }
  if (!children.empty()) {
    o->children = retry(
        [&] { return static_cast<GDobject**>(std::calloc(children.size(), sizeof(GDobject*))); },
        "GFAFileRead::ReadObject: cannot malloc GDobject*");
    if (o->children) {
      std::copy(children.begin(), children.end(), o->children);
      // The number of children read, which is lower than the stated one when the stream ended
      // early.
      o->nchildren = int(children.size());
    } else {
      // Without the pointer array nothing would own the children, so they are freed here.
      for (GDobject* c : children) GDobject_free(c);
    }
  }
  return !GFAstream_error(s());
}

int ReadGFAFile(GDview* view, GFAReadHooks* hooks, const char* name, int full_cache) {
  // The hooks are taken over on every path: deleted here, or left to the reader created below.
  if (!view || !name) {
    delete hooks;
    return 0;
  }
  // Created before the file is opened, so that its destructor deals with the hooks if the open
  // fails.
  GFAFileRead reader(view, hooks);
  // Model files named on Windows or handed on lower-cased are found in their disk case.
  const oxu::DiskEntry disk = oxu::FindOnDisk(name);
  // When the lookup finds nothing, the name is tried as it was given.
  if (!reader.file.Open(disk.found ? disk.path.c_str() : name, 0, 1)) return 0;
  reader.ReadBlocks(full_cache);
  // Success means that the file could be opened; a bad header or a read that broke off is reported
  // but still returns 1.
  return 1;
}
