// The player's application network for fuzz targets: restored once, as the start-up does, with a
// manual clock and a quiet error handler, its settings folder and temporary files in a private
// folder, and values read and written by path.
#pragma once

#include <cstdlib>
#include <string>

#include "fuzz/common/Bundle.h"
#include "kit/kernel/err.h"
#include "kit/kernel/event_loop.h"
#include "kit/kernel/om.h"
#include "player/shell/Startup.h"

namespace fuzzplayer {

inline void quiet(const char*, int, const char*) {}

// Restores the network with $XDG_CONFIG_HOME and $TMPDIR in `folder`; false when it cannot be.
// The kernel is reset at exit, so that the removal methods free what the views and modules hold.
inline bool RestoreNetwork(const fuzzbundle::Scratch& folder) {
  if (folder.dir.empty()) return false;
  setenv("XDG_CONFIG_HOME", (folder / "").c_str(), 1);
  setenv("TMPDIR", folder.dir.c_str(), 1);
  ERRset_handler(&quiet);
  OMreset();
  uruzuzu::EventLoop::get().reset();
  uruzuzu::EventLoop::get().use_manual_clock();
  OMbase_init();
  return RegisterNetworkAndMethods();
}

inline OMobj_id At(const std::string& path) { return OMfind_str_subobj(OMinst_obj, path.c_str(), 0); }

// The text of a string value ("" when it has none).
inline std::string Text(const std::string& path) {
  char* text = OMret_str_val(At(path), nullptr);
  if (text == nullptr) return "";
  std::string out = text;
  std::free(text);
  return out;
}

}  // namespace fuzzplayer
