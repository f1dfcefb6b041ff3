// The settings file: the user's defaults (renderer, background colour, info panel, window
// placement, playback delay and mode, audio) kept in configuration.xml in the user's settings
// folder, written from the settings dialog and applied to the network as command text; and the
// folder of the last picture saved, which the player keeps there by itself.
#pragma once

#include <initializer_list>
#include <string>

#include "foundation/SkFile.h"
#include "kit/kernel/om.h"
#include "player/modules/ObjectHandle.h"

// The update method of configureUI.config_options: `accept` writes the dialog's values to the
// file, `reset` (or a missing file) writes the defaults and applies them, any other run applies
// the file. A reset asks first whether the file that is there may be replaced; it is kept after
// No. The dialog coming up reads its own choices (Show Info by default, the window placement)
// from the file again and applies nothing. Returns 1.
int Configure_XML_TAVO(OMobj_id id, int mask, int seq);

// The settings file: <settings folder>/Selkora/TAVO Player/configuration.xml, creating the two
// folders when they are missing.
void GetConfigurationPath(SkFile& file);

// Reads the file (a file that cannot be read or parsed counts as empty) and applies it: the
// command text in `output_string` and `output_update`, the window values written directly.
void ConfigurationToCommands(const SkFile& file, const ObjectHandle& module);

// The folder of the last picture saved, as the file keeps it across runs; "" when it keeps none,
// or the folder is gone.
std::string LastPictureFolder();
// Keeps `folder` (absolute) as the folder of the last picture saved; the settings the dialog
// writes stay as they are (the defaults, when there is no file yet).
void KeepPictureFolder(const std::string& folder);

// What a view script sets for its play that the settings dialog also shows as the user's
// defaults: the step delay, the view's background colour, the main window's place and size.
enum class ScriptSetting { kDelay, kBackground, kWindowPlace };
// Notes that a script has just set `which` to `values` (as the network holds them now). Until the
// user changes them, "Write Settings to Config" writes what the settings file holds for them (the
// defaults when it holds nothing), not the script's values.
void NoteScriptSetting(ScriptSetting which, std::initializer_list<double> values);
