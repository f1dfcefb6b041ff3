// The view script player: the update method of Playback_TAVO.Animator.PlayKDV. A new file name
// loads a script and applies its INIT block; each later run (one per count of the pacing loop)
// waits out a PAUSE or plays one step of the current scene, in the run option Once, Cycle or
// Bounce. It also stops, pauses and resumes the script and starts a scheduled soundtrack. The user
// keeps the controls while a run waits: input ends the wait, a step so cut is taken up again at
// the next run, and a stop, new script or pause given meanwhile is taken in the same run.
#pragma once

#include "kit/kernel/om.h"

// The most scenes a script may have: SCENE_COUNT is held to 0 .. kMaxScenes.
constexpr int kMaxScenes = 1 << 16;

// Always 1.
int OXUloadKDV(OMobj_id id, int mask, int seq);
