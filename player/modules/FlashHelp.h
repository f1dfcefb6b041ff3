// Two small modules: a flash message (a timed message box through the helper library) and the
// help button's topic in the help window.
#pragma once

#include "kit/kernel/om.h"

// When active, shows `message` for `seconds` at x, y, width, height; returns 1.
int OXUflash_message(OMobj_id id, int mask, int seq);
// Shows the topic `help_topic` of the help file `help_file`; returns 1.
int OpenWinHelp(OMobj_id id, int mask, int seq);
