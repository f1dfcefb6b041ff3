/*
 * Loads a flipbook file into a view and switches the view between in-memory replay and replay
 * through a disc frame manager. LoadNow reads at once, while LoadPending reads only if the view's
 * load_pending is set and then shows a frame. Both, like BuildDiscCache, get an opened manager or
 * null from NewDiscFrameManager and pass it the full-cache flag before using it.
 */
#include "flipbook/view/GeomCap.h"

#include <cstdlib>

#include "flipbook/view/DiscFrameManager.h"
#include "flipbook/view/GFAFileRead.h"

namespace {

DiscFrameManager* manager_of(GDview* view) {
  return view ? static_cast<DiscFrameManager*>(view->disc_frame_manager) : nullptr;
}

}  // namespace

GeomCap::~GeomCap() { std::free(file_name_); }

void GeomCap::SetFileName(char* name) {
  // Handing back the pointer already held must do nothing, as the free below would leave
  // file_name_ dangling.
  if (name == file_name_) return;
  std::free(file_name_);
  file_name_ = name;
}

void GeomCap::SetFullCache(int value, GDview* view) {
  full_cache_ = value;
  if (DiscFrameManager* m = manager_of(view)) m->SetFullCache(value);
}

DiscFrameManager* GeomCap::NewDiscFrameManager(GDview* view) {
  auto* m = new DiscFrameManager(view);
  if (!m->Open(file_name_)) {
    delete m;
    return nullptr;
  }
  return m;
}

int GeomCap::LoadNow(GDview* view, int strict) {
  if (!view || !file_name_) return 0;
  DiscFrameManager* m = nullptr;
  if (disc_cache_) {
    m = NewDiscFrameManager(view);
    // Without strict, a failed manager leaves m null and the file is still read, with no disc
    // cache.
    if (!m && strict) return -1;
    if (m) m->SetFullCache(full_cache_);
  }
  ReadGFAFile(view, m, file_name_, full_cache_);
  view->load_pending = 0;
  return 1;
}

int GeomCap::LoadPending(GDview* view, int frame) {
  if (!view || !view->load_pending) return 0;
  disc_cache_ = 1;
  SetGFADiscCacheLabel();
  int result = 0;
  if (file_name_) {
    DiscFrameManager* m = NewDiscFrameManager(view);
    if (!m) {
      result = -1;
    } else {
      m->SetFullCache(full_cache_);
      ReadGFAFile(view, m, file_name_, full_cache_);
      view->load_pending = 0;
      result = 1;
    }
  }
  SetGFALoadLabel();
  if (result == 1) ShowReplayFrame(view, frame);
  return result;
}

int GeomCap::BuildDiscCache(GDview* view) {
  disc_cache_ = 1;
  if (!view) return 0;
  if (view->disc_frame_manager) return 1;
  DiscFrameManager* m = NewDiscFrameManager(view);
  if (!m) return 0;
  m->SetFullCache(full_cache_);
  if (!m->WriteAll()) {
    delete m;
    return 0;
  }
  m->UnloadOtherFrames();
  // The view gets the manager only after WriteAll has succeeded, so a failure leaves it replaying
  // from memory.
  view->disc_frame_manager = m;
  return 1;
}

void GeomCap::DropDiscCache(GDview* view) {
  disc_cache_ = 0;
  DiscFrameManager* m = manager_of(view);
  if (!m) return;
  // The frames are read back while the manager still exists; deleting it first would leave nothing
  // to read them through.
  m->ReadAll();
  delete m;
  view->disc_frame_manager = nullptr;
}

int GetViewFrameCount(GDview* view) { return GDview_get_frame_count(view); }
int GetViewCurrentFrame(GDview* view) { return GDview_get_cur_frame(view); }

void ShowReplayFrame(GDview* view, int frame) {
  if (!view) return;
  GDview_set_frame(view, frame);
  if (DiscFrameManager* m = manager_of(view)) m->LoadCurrentFrame();
  GDview_enter_replay(view);
}
