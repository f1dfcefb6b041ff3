// Fuzz target over the player's texts: the first byte chooses the road, the rest is the text.
//   0  a model file's trailer: read as the model loader reads it (name, author, notes, soundtrack
//      keys, script blocks), each script block then played as a view script;
//   1  a view script, played through the script player of the restored network (no display:
//      the script clock, the flash messages and the sound are stand-ins);
//   2  a journal, read unit by unit;
//   3  the settings file, applied to the network.
#include "fuzz/player_text/player_roads.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/common/Bundle.h"
#include "fuzz/common/PlayerNetwork.h"
#include "kit/kernel/om.h"
#include "platform/MciSound.h"
#include "player/modules/JournalPlayback.h"
#include "player/modules/ModelTrailer.h"
#include "player/modules/ScriptCommands.h"
#include "player/modules/SettingsFile.h"
#include "player/shell/Oxu4AVBinding.h"

namespace playerfuzz {

const std::string kPlayback = "Application.Playback_TAVO.";

}  // namespace playerfuzz

namespace {

using playerfuzz::kPlayback;
const std::string kSet = kPlayback + "Animator.PlayKDV.Set_KDV.";

fuzzbundle::Scratch& scratch() {
  static fuzzbundle::Scratch s;
  return s;
}

std::uint32_t g_clock = 5000;
std::uint32_t now() { return g_clock += 250; }
void sleep_ms(unsigned) {}
int flash(int, int, int, int, int, const char*) { return 1; }
void listen(const char*) {}

using fuzzplayer::At;

// Plays the script from its start: a few runs of the script player, its pauses cut short.
void play_script(const std::string& text) {
  static int serial = 0;
  const std::string path = scratch() / ('s' + std::to_string(++serial % 2) + ".kdv");
  if (!fuzzbundle::WriteFile(path, text)) return;
  OMset_real_val(At(kSet + "delay"), 0.0);
  OMset_str_val(At(kPlayback + "Animator.filename"), path.c_str());
  for (int i = 0; i < 6; ++i) {
    OMset_real_val(At(kSet + "pause_until"), 0.0);
    uruzuzu::EventLoop::get().process();
  }
}

void read_trailer(const std::string& bytes) {
  const std::string path = scratch() / "model.kd";
  if (!fuzzbundle::WriteFile(path, bytes)) return;
  String trailer, value;
  std::int64_t soundStart = -1, soundEnd = -1;
  if (!ReadTAVOTrailer(path.c_str(), trailer, soundStart, soundEnd)) return;
  for (const char* key : {"AUTHOR", "KDNAME", "SOUNDT_TYPE"}) FindKeyValue(trailer, key, value);
  FindTaggedBlock(trailer, "KDNOTES", "KDNOTES_END", value, 0, false);
  TaggedBlocks blocks(trailer, "KDV_START", "KDV_END");
  String block;
  for (int n = 0; n < 8 && blocks.next(block, true); ++n) {
    FindKeyValue(block, "NAME", value);
    FindKeyValue(block, "DEFAULT", value);
    FindTaggedBlock(block, "NOTES", "NOTES_END", value, 0, false);
    play_script(block.c_str());
  }
}

int read_journal(const std::string& bytes) {
  FILE* f = bytes.empty() ? std::fopen("/dev/null", "r") : fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "r");
  if (f == nullptr) return 0;
  int line = 0, units = 0;
  String unit;
  while (units <= static_cast<int>(bytes.size()) && ReadJournalLine(f, line, unit) == 1) ++units;
  std::fclose(f);
  return units;
}

// The settings file is written where the player reads it: its path on disk, in the case the
// settings folder has there.
void apply_settings(const std::string& bytes) {
  SkFile file;
  GetConfigurationPath(file);
  if (!fuzzbundle::WriteFile(file.DiskPath(), bytes)) return;
  const OMobj_id id = At(kPlayback + "configureUI.config_options");
  Configure_XML_TAVO(id, OM_EVENT_VAL, OMget_obj_seq(id, OMnull_obj, 0));
}

}  // namespace

// The network is restored once, as the start-up does, with a manual clock; its settings folder
// and the scripts lie in the private folder. The player's messages go to standard output.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (fuzzbundle::QuietStdout() != 0 || !fuzzplayer::RestoreNetwork(scratch())) return 1;
  SetScriptClock(&now, &sleep_ms);
  pFlashMessage = &flash;
  platform::set_mci_listener(&listen);
  // At exit the removal methods free what the views and modules hold, as at the player's end.
  // The modules' own bookkeeping (made at first use) must outlive that: a script with a
  // fly-through is played first, so that it is made before the handler is registered and ends
  // after it has run.
  play_script("SCENE_COUNT 1\nSCENE_1\nNUMBER_OF_FRAMES 3\nFLYTHROUGH\n2 0 0 1 5\n0 0 0\n10 0 0\nFLYTHROUGH_END\n"
              "SCENE_1_END\n");
  std::atexit([] { OMreset(); });
  return 0;
}

namespace playerfuzz {

int RunInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0: read_trailer(text); break;
    case 1: play_script(text); break;
    case 2: return read_journal(text);
    default: apply_settings(text); break;
  }
  return 0;
}

double Real(const std::string& path) {
  double value = std::nan("");
  const OMobj_id id = At(path);
  if (OMis_null_obj(id) || OMget_real_val(id, &value) != 1) return std::nan("");
  return value;
}

std::string Text(const std::string& path) { return fuzzplayer::Text(path); }

void SetReal(const std::string& path, double value) { OMset_real_val(At(path), value); }

}  // namespace playerfuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  playerfuzz::RunInput(data, size);
  return 0;
}
