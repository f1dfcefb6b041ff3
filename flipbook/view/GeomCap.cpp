#include "flipbook/view/GeomCap.h"

#include <cstdlib>

#include "flipbook/view/GFAFileRead.h"

// This build has no disc frame cache: the view never holds a disc frame manager, and every
// step that needs a new one takes the path of a manager that could not open its files.

GeomCap::~GeomCap() { std::free(file_name_); }

void GeomCap::SetFileName(char* name) {
  if (name == file_name_) return;
  std::free(file_name_);
  file_name_ = name;
}

void GeomCap::SetFullCache(int value, GDview* /*view*/) { full_cache_ = value; }

int GeomCap::LoadNow(GDview* view, int strict) {
  if (!view || !file_name_) return 0;
  if (disc_cache_ && strict) return -1;  // no disc frame manager
  ReadGFAFile(view, file_name_, full_cache_);
  view->load_pending = 0;
  return 1;
}

int GeomCap::LoadPending(GDview* view, int /*frame*/) {
  if (!view || !view->load_pending) return 0;
  disc_cache_ = 1;
  SetGFADiscCacheLabel();
  int result = file_name_ ? -1 : 0;  // a file to read needs a disc frame manager
  SetGFALoadLabel();
  return result;
}

int GeomCap::BuildDiscCache(GDview* view) {
  disc_cache_ = 1;
  if (view && view->disc_frame_manager) return 1;
  return 0;  // no disc frame manager to be made
}

void GeomCap::DropDiscCache(GDview* /*view*/) { disc_cache_ = 0; }

int GetViewFrameCount(GDview* view) { return GDview_get_frame_count(view); }
int GetViewCurrentFrame(GDview* view) { return GDview_get_cur_frame(view); }

void ShowReplayFrame(GDview* view, int frame) {
  if (!view) return;
  GDview_set_frame(view, frame);
  GDview_enter_replay(view);
}
