/*
 * Turns changes of a module's members into replay actions on a view: loading a file, switching the
 * replay mode, showing a frame and running a timer. CUpdate finds the view through CGDView, hands
 * the file name and cache setting to the GeomCap, then treats the changed members in a fixed
 * order, replay mode first and current frame last. UpdateReplayTimer drives the timer by writing
 * the module's LTimer members, and keeps its run, step and active marks in the GeomCap's DelayRep.
 * The functions at the end find the object behind a module id and forward to it.
 */
#include "flipbook/view/ANIM_GeomRep.h"

#include <cstring>

#include "kit/kernel/err.h"

namespace {

// A member's value: its template default when the instance lacks the member, 0 when unset.
int value_of(const OMXint& member, int template_default) {
  if (OMis_null_obj(member.obj_id())) return template_default;
  int v = 0;
  return member.ret_val(&v) ? v : 0;
}

OMobj_id sub(OMobj_id module, const char* name) { return OMfind_subobj(module, OMstr_to_name(name), 0); }

// Template defaults of the values the timer reads by name.
int get(OMobj_id module, const char* name) {
  OMobj_id v = sub(module, name);
  // The 0 for other names matters too: without LCycleType a replay plays once and stops.
  if (OMis_null_obj(v)) return std::strcmp(name, "LTimerFrameStep") == 0 ? 1 : 0;
  int out = 0;
  return OMget_int_val(v, &out) ? out : 0;
}

// A module may lack the member; the write is then skipped silently.
void set(OMobj_id module, const char* name, int value) {
  OMobj_id v = sub(module, name);
  if (!OMis_null_obj(v)) OMset_int_val(v, value);
}

bool member_changed(const OMXobj& member, int seq) { return !OMis_null_obj(member.obj_id()) && member.changed(seq); }

}  // namespace

ANIM_GeomRep::ANIM_GeomRep(OMobj_id id, int flags)
    : OMXobj(id),
      OMXgroup(id, nullptr, 0, nullptr, nullptr, flags),
      CCurrentFrame(id, "CCurrentFrame", 2, this),
      CTotalFrames(id, "CTotalFrames", 2, this),
      CAnimInFile(id, "CAnimInFile", 2, this),
      LPBDelay(id, "LPBDelay", 2, this),
      LRunForward(id, "LRunForward", 2, this),
      LRunBack(id, "LRunBack", 2, this),
      LCycleType(id, "LCycleType", 2, this),
      LLoopCount(id, "LLoopCount", 2, this),
      LTimerStep(id, "LTimerStep", 2, this),
      LTimerActive(id, "LTimerActive", 2, this),
      LTimerFrameStep(id, "LTimerFrameStep", 2, this),
      LTimerFrameVal(id, "LTimerFrameVal", 2, this),
      CFullCache(id, "CFullCache", 2, this),
      CReplayMode(id, "CReplayMode", 2, this),
      prev_view_(OMnull_obj) {}

ANIM_GeomRep::~ANIM_GeomRep() { free_class_ptr(); }

void* ANIM_GeomRep::cast(const char* name) {
  return name && std::strcmp(name, "ANIM_GeomRep") == 0 ? this : nullptr;
}

void* ANIM_GeomRep::ret_class_ptr(const char* name, void* ptr) {
  if (flags() & OMX_RET_OMX_PTR) {
    OMXobj* other = OMret_omx_ptr(obj_id(), 0);
    // The object registered for this id answers instead. The test against this keeps the call from
    // recursing without end.
    if (other && other != this) return other->ret_class_ptr(name, ptr);
  }
  if (name && std::strcmp(name, "GeomCap") == 0) return ptr ? ptr : cap_;
  return nullptr;
}

int ANIM_GeomRep::init_class_ptr() {
  // Repeated calls keep the existing GeomCap, so its state survives.
  if ((flags() & OMX_INIT_CLASS_PTR) && !cap_) cap_ = new GeomCap;
  return 1;
}

void ANIM_GeomRep::free_class_ptr() {
  delete cap_;
  cap_ = nullptr;
}

int ANIM_GeomRep::ConInstance(int /*mask*/, int /*seq*/) {
  GeomCap* cap = Cap();
  if (!cap) return 0;
  int delay = value_of(LPBDelay, 0);
  // A delay of 5 gives a timer step of 50. The DelayRep gets the unscaled 5, and UpdateReplayTimer
  // keeps the same ratio.
  LTimerStep = 10 * delay;
  cap->Delay().SetDelay(delay);
  return 1;
}

