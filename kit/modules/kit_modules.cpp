// The kit utility modules that networks use: timer, loop, copy_on_change and parse_v. Their
// templates live in the kernel's template area; their methods are registered by name.
#include <cmath>
#include <memory>
#include <unordered_map>

#include "kit/kernel/err.h"
#include "kit/kernel/event_loop.h"
#include "kit/kernel/om.h"
#include "kit/kernel/om_kernel.h"
#include "kit/kernel/om_lang.h"
#include "kit/modules/kit_modules.h"

namespace uruzuzu {

namespace {

// Implements four network modules as template text plus the C++ methods which that text names;
// kit_modules_init registers the methods and loads the text. Update methods get an event mask and
// a sequence number, and ask OMchanged whether a member they care about has changed. timer and
// loop outlive a single call: they keep state in static maps keyed by obj_id and carry on from
// event loop callbacks, until their remove methods drop the entries. copy_on_change and parse_v
// keep no state and finish within the call.
const char* const kTemplates = R"(
// timer: while Active is not 0, Val changes every TimeStep milliseconds (by ValStep).
module timer {
  int Active = 1;
  int TimeStep = 1000;
  double+nonotify Val = 0.0;
  double+nonotify ValStep = 1.0;
  method+notify_val+notify_inst update = "KITtimer_update";
  method+notify_deinst remove = "KITtimer_remove";
};
// loop: while run is not 0, count steps from start_val towards end_val by incr, one step per
// pass of the event loop once the network has handled the previous step and the windows have
// shown it; the last step stops on end_val and sets run back to 0. With cycle 1 it starts
// again at start_val after end_val.
module loop {
  int run = 0;
  int+nonotify cycle = 0;
  double+nonotify start_val = 0.0;
  double+nonotify end_val = 10.0;
  double+nonotify incr = 1.0;
  double+nonotify count = 0.0;
  method+notify_val+notify_inst update = "KITloop_update";
  method+notify_deinst remove = "KITloop_remove";
};
// copy_on_change: when trigger changes, output takes input.
module copy_on_change {
  prim trigger;
  prim+nonotify input;
  prim+nonotify output;
  method+notify_val update = "KITcopy_on_change";
};
// parse_v: when trigger changes and active is set, v_commands run as commands in the context of
// relative (default: the module's parent); unless on_inst is 0 also once at instancing.
module parse_v {
  prim trigger;
  int+nonotify active = 1;
  string+nonotify v_commands = "";
  group+nonotify &relative;
  int+nonotify on_inst = 1;
  method+notify_val+notify_inst update = "KITparse_v";
};
)";

OMobj_id sub(OMobj_id group, const char* name) { return OMfind_subobj(group, OMstr_to_name(name), 0); }

// v is used only when the getter reports success, so a member without a readable value behaves as
// if it held the fallback.
int int_of(OMobj_id group, const char* name, int fallback) {
  int v;
  return OMget_int_val(sub(group, name), &v) ? v : fallback;
}

double real_of(OMobj_id group, const char* name, double fallback) {
  double v;
  return OMget_real_val(sub(group, name), &v) ? v : fallback;
}

// Event loop callbacks hold just an id, so the object may be gone when they run; tick and
// loop_step ask here first.
bool alive(OMobj_id id) { return Kernel::get().obj(id) != nullptr; }

// ---- timer ----

std::unordered_map<int32_t, int>& timers() {
  // Maps a timer object to its event loop timer. An entry stands only while that timer is
  // registered.
  static std::unordered_map<int32_t, int> t;
  return t;
}

// What each timer's ticks wait for, by timer object (timer_wakes_only_when).
std::unordered_map<int32_t, std::function<bool()>>& timer_needs() {
  // Kept apart from timers() because stop_timer erases the entry there at every restart, while the
  // condition has to survive it.
  static std::unordered_map<int32_t, std::function<bool()>> n;
  return n;
}

void stop_timer(OMobj_id id) {
  auto it = timers().find(id.obj_id);
  if (it == timers().end()) return;
  EventLoop::get().remove_timer(it->second);
  timers().erase(it);
}

void tick(OMobj_id id) {
  if (!alive(id)) {
    stop_timer(id);
    return;
  }
  OMobj_id val = sub(id, "Val");
  double v = real_of(id, "Val", 0.0);
  double step = real_of(id, "ValStep", 1.0);
  double next = v + step;
  // With Val 1e16 and ValStep 1 the sum rounds back to 1e16, so Val goes to 0. A ValStep of 0
  // takes the same branch.
  if (next == v) next = 0.0;  // the step is lost in the value's precision: start again
  OMset_real_val(val, next);
}

int timer_update(OMobj_id id, int mask, int seq) {
  // Other changes leave a running timer alone, so its current interval is not cut short. With no
  // timer registered, each call tries to start one.
  bool restart = (mask & OM_EVENT_INST) || OMchanged(sub(id, "Active"), seq) || OMchanged(sub(id, "TimeStep"), seq) ||
                 timers().find(id.obj_id) == timers().end();
  if (!restart) return 1;
  // Stopping before the values are read keeps at most one timer per object, and leaves none when
  // Active is 0 or TimeStep is not positive.
  stop_timer(id);
  int active = int_of(id, "Active", 0);
  int step = int_of(id, "TimeStep", 0);
  if (active && step > 0) {
    const int timer = EventLoop::get().add_timer(step, [id] { tick(id); });
    timers()[id.obj_id] = timer;
    // The new timer knows nothing of a condition set on its predecessor, so it is attached again.
    if (auto need = timer_needs().find(id.obj_id); need != timer_needs().end())
      EventLoop::get().set_timer_needed(timer, need->second);
  }
  return 1;
}

int timer_remove(OMobj_id id, int, int) {
  stop_timer(id);
  timer_needs().erase(id.obj_id);
  return 1;
}

// ---- loop ----

struct LoopState {
  bool running = false;
  // Taken when a run starts; later edits of start_val or end_val wait for the next run, while
  // incr, cycle and count are read at each step.
  double start = 0, end = 0;
  // Tells runs apart. If run goes off and on before a queued step fires, that step carries 1,
  // finds 2 here and drops out, so two chains never advance one count.
  uint64_t generation = 0;
};

std::unordered_map<int32_t, LoopState>& loops() {
  static std::unordered_map<int32_t, LoopState> l;
  return l;
}

void loop_step(OMobj_id id, uint64_t generation) {
  auto it = loops().find(id.obj_id);
  if (it == loops().end() || !it->second.running || it->second.generation != generation) return;
  if (!alive(id) || !int_of(id, "run", 0)) {
    it->second.running = false;
    return;
  }
  const double incr = real_of(id, "incr", 1.0);
  const double count = real_of(id, "count", it->second.start);
  const double end = it->second.end;
  const bool cycle = int_of(id, "cycle", 0) != 0;
  double next = count + incr;
  // A step that lands within a hundredth of a step of the end (the sum of many steps, or a
  // count stored as a float) lands on it.
  const bool at_end = std::fabs(next - end) <= std::fabs(incr) * 1e-2;
  // The sign of incr gives the direction. From 0 to 10 by 3 the count goes 0, 3, 6, 9; the next,
  // 12, is past, so it stops on 10, or with cycle returns to 0 without showing 10.
  const bool past = incr > 0 ? next > end : next < end;
  bool last = false;
  // A zero step could never reach the end, so the loop finishes at once, even with cycle set, and
  // count stays as it is.
  if (incr == 0) {
    last = true;
    next = count;
  } else if (at_end) {
    next = end;
    last = !cycle;
  } else if (past && cycle) {
    next = it->second.start;
  } else if (past) {
    // The last step stops on the end value (none when the count already stands there).
    next = std::fabs(count - end) <= std::fabs(incr) * 1e-2 ? count : end;
    last = true;
  }
  if (next != count) OMset_real_val(sub(id, "count"), next);
  // Looked up afresh because `it` would dangle if the write to count led to the loop's removal; a
  // new generation means another run has taken over.
  auto again = loops().find(id.obj_id);
  if (again == loops().end() || !again->second.running || again->second.generation != generation) return;
  if (last) {
    // A finished loop sets run back to 0 (through its link: the control that started it
    // shows it stopped).
    again->second.running = false;
    // running is cleared before this write, so a loop_update it sets off finds the loop already
    // stopped.
    if (alive(id)) OMset_int_val(sub(id, "run"), 0);
    return;
  }
  // The next step waits until the windows have shown this one.
  EventLoop::get().add_after_draw([id, generation] { loop_step(id, generation); });
}

int loop_update(OMobj_id id, int mask, int seq) {
  if (!(mask & OM_EVENT_INST) && !OMchanged(sub(id, "run"), seq)) return 1;
  LoopState& st = loops()[id.obj_id];
  if (mask & OM_EVENT_INST) st.running = false;
  if (!int_of(id, "run", 0)) {
    st.running = false;
    return 1;
  }
  // Changing run from one nonzero value to another does not restart a running loop.
  if (st.running) return 1;
  st.running = true;
  st.start = real_of(id, "start_val", 0.0);
  st.end = real_of(id, "end_val", 0.0);
  // Copied to a local so that the callback below needs nothing from st after count is written.
  uint64_t generation = ++st.generation;
  OMset_real_val(sub(id, "count"), st.start);
  EventLoop::get().add_after_draw([id, generation] { loop_step(id, generation); });
  return 1;
}

int loop_remove(OMobj_id id, int, int) {
  // Enough to end the loop: a step still queued finds no entry and returns.
  loops().erase(id.obj_id);
  return 1;
}

// ---- copy_on_change ----

int copy_on_change(OMobj_id id, int mask, int seq) {
  if (!OMchanged(sub(id, "trigger"), seq)) return 1;
  Kernel& k = Kernel::get();
  Object* in = k.obj(sub(id, "input"));
  Object* out = k.obj(sub(id, "output"));
  if (!in || !out) return 0;
  Data d;
  // An unreadable input still leads to a write, of a fresh Data that carries output's declared
  // type.
  if (!k.read(in->ix, d)) {
    d = Data();
    d.type = out->declared_type;
  }
  OMpush_ctx(id, 0, 0, 0);
  // The result is held in ok so that the context is popped whether or not the write succeeds.
  bool ok = k.write(out->ix, d, nullptr);
  OMpop_ctx(id);
  return ok ? 1 : 0;
}

// ---- parse_v ----

int parse_v(OMobj_id id, int mask, int seq) {
  bool run = false;
  if (mask & OM_EVENT_INST) run = int_of(id, "on_inst", 1) != 0;
  if ((mask & OM_EVENT_VAL) && OMchanged(sub(id, "trigger"), seq)) run = true;
  // active gates both causes, and instancing together with a trigger change still runs the
  // commands once.
  if (!run || !int_of(id, "active", 1)) return 1;
  char* text = nullptr;
  if (!OMget_str_val(sub(id, "v_commands"), &text, 0) || !text) return 1;
  // The string belongs to this call and is freed on every return below.
  std::unique_ptr<char, void (*)(void*)> owned(text, std::free);
  OMobj_id context = OMret_obj_parent(id);
  OMobj_id rel = sub(id, "relative");
  OMobj_id target;
  Object* r = Kernel::get().obj(rel);
  // relative replaces the parent only when it is valid and leads to an object other than itself.
  if (r && r->data.valid && OMget_obj_val(rel, &target) && !OMequal_objs(target, rel)) context = target;
  std::vector<OmError> errors;
  bool ok = run_text(Kernel::get().obj(context)->ix, text, RunOptions{}, &errors);
  for (const OmError& e : errors)
    ERRverror("parse_v", ERR_ERROR, "%s: line %d, column %d: %s", Kernel::get().path_of(Kernel::get().obj(id)->ix).c_str(),
              e.line, e.col, e.message.c_str());
  return ok ? 1 : 0;
}

}  // namespace

