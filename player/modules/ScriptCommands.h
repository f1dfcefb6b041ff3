// The commands of a view script's blocks: the instant ones, applied when a scene starts (window,
// background, frame, delay, view, perspective, message, pause, soundtrack), and the timed ones,
// applied on every step of a scene (model frame, camera turns, fly-through). Everything is
// written through the references of the script player's group Set_KDV.
#pragma once

#include <cstdint>

#include "foundation/String.h"
#include "player/modules/FlyPath.h"
#include "player/modules/ObjectArray.h"
#include "player/modules/ObjectHandle.h"

// The clock and the sleep the scripts use: a monotonic millisecond count (unsigned, wrapping)
// and a wait that holds the network (the windows go on painting, the user keeps the controls).
// Tests put their own in place; null puts the real ones back.
void SetScriptClock(std::uint32_t (*now)(), void (*sleep)(unsigned ms));
std::uint32_t ScriptClockNow();
// Waits `ms`; false when the user's input (a key, a click, a close) ended the wait early. A sleep
// that tests put in place always waits to the end.
bool ScriptSleep(unsigned ms);
// The clock value `seconds` after `now` (seconds x 1000 truncated; wraps like the clock).
std::uint32_t ScriptClockAfter(std::uint32_t now, double seconds);
// A clock value as a network stores it, and back.
std::uint32_t ScriptClockValue(double stored);

// The longest wait of one step, in milliseconds: a script's step delay blocks the player's thread.
constexpr unsigned kMaxStepDelayMs = 10000;
// The step delays the control panel's slider offers, in seconds: SET_DELAY is held to them.
constexpr double kDelayMin = 0.0, kDelayMax = 3.0;
// The longest PAUSE and message a script may ask for, in seconds: an hour.
constexpr double kMaxScriptSeconds = 3600.0;
// The furthest position in a soundtrack a script may name, in seconds: what the sound device
// counts in 32-bit milliseconds.
constexpr double kMaxSoundSeconds = 4294967.0;

// After a script: when the view shows nothing of the model, says so once, on the console and in a
// message on the main window: "The model is out of view: Top View brings it back."
void TellIfModelOutOfView(const ObjectHandle& setKDV);

// Applies the instant commands of block `scene` (0: INIT). When applyAll is clear only SET_FRAME,
// SET_DELAY, SET_VIEW, SET_VIEW_Q and PAUSE act (a scene re-entered backwards).
void ApplyKDVInstantCommands(ObjectHandle& setKDV, const String& text, int scene, bool applyAll);

// One step of scene `scene`: waits the step delay, applies the timed commands for the step's
// place in the scene and moves `step` on by one (down when backwards), or moves to the next
// scene when the scene is over or missing. `sceneLengths` receives each scene's last step index;
// `paths` keeps each scene's fly-through path once built. runOption: 0 Once, 1 Cycle, 2 Bounce.
// False when the user's input ended the wait: then nothing was done, and the step is to be
// taken again (the user's input runs first).
bool StepKDVTimedCommands(const ObjectHandle& setKDV, const String& text, int& scene, int& step, bool backwards,
                          ObjectArray<int>& sceneLengths, int runOption, FlyPathList& paths);
