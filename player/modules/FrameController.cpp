/*
 * Holds three methods that work on named values of their object. The player control turns requests
 * into a frame number, a direction and the TimerActive flag; starting a run only sets these, and
 * each later timer tick moves the frame by one. The other two hold the program for a time and copy
 * one input's type and value to five outputs. Playback state lives in the object's values, not
 * here, so every call reads it afresh.
 */
#include "player/modules/FrameController.h"

#include <cmath>
#include <utility>

#include "kit/kernel/err.h"
#include "player/modules/HoldThread.h"
#include "player/modules/ObjectHandle.h"

// A replaceable hook; OXUdelay calls it with 1 to 10000 milliseconds.
void (*oxu_delay_wait)(int ms) = &hold_main_thread;

namespace {

enum RunMode { kOnce = 0, kCycle = 1, kBounce = 2 };

// One step forward (or back) from `cur`, with the wrap of cycle mode and, when `bounce`, the
// turn of bounce mode at the end. Answers whether the frame moved.
bool step_forward(const ObjectHandle& h, int cur, int total, int mode, bool bounce) {
  // With 10 frames and cur 9, cycle goes to 0 and bounce to 8 with direction -1; otherwise nothing
  // is written and the answer is false.
  if (cur < total - 1) {
    h.set_int("cur_frame", cur + 1);
  } else if (mode == kCycle) {
    h.set_int("cur_frame", 0);
  } else if (mode == kBounce && bounce) {
    h.set_int("cur_frame", cur - 1);
    h.set_int("direction", -1);
  } else {
    return false;
  }
  return true;
}

bool step_back(const ObjectHandle& h, int cur, int total, int mode, bool bounce) {
  if (cur > 0) {
    h.set_int("cur_frame", cur - 1);
  } else if (mode == kCycle) {
    h.set_int("cur_frame", total - 1);
  } else if (mode == kBounce && bounce) {
    h.set_int("cur_frame", 1);
    h.set_int("direction", 1);
  } else {
    return false;
  }
  return true;
}

}  // namespace

int OXUcontrolTAVO(OMobj_id id, int mask, int seq) {
  ObjectHandle h(id, mask, seq);  // quiet: what cannot be read counts as 0
  String file = h.get_filename("filename");
  const bool ticked = h.changed("timerTrigger") != 0;
  bool step = h.changed("step") != 0;
  bool back = h.changed("step_back") != 0;
  // With a file name under three characters, a tick or step still passes if the name itself has
  // not just changed; other requests, such as stop or run, end here.
  if ((h.changed("filename") || !(ticked || step || back)) && file.length() < 3) return 1;

  const int cur = h.get_int("cur_frame");
  const int total = h.get_int("total_frames");
  const int mode = h.get_int("run_mode");
  const bool journal = h.get_int("isPlayingAKD") != 0;
  const int dir = h.get_int("direction") >= 0 ? 1 : -1;

  // While a journal plays backwards in bounce mode the step requests swap; both together leave
  // one step back.
  if (dir == -1 && mode == kBounce && journal) {
    if (step && back) {
      step = false;
    } else {
      std::swap(step, back);
    }
  }

  // One request is served per call, the first in this order, so stop wins over a tick that arrives
  // with it.
  if (h.changed("stop")) {
    h.set_int("TimerActive", 0);
    h.set_int("cur_frame", 0);
    h.set_int("direction", 1);
  } else if (h.changed("pause")) {
    h.set_int("TimerActive", 0);
  } else if (step) {
    // Must come before the step, which may turn the direction to -1 at the last frame. That turn
    // happens only in bounce mode while a journal plays.
    h.set_int("direction", 1);
    step_forward(h, cur, total, mode, journal);
    h.set_int("TimerActive", 0);
  } else if (back) {
    h.set_int("direction", -1);
    step_back(h, cur, total, mode, journal);
    h.set_int("TimerActive", 0);
  } else if (h.changed("goto_start")) {
    h.set_int("cur_frame", 0);
    h.set_int("TimerActive", 0);
    h.set_int("direction", 1);
  } else if (h.changed("goto_end")) {
    h.set_int("cur_frame", total - 1);
    h.set_int("TimerActive", 0);
    h.set_int("direction", 1);
  } else if (h.changed("run")) {
    // A run shows its first move at once, without waiting for a tick. From the last of 10 frames,
    // bounce goes to 8 and the other modes start again at 0.
    h.set_int("cur_frame", cur < total - 1 ? cur + 1 : mode == kBounce ? cur - 1 : 0);
    h.set_int("direction", 1);
    h.set_int("TimerActive", 1);
  } else if (h.changed("run_back")) {
    h.set_int("cur_frame", cur > 0 ? cur - 1 : mode == kBounce ? 1 : total - 1);
    h.set_int("direction", -1);
    h.set_int("TimerActive", 1);
  } else if (ticked) {
    // A run in once mode stops at its end; cycle wraps, bounce turns round.
    h.set_int("direction", dir);
    bool moved = dir == 1 ? step_forward(h, cur, total, mode, true) : step_back(h, cur, total, mode, true);
    if (!moved) h.set_int("TimerActive", 0);
  }
  return 1;
}

int OXUdelay(OMobj_id id, int mask, int seq) {
  ObjectHandle h(id, mask, seq);
  if (h.get_int("active") == 0) return 1;
  const double delay = h.get_float("delay");
  // The negated test turns away NaN as well as zero and negative delays.
  if (!(delay > 0.0)) return 1;
  // Cut to ten seconds before the conversion, so the int can't overflow: 12.5 gives 10000, while
  // 0.0004 gives 0 and no wait.
  const int ms = static_cast<int>(std::fmin(delay, 10.0) * 1000.0);
  if (ms > 0) oxu_delay_wait(ms);
  return 1;
}

namespace {

// A data type that is left as it is: nothing is copied.
constexpr int kTypeLeftAlone = 13;
const char* const kOutputs[] = {"out1", "out2", "out3", "out4", "out5"};

}  // namespace

int OXUcopyMultiple(OMobj_id id, int mask, int seq) {
  ObjectHandle h(id, mask, seq);
  ObjectHandle input = h.child("input", true, false);
  if (h.get_int("active") == 0) return 0;  // also when it cannot be read
  int type = 0;
  if (OMget_data_type(input.object, &type) != 1) {
    ERRerror("OXUcopyMultiple", 1, ERR_ERROR, "Unable to get input data type.");
    return 0;
  }
  if (type == kTypeLeftAlone) return 1;
  ObjectHandle outs[5];
  for (int i = 0; i < 5; ++i) {
    outs[i] = h.child(kOutputs[i], true, false);
    // The outputs take on the input's type before the switch writes their values.
    OMset_data_type(outs[i].object, type);
  }
  switch (type) {
    case OM_TYPE_SHORT:
    case OM_TYPE_INT: {
      // Shorts and ints share this path, as floats and doubles share the next.
      const int v = input.get_int();
      for (auto& o : outs) o.set_int(v);
      break;
    }
    case OM_TYPE_FLOAT:
    case OM_TYPE_DOUBLE: {
      const double v = input.get_float();
      for (auto& o : outs) o.set_float(v);
      break;
    }
    case OM_TYPE_STRING: {
      char text[256];
      h.get_string("input", text, sizeof text);
      for (auto& o : outs) o.set_string(String(text));
      break;
    }
    default:
      ERRerror("OXUcopyMultiple", 1, ERR_ERROR, "Unknown data type");
      return 0;
  }
  return 1;
}
