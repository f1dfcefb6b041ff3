// The control panel's lists of view scripts: the model's scripts and the standard library, each
// three parallel string arrays (file, name, notes). `handle_kdv_play` turns the user's choice
// into the file the script player loads, and adds a script file to the model's list.
#pragma once

#include "foundation/String.h"
#include "kit/kernel/om.h"

// The NAME ("Added Script" when missing) and the NOTES block (empty when missing) of a script
// file, read whole without normalising.
void ReadKDVScriptInfo(const String& path, String& name, String& notes);

// Update method of Playback_TAVO.control_panelUI.Handle_KDV_Play: 1, or 0 when a play request
// finds the selection past the end of the shown list.
int handle_kdv_play(OMobj_id id, int mask, int seq);
