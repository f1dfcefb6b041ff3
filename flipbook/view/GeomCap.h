// The replay module's state between its calls: the flipbook file name, the full-cache flag,
// whether the view replays through a disc frame cache, and the replay-timer bookkeeping; and
// the operations that load a flipbook into a view and show a frame.
#pragma once

#include "kit/gd/gd.h"

class DiscFrameManager;

class DelayRep {
 public:
  virtual ~DelayRep() = default;
  void SetDelay(int v) { delay_ = v; }
  int GetDelay() const { return delay_; }
  void SetStep(int v) { run_request_ = v; }
  int GetStep() const { return run_request_; }
  void SetTimerActive(int v) { timer_active_ = v; }
  int GetTimerActive() const { return timer_active_; }
  void SetRun(int v) { once_ = v; }
  int GetRun() const { return once_; }

 private:
  int delay_ = 0;
  int run_request_ = 0;  // 1 while a run forward or back is requested
  int timer_active_ = 0;
  int once_ = 0;  // 1 while a run of cycle type 0 (play once) is in progress
};

class GeomCap {
 public:
  GeomCap() = default;
  virtual ~GeomCap();
  GeomCap(const GeomCap&) = delete;
  GeomCap& operator=(const GeomCap&) = delete;

  // Takes over `name` (a malloc'ed string, or null) and frees the previous one.
  void SetFileName(char* name);
  const char* FileName() const { return file_name_; }
  void SetFullCache(int value, GDview* view);
  int FullCache() const { return full_cache_; }
  int DiscCache() const { return disc_cache_; }

  // A disc frame manager for the view with its two cache files open beside the file, or null
  // when they cannot be created.
  DiscFrameManager* NewDiscFrameManager(GDview* view);
  // Reads the file into the view now: 1 read, 0 without a view or a file name, -1 when the
  // strict flag is set and the disc frame cache cannot be had.
  int LoadNow(GDview* view, int strict);
  // Reads the file through a disc frame cache when the view's load-pending word is set, then
  // shows `frame`: 1 read, 0 nothing to read, -1 no disc frame cache.
  int LoadPending(GDview* view, int frame);
  // Switches a loaded view to disc-cached replay: 1 done, 0 failed.
  int BuildDiscCache(GDview* view);
  // Switches a view back to in-memory replay.
  void DropDiscCache(GDview* view);

  DelayRep& Delay() { return delay_; }

 private:
  int disc_cache_ = 0;
  int full_cache_ = 1;
  char* file_name_ = nullptr;
  DelayRep delay_;
};

int GetViewFrameCount(GDview* view);
int GetViewCurrentFrame(GDview* view);
// Selects `frame` on every camera of the view and puts the view in replay mode (a redraw).
void ShowReplayFrame(GDview* view, int frame);
