// The player's registered method functions and the table that binds them to their names.
#pragma once

#include "kit/kernel/om.h"

int OXUhandleKDsystem(OMobj_id id, int mask, int seq);
// Whether the file router `router` has something to pass on at its timer's next tick: a pending
// file, title or window-raise request. While it has none, the player need not wake for the tick.
bool FileRouterHasWork(OMobj_id router);
int Exiter(OMobj_id id, int mask, int seq);

struct PlayerMethod {
  const char* name;
  OMmethod_func func;
};

// The player's own names in registration order, each bound to its module's function.
const PlayerMethod* player_methods(int* count);
