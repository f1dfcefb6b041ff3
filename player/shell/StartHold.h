// A start-up that a test holds at a known point: when OXU_START_HOLD names a fifo, HoldStart
// waits until something is written to it or its writer closes it. In any other run (the variable
// unset or empty, or naming anything but a fifo) it returns at once.
#pragma once

void HoldStart();
