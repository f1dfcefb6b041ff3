// The model's soundtrack: played, turned up or down and stopped through media-control command
// strings on the one device alias "sndtrkfile", so that at most one soundtrack is open at a time.
#pragma once

#include "kit/kernel/om.h"

// Plays the stretch from begin to end (seconds) of the file at volume (0..1); returns at once. With
// `asker` (the script command that asked for it) a stretch that cannot be played as asked (a
// start past the track's end, an end before the start or past the track's end) is said on the
// console, named by the command. False when no sound output could be opened: the soundtrack is
// off (said on the console once, until an output opens again).
bool PlaySoundtrack(const char* path, double begin, double end, double volume, const char* asker = nullptr);
// Sets the volume (0..1) of the open soundtrack.
void SetSoundtrackVolume(double volume);
// Stops and closes the soundtrack.
void StopSoundtrack();
// The media-control device type of a sound file, by its extension.
const char* SoundtrackDeviceType(const char* path);

// The update method of SystemInformation.VolumeInfo.HandleAudio: passes its volume on, and clears
// `no_output` (sound off for want of an output) once `enable` is on again.
int SetVolume(OMobj_id id, int mask, int seq);
