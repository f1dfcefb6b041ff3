// The geometry replay module (template "ANIM.GeomRep"): connects a graphics-display view to a
// flipbook file, loads the file when its name changes, publishes the frame count, shows the
// current frame on every change and keeps the bookkeeping of a replay timer.
#pragma once

#include "flipbook/view/GeomCap.h"
#include "kit/kernel/omx.h"

class ANIM_GeomRep : public OMXgroup {
 public:
  explicit ANIM_GeomRep(OMobj_id id, int flags = OMX_RET_OMX_PTR | OMX_INIT_CLASS_PTR);
  ~ANIM_GeomRep() override;

  const char* class_name() const override { return "ANIM_GeomRep"; }
  void* cast(const char* name) override;
  void* ret_class_ptr(const char* name, void* ptr) override;
  int init_class_ptr() override;
  void free_class_ptr() override;

  virtual int ConInstance(int mask, int seq);
  virtual int CUpdate(int mask, int seq);

  OMXint CCurrentFrame;
  OMXint CTotalFrames;
  OMXstr CAnimInFile;
  OMXint LPBDelay;
  OMXint LRunForward;
  OMXint LRunBack;
  OMXint LCycleType;
  OMXint LLoopCount;
  OMXint LTimerStep;
  OMXint LTimerActive;
  OMXint LTimerFrameStep;
  OMXint LTimerFrameVal;
  OMXint CFullCache;
  OMXint CReplayMode;

 private:
  GeomCap* Cap() { return static_cast<GeomCap*>(ret_class_ptr("GeomCap", nullptr)); }
  // The replay-mode switch of a new view (and of a changed mode): 1 done, 0 refused, -1 done
  // and the caller goes on.
  int ApplyReplayMode(GeomCap* cap, GDview* view, bool go_on);

  OMobj_id prev_view_;
  GeomCap* cap_ = nullptr;
};

// The replay timer's bookkeeping over the module's values (read and written by name): 1 when
// a run of cycle type 0 stopped at an end of the flipbook, else 0.
int UpdateReplayTimer(OMobj_id module, DelayRep& delay, int cur_frame, int frame_count, int delay_changed,
                      int forward_changed, int back_changed, int value_changed);

// Registered functions of the module.
int ANIM_GeomRep__inst(OMobj_id id, int mask, int seq);
int ANIM_GeomRep__free(OMobj_id id, int mask, int seq);
int ANIM_GeomRep__ConInstance__stub(OMobj_id id, int mask, int seq);
int ANIM_GeomRep__CUpdate__stub(OMobj_id id, int mask, int seq);
