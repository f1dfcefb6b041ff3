// Every test of the player suite runs with a settings folder of its own: the settings module runs
// whenever the network is restored, and must neither read nor change the user's real settings.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct PrivateSettingsFolder {
  std::string path;
  PrivateSettingsFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/player-settings-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) {
      path = pattern;
      ::setenv("XDG_CONFIG_HOME", path.c_str(), 1);
    }
  }
  ~PrivateSettingsFolder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};

const PrivateSettingsFolder kFolder;

}  // namespace
