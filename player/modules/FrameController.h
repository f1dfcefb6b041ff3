// The frame controller of the flipbook parameters (stepping, running once, in a cycle or back and
// forth on the flipbook timer) and two small general modules beside it: a delay that holds the
// network for a while and a copy of one value to five outputs.
#pragma once

#include "kit/kernel/om.h"

// Update method of georepParam: moves cur_frame on a request or a timer tick; returns 1.
int OXUcontrolTAVO(OMobj_id id, int mask, int seq);
// Holds the network for min(delay, 10) seconds when active; returns 1.
int OXUdelay(OMobj_id id, int mask, int seq);
// Copies `input` (int, double or text) to out1 ... out5 with its data type; 1 after a copy.
int OXUcopyMultiple(OMobj_id id, int mask, int seq);

// How OXUdelay waits the given milliseconds (hold_main_thread; tests put a recorder here).
extern void (*oxu_delay_wait)(int ms);
