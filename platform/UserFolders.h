// The user's folders: where per-user settings live (the XDG configuration folder).
#pragma once

#include <string>

namespace platform {

// The folder for the user's application settings: $XDG_CONFIG_HOME when it is an absolute path,
// else the ".config" folder of the user's home ($HOME, or the password entry's home). Empty when
// neither can be found. No separator at the end; the folder need not exist.
std::string application_data_folder();
// The user's pictures folder: XDG_PICTURES_DIR of the user-dirs file in the settings folder when
// that folder exists, else the home folder (empty when there is none).
std::string pictures_folder();

}  // namespace platform
