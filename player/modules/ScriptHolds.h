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
// The value held to lo .. hi; a held value is said in the script's own terms: "COMMAND: the
// `what` V is out of its range; held to H" (without `what` for a command of one value).
double HoldScriptValue(const char* command, const std::string& what, double v, double lo, double hi);
double HoldScriptValue(const char* command, double v, double lo, double hi);
// Azimuth, elevation, scale and roll held to the Az-El panel's ranges; `which` begins their
// names ("start ", "end ", or nothing).
void HoldScriptView(const char* command, const std::string& which, double v[4]);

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
// lands no further from the view's centre than half the model's size on show. `which` begins the
// names of its values in the lines ("start pose's ", or nothing).
void HoldScriptPose(const char* command, const std::string& which, const ObjectHandle& setKDV, ViewPose& pose);

// The points of a fly-through's path held to the model's room: a path far beyond it shows nothing
// of the model. What was held is said in one line for the path, by point number and axis.
class HeldPathPoints {
 public:
  explicit HeldPathPoints(const ObjectHandle& player);
  // Holds point `number` (counted from 1 among the path's lines).
  void hold(int number, double point[3]);
  void say() const;

 private:
  ModelRoom room_;
  int held_ = 0;
  std::string held_text_;
};

// The fly-through's eye distance held to the model's size on show (the model fitted to the view,
// times the fly-through's scale).
double HoldFlyThroughEye(const ObjectHandle& setKDV, double eye, double scale);
// Sets the eye distance of a fly-through, remembering once for the script the one before (the next
// script starts from it) and the one the fly-through leaves.
void SetFlyThroughEye(const ObjectHandle& setKDV, double eye);
// Puts back the eye distance that a fly-through of the last script moved, unless it was set since
// (the user's value stands): the camera of one script never carries into the next.
void RestoreScriptCamera(const ObjectHandle& setKDV);
