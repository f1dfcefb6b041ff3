// The values of a view script held to what the view can show: numbers to the ranges of the
// controls that show them, poses and fly-throughs to the room of the model on show, and the eye
// distance a fly-through moves, kept so that it does not carry into the next script. Whatever is
// held is said on the console, once for each load of a script.
#pragma once

#include <string>

#include "player/modules/ObjectHandle.h"
#include "player/modules/ViewPose.h"

// The lines said since a script was loaded are forgotten: its lines are said anew.
void ClearScriptLines();
// A line on the console, once for each load of a script.
void SayScriptLine(const std::string& line);
// A line of `format` (a "%s" for the command, then "%g" for the value and one for what it became).
void NoteScriptLine(const char* format, const char* command, double value, double to = 0.0);
// The value held to lo .. hi; a held value is said.
double HoldScriptValue(const char* command, double v, double lo, double hi);
// Azimuth, elevation, scale and roll held to the Az-El panel's ranges.
void HoldScriptView(const char* command, double v[4]);

// The room a script may place things in, taken from the model on show: its box widened by its
// longest side on every side, and the size the track editor fits it to (`norm_size`, in the
// view's units, before the panel's scale). Without a model, the transform editor's whole range.
struct ModelRoom {
  bool known = false;
  double lo[3], hi[3], middle[3];
  double side = 6.0;  // the model's longest side, in its own units
  double fitted = 6.0;  // what the track editor scales that side to
};

// The size the track editor fits the model's longest side to, in the view's units.
double FittedModelSize(const ObjectHandle& player);
ModelRoom ModelRoomOf(const ObjectHandle& player);

// A pose held as the panel's placement is: the scale to the panel's range of the model fitted to
// the view, the rotation centre to the model's room, and the translation so that the model's middle
// lands no further from the view's centre than half the model's size on show.
void HoldScriptPose(const char* command, const ObjectHandle& setKDV, ViewPose& pose);

// The fly-through's eye distance held to the model's size on show (the model fitted to the view,
// times the fly-through's scale).
double HoldFlyThroughEye(const ObjectHandle& setKDV, double eye, double scale);
// Remembers, once for the script, the eye distance before a fly-through first moves it.
void KeepScriptEye(const ObjectHandle& setKDV, const ObjectHandle& camera);
// Puts back the eye distance that a fly-through of the last script moved: the camera of one script
// never carries into the next.
void RestoreScriptCamera(const ObjectHandle& setKDV);
