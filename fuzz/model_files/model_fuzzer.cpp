// Fuzz target over model files as the player opens them: the first byte chooses the road, the
// rest is the file.
//   0  the model loader of the restored network: the check before loading, the model read, the
//      trailer's view scripts and soundtrack extracted (names, byte ranges, writes) into the
//      private folder, and then the soundtrack played: the command strings of the sound device
//      carry the path made from the trailer;
//   1  the check before loading alone, on a plain file, a gzip file or a cut one.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/common/Bundle.h"
#include "fuzz/common/PlayerNetwork.h"
#include "fuzz/model_files/ModelFilesTarget.h"
#include "platform/MciSound.h"
#include "player/modules/ModelCheck.h"
#include "player/modules/Soundtrack.h"
#include "tools/gfa/gfa_fixture.h"
#include "tools/gfa/gfa_flipbook.h"

namespace {

const std::string kLoad = "Application.Playback_TAVO.geom_player.LoadFile";

void listen(const char* command) {
  const std::string text = command;
  if (text.compare(0, 5, "open ") == 0) modelfiles_target::Outcome() = text;
}

void load(const std::string& bytes) {
  const fuzzbundle::Scratch& scratch = fuzzbundle::TargetFolder();
  // A new name each time: the name of the model on show again would not be a change of the
  // value (the loader puts that name back after a file it refuses).
  static unsigned serial = 0;
  std::remove((scratch / ('m' + std::to_string(serial) + ".kd")).c_str());
  const std::string path = scratch / ('m' + std::to_string(++serial) + ".kd");
  if (!fuzzbundle::WriteFile(path, bytes)) return;
  OMset_str_val(fuzzplayer::At(kLoad + ".filename"), path.c_str());
  uruzuzu::EventLoop::get().process();
  const std::string track = fuzzplayer::Text(kLoad + ".soundtrack");
  if (!track.empty()) {
    PlaySoundtrack(track.c_str(), 0.0, 0.05, 0.5);
    SetSoundtrackVolume(0.25);
    StopSoundtrack();
  }
}

void check(const std::string& bytes) {
  const std::string path = fuzzbundle::TargetFolder() / "check.kd";
  if (!fuzzbundle::WriteFile(path, bytes)) return;
  std::string reason;
  modelfiles_target::Outcome() = CheckModelFile(path.c_str(), reason) ? "whole" : reason;
}

}  // namespace

const fuzzbundle::Scratch& fuzzbundle::TargetFolder() {
  static const Scratch scratch;
  return scratch;
}

std::string& modelfiles_target::Outcome() {
  static std::string text;
  return text;
}

// The sound device plays nothing: SDL's dummy audio driver. At exit the removal methods free
// what the views and modules hold, as at the player's end; the modules' own bookkeeping (made at
// first use) must outlive that: a model whose default script has a fly-through is loaded first,
// so that it is made before the handler is registered and ends after it has run.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  if (fuzzbundle::QuietStdout() != 0 || !fuzzplayer::RestoreNetwork(fuzzbundle::TargetFolder())) return 1;
  platform::set_mci_listener(&listen);
  const std::string stars(32, '*');
  load(gfafix::sample_model(1) + stars +
       "KDV_START\nNAME first\nDEFAULT\nSCENE_COUNT 1\nSCENE_1\nNUMBER_OF_FRAMES 3\nFLYTHROUGH\n2 0 0 1 5\n0 0 0\n"
       "10 0 0\nFLYTHROUGH_END\nSCENE_1_END\nKDV_END\n" + stars + "\r\n");
  std::atexit([] { OMreset(); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  modelfiles_target::Outcome().clear();
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0)
    load(bytes);
  else
    check(bytes);
  return 0;
}
