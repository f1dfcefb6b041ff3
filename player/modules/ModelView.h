// Where the model on show lies: its extent in the coordinates of the scene's top object (those of
// the track editor's centre and of a fly-through's path), and whether the view shows any of it.
#pragma once

#include "player/modules/ObjectHandle.h"

struct ModelExtent {
  bool known = false;  // false when the view draws nothing
  double min[3] = {0, 0, 0}, max[3] = {0, 0, 0};
  double side = 0;  // the longest side of the box
};

// The extent of the model in the view of the player's main group `player`.
ModelExtent ModelExtentOf(const ObjectHandle& player);

// True when the view of `player` shows some part of the model as it is placed and seen now (its
// box reaches into the view's volume), or draws nothing at all.
bool ModelInView(const ObjectHandle& player);
