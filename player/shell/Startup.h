// The kit start-up of the player on the kernel thread: kernel set-up, the version check, the
// widget templates, the registration of the player's methods and the restore of its network;
// and the hand-over of a file name into the network.
#pragma once

#include <string>

class KeptFile;

// Registers the player's method names and restores the application network under the kit's
// instance root. Returns false when the network text has errors (they are reported).
bool RegisterNetworkAndMethods();
// The whole kit start-up; `arguments` is the kit argument string. Returns the loop handle.
int StartKit(const std::string& arguments);
// Writes `file` (lower-cased in place) into the Application value for its kind and raises
// Application.activate.
void OpenCommandLineFile(std::string& file);
// The model on show (the flipbook's file), "" before any.
std::string ModelOnShow();
// A hand-over naming `file` ("" for none) on the kernel's thread: the file kept for later starts
// is updated and sent to the network (OpenCommandLineFile).
void HandOverFile(KeptFile& kept, const std::string& file);
