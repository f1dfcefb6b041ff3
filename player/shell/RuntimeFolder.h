// The run-time folder of a player started without one: Qt wants the user's run-time folder
// (XDG_RUNTIME_DIR) and, when it is not set (root without a login session, say), says so and
// makes a shared one in /tmp. The player then makes a private folder of its own (mode 0700, in
// $TMPDIR or /tmp), names it in XDG_RUNTIME_DIR for itself and removes it, with what it holds,
// when it ends: when this object goes, or at the process's exit without that.
#pragma once

#include <string>

class PrivateRuntimeFolder {
 public:
  // Makes the folder when XDG_RUNTIME_DIR is unset or empty; else does nothing.
  PrivateRuntimeFolder();
  ~PrivateRuntimeFolder();
  PrivateRuntimeFolder(const PrivateRuntimeFolder&) = delete;
  PrivateRuntimeFolder& operator=(const PrivateRuntimeFolder&) = delete;
  // The folder made ("" when none was needed or none could be made).
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int at_exit_ = 0;
};