// Answers 1 when the update is finished, 0 on failure, and -1 when CUpdate should go on to the
// other members, which happens only with go_on set.
int ANIM_GeomRep::ApplyReplayMode(GeomCap* cap, GDview* view, bool go_on) {
  int mode = value_of(CReplayMode, 1);
  if (mode == 1) {
    cap->DropDiscCache(view);
    return go_on ? -1 : 1;
  }
  if (mode == 0) {
    // -1 gives up and 1 means done; any other answer goes on to build the disc cache. Both
    // failures put CReplayMode back to 1.
    int r = cap->LoadPending(view, value_of(CCurrentFrame, 0));
    if (r == -1) {
      CReplayMode = 1;
      return 0;
    }
    if (r == 1) return go_on ? -1 : 1;
    if (cap->BuildDiscCache(view)) return go_on ? -1 : 1;
    CReplayMode = 1;
    return 0;
  }
  ERRverror("GeomReplay", ERR_ERROR, "Bad replay mode.");
  CReplayMode = 1;
  return 0;
}

int ANIM_GeomRep::CUpdate(int /*mask*/, int seq) {
  GeomCap* cap = Cap();
  if (!cap) return 0;

  OMobj_id view_id = OMnull_obj;
  OMobj_id ref = sub(obj_id(), "CGDView");
  if (OMis_null_obj(ref) || !OMget_obj_val(ref, &view_id)) view_id = OMnull_obj;
  GDview* view = OMis_null_obj(view_id) ? nullptr : static_cast<GDview*>(GDget_local(view_id, GDview_init));
  // The previous view is kept as an id and looked up again, so no view pointer is held between
  // updates.
  GDview* prev = OMis_null_obj(prev_view_) ? nullptr : static_cast<GDview*>(GDget_local(prev_view_, GDview_init));

  if (!view) {
    CTotalFrames = 0;
    CCurrentFrame = 0;
    // Forgetting the view makes the next one count as new, even if it is the same.
    prev_view_ = OMnull_obj;
    return 1;
  }
  cap->SetFileName(CAnimInFile.ret_str_val());
  cap->SetFullCache(value_of(CFullCache, 0), view);

  if (view != prev) {
    CTotalFrames = GetViewFrameCount(view);
    CCurrentFrame = GetViewCurrentFrame(view);
    prev_view_ = view_id;
    // Returns before the change tests below, so a file name that changes together with the view is
    // not loaded in this update.
    return ApplyReplayMode(cap, view, false);
  }

  if (member_changed(CReplayMode, seq)) {
    int r = ApplyReplayMode(cap, view, true);
    if (r != -1) return r;
  }
  if (member_changed(CAnimInFile, seq)) {
    cap->LoadNow(view, 0);
    CCurrentFrame = 0;
    // Read after the load, because the count comes from the view.
    CTotalFrames = GetViewFrameCount(view);
    GDview_set_replay_mode(view, 2);
    ShowReplayFrame(view, value_of(CCurrentFrame, 0));
  }
  int stopped = UpdateReplayTimer(obj_id(), cap->Delay(), GetViewCurrentFrame(view), GetViewFrameCount(view),
                                  member_changed(LPBDelay, seq), member_changed(LRunForward, seq), member_changed(LRunBack, seq),
                                  member_changed(LTimerFrameVal, seq));
  // When a run has just ended, a frame change in the same update is not shown.
  if (!stopped && member_changed(CCurrentFrame, seq)) {
    GDview_set_replay_mode(view, 2);
    ShowReplayFrame(view, value_of(CCurrentFrame, 0));
  }
  return 1;
}

