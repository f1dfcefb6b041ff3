// The player's registered method functions and the table that binds them to their names.
#pragma once

#include "kit/kernel/om.h"

int OXUhandleKDsystem(OMobj_id id, int mask, int seq);
int Exiter(OMobj_id id, int mask, int seq);

struct PlayerMethod {
  const char* name;
  OMmethod_func func;
};

// The player's own names in registration order; functions of modules that are not built yet
// say so once on standard output and return 1.
const PlayerMethod* player_methods(int* count);
