// What the program around a network may ask of the kit utility modules.
#pragma once

#include <functional>

#include "kit/kernel/om.h"

namespace uruzuzu {

// A timer module whose ticks only matter while `needed` answers true: while it answers false the
// event loop does not wake for the timer, whose ticks then run only in the passes that something
// else brings about. It holds over restarts of the timer (Active or TimeStep changed) until the
// module is removed; a null `needed` makes every tick wake the loop again.
void timer_wakes_only_when(OMobj_id timer, std::function<bool()> needed);

}  // namespace uruzuzu
