#include "player/shell/RuntimeFolder.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "player/shell/ExitCleanup.h"

namespace {

void remove_folder(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);  // links inside are removed, never followed
}

}  // namespace

PrivateRuntimeFolder::PrivateRuntimeFolder() {
  const char* given = std::getenv("XDG_RUNTIME_DIR");
  if (given != nullptr && *given != '\0') return;
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp != nullptr && *tmp == '/' ? tmp : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  const std::string pattern = base + "/oxu-runtime-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkdtemp makes the folder with mode 0700, as the run-time folder must be.
  if (::mkdtemp(name.data()) == nullptr) return;
  path_ = name.data();
  ::setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
  // Also when the process ends without this object's destructor (the display went away, say).
  at_exit_ = exit_cleanup::add([path = path_] { remove_folder(path); });
}

PrivateRuntimeFolder::~PrivateRuntimeFolder() {
  if (path_.empty()) return;
  exit_cleanup::remove(at_exit_);
  remove_folder(path_);
  ::unsetenv("XDG_RUNTIME_DIR");
}