void timer_wakes_only_when(OMobj_id timer, std::function<bool()> needed) {
  if (needed) {
    // Stored by copy, since the original is moved into a running timer below. With no timer
    // running yet, timer_update picks it up from here.
    timer_needs()[timer.obj_id] = needed;
  } else {
    timer_needs().erase(timer.obj_id);
  }
  if (auto it = timers().find(timer.obj_id); it != timers().end())
    EventLoop::get().set_timer_needed(it->second, std::move(needed));
}

void kit_modules_init() {
  OMadd_named_func(&timer_update, OMstr_to_name("KITtimer_update"));
  OMadd_named_func(&timer_remove, OMstr_to_name("KITtimer_remove"));
  OMadd_named_func(&loop_update, OMstr_to_name("KITloop_update"));
  OMadd_named_func(&loop_remove, OMstr_to_name("KITloop_remove"));
  OMadd_named_func(&copy_on_change, OMstr_to_name("KITcopy_on_change"));
  OMadd_named_func(&parse_v, OMstr_to_name("KITparse_v"));
  // parse_v, the last template in the text, stands for all four: if it is present, nothing is
  // loaded again.
  if (OMis_null_obj(OMfind_subobj(OMtempl_obj, OMstr_to_name("parse_v"), 0))) OMbrestore_mem(OMtempl_obj, kTemplates, 0);
}

}  // namespace uruzuzu
