// The pieces of the application network text, in the order they are joined.
#pragma once

extern const char* const kNetworkLibraries;       // the player's template libraries
extern const char* const kNetworkApplicationHead; // Application's own objects up to Playback_TAVO
extern const char* const kNetworkPlayback;        // Playback_TAVO: values, modules, main window, bottom bar
extern const char* const kNetworkControlPanel;    // the left control panel
extern const char* const kNetworkAzEl;            // the camera control panel and its values
extern const char* const kNetworkDialogs;         // settings, about and advanced settings windows; end of Playback_TAVO
extern const char* const kNetworkApplicationTail; // objects of Application after Playback_TAVO
