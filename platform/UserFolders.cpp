/*
 * Resolves per-user folders from environment variables, with the password database and fixed
 * defaults behind them. Relative values are passed over, so a result is either absolute or empty.
 * The pictures lookup builds on the settings lookup, because the file it parses lies in that
 * folder.
 */
#include "platform/UserFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <vector>

namespace platform {

namespace {

std::string home_folder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return home;
  // sysconf gives -1 when it has no figure; then, or from 1 MiB upwards, a buffer of 16384 bytes
  // is used.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 && size < (1 << 20) ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/')
    return found->pw_dir;
  return std::string();
}

// Leaves a lone "/" in place, so the root folder does not turn into an empty string.
std::string without_trailing_separators(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool is_folder(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string application_data_folder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') return without_trailing_separators(config);
  std::string home = home_folder();
  if (home.empty()) return home;
  return without_trailing_separators(home) + "/.config";
}

std::string pictures_folder() {
  const std::string home = without_trailing_separators(home_folder());
  // XDG_PICTURES_DIR="$HOME/Pictures" in the user-dirs file, an absolute path or one under $HOME.
  std::ifstream in(application_data_folder() + "/user-dirs.dirs");
  std::string line, found;
  while (std::getline(in, line)) {
    const std::string key = "XDG_PICTURES_DIR=";
    const std::size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line.compare(at, key.size(), key) != 0) continue;
    std::string value = line.substr(at + key.size());
    while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.pop_back();
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    // With home "/home/u", "$HOME/Pictures" becomes "/home/u/Pictures". Without a home the value
    // still starts with "$", so the line is skipped.
    if (value.rfind("$HOME", 0) == 0 && !home.empty())
      value = home + value.substr(5);
    else if (value.empty() || value[0] != '/')
      continue;
    // The loop goes on, so a later usable entry replaces an earlier one.
    found = without_trailing_separators(value);
  }
  if (is_folder(found) && found != home) return found;
  return home;
}

}  // namespace platform
