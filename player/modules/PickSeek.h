// Pick and seek: the point last picked in the 3-D view, in the coordinates of the scene's top
// object, with the data value of the picked field there.
#pragma once

#include "player/modules/ObjectHandle.h"

// `player` is the player's main group. When something is picked, `point` becomes the picked point
// in the top object's coordinates and the panel text `Az_El.text_new_point.text` shows it with the
// picked field's value (or "<NONE>"); with nothing picked, `point` is left as it is.
void PickSeekPoint(const ObjectHandle& player, double point[3]);
