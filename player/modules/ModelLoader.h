// The model loader: the update method of Playback_TAVO.geom_player.LoadFile. It clears what the
// previous model left behind (running view script, soundtrack, extracted files, script lists),
// fills the standard script library once, hands the model file to the flipbook parameters and
// publishes what the file's trailer holds: name, author, notes, soundtrack and view scripts.
#pragma once

#include "kit/kernel/om.h"

// 0 when there is no file to load (name shorter than 3 characters, or no such file), else 1.
int LoadTAVO(OMobj_id id, int mask, int seq);
// Releases the trailer text held behind the pointer value footer_ptr and makes it null.
int DeleteTAVO(OMobj_id id, int mask, int seq);
// The message window's progress while the trailer is read (400 by 100 at x, y).
void ShowLoadProgress(int done, int total, int x, int y);