// Works in three steps: changed inputs set the delay and step marks, the marks start or stop the
// timer, and a new timer value is kept inside the frame range. Returns 1 only when a play-once run
// has reached its end.
int UpdateReplayTimer(OMobj_id m, DelayRep& d, int cur_frame, int count, int delay_changed, int forward_changed,
                      int back_changed, int value_changed) {
  const int last = count - 1;
  if (delay_changed) {
    int delay = get(m, "LPBDelay");
    set(m, "LTimerStep", 10 * delay);
    d.SetDelay(delay);
  }
  if (forward_changed || back_changed) {
    // If both are set, back wins and the step is -1.
    int forward = get(m, "LRunForward"), back = get(m, "LRunBack");
    if (!forward && !back) {
      // With both directions off, a play-once run loses only its run mark and plays on to its end.
      // Without that mark, step becomes 0 and the test below stops the timer.
      if (d.GetRun()) {
        d.SetRun(0);
        d.SetStep(1);
      } else {
        d.SetStep(0);
      }
    } else {
      set(m, "LTimerFrameStep", back ? -1 : 1);
      d.SetStep(1);
    }
  }
  if (!d.GetTimerActive() && d.GetDelay() > 0 && d.GetStep()) {
    int start;
    // Type 0 starts from the first frame, or from the last when going backwards. The other types
    // go on from the current frame.
    if (get(m, "LCycleType") == 0) {
      start = get(m, "LTimerFrameStep") < 0 ? last : 0;
      d.SetRun(1);
    } else {
      start = cur_frame;
      d.SetRun(0);
    }
    set(m, "LTimerFrameVal", start);
    set(m, "LTimerActive", 1);
    d.SetTimerActive(1);
  } else if (d.GetTimerActive() && (d.GetDelay() == 0 || !d.GetStep())) {
    set(m, "LTimerActive", 0);
    // Reached when the delay is 0 or step was cleared while the timer ran; LLoopCount then takes
    // the current frame.
    d.SetRun(0);
    d.SetTimerActive(0);
    set(m, "LLoopCount", cur_frame);
  }
  if (value_changed) {
    int v = get(m, "LTimerFrameVal");
    if (v >= 0 && v < count) return 0;
    int c = get(m, "LCycleType");
    int step = c == 2 ? -get(m, "LTimerFrameStep") : 0;
    // With 10 frames, a value of 10 becomes 8 with the step reversed for type 2, 0 for type 1, and
    // 9 for type 0. Going backwards, -1 becomes 1, 9 and 0. Type 2 skips the end frame because it
    // has just been shown.
    if (v >= count) {
      if (c == 2) {
        v = count - 2;
        set(m, "LTimerFrameStep", step);
      } else {
        v = c == 1 ? 0 : last;
      }
    } else {
      if (c == 2) {
        v = 1;
        set(m, "LTimerFrameStep", step);
      } else {
        v = c == 1 ? last : 0;
      }
    }
    set(m, "LTimerFrameVal", v);
    // Only type 0 goes on from here, to switch the timer off.
    if (c != 0) return 0;
    set(m, "LTimerActive", 0);
    d.SetRun(0);
    d.SetStep(0);
    d.SetTimerActive(0);
    set(m, "LLoopCount", v);
    return 1;
  }
  return 0;
}

// ---- registered functions

namespace {

ANIM_GeomRep* module_of(OMobj_id id) {
  OMXobj* o = OMret_omx_ptr(id, 0);
  // The cast by name gives null for an object of another class, so the static_cast sees only this
  // one.
  return o ? static_cast<ANIM_GeomRep*>(o->cast("ANIM_GeomRep")) : nullptr;
}

}  // namespace

int ANIM_GeomRep__inst(OMobj_id id, int, int) {
  // A second call for the same id keeps the existing object.
  if (module_of(id)) return 1;
  auto* m = new ANIM_GeomRep(id);
  m->init_class_ptr();
  // Our kernel runs no update method when a module is instanced: the first update, which meets
  // the view and remembers it, runs here, so that the first file name written later is loaded.
  m->CUpdate(0, 0);
  return 1;
}

int ANIM_GeomRep__free(OMobj_id id, int, int) {
  // Deleting null does nothing, so an id without an object is accepted. The destructor releases
  // the GeomCap.
  delete module_of(id);
  return 1;
}

int ANIM_GeomRep__ConInstance__stub(OMobj_id id, int mask, int seq) {
  ANIM_GeomRep* m = module_of(id);
  return m ? m->ConInstance(mask, seq) : 0;
}

int ANIM_GeomRep__CUpdate__stub(OMobj_id id, int mask, int seq) {
  ANIM_GeomRep* m = module_of(id);
  // An id without an object answers 0, the same as a failed update.
  return m ? m->CUpdate(mask, seq) : 0;
}
