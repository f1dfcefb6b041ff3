// Seeds of the model-file target: model files of the flipbook fixture writer (plain and gzip)
// with and without a trailer of view scripts and a WAV soundtrack, and damaged ones; and its two
// roads with their effects (the scripts and soundtrack extracted and the soundtrack opened; a
// whole file passing the check).
#include <string>
#include <vector>

#include "fuzz/common/Bundle.h"
#include "fuzz/common/PlayerNetwork.h"
#include "fuzz/model_files/ModelFilesTarget.h"
#include "kit/kernel/om.h"
#include "tools/gfa/gfa_fixture.h"
#include "tools/gfa/gfa_flipbook.h"

namespace {

const std::string kLoad = "Application.Playback_TAVO.geom_player.LoadFile";
const std::string kStars(32, '*');

std::string LittleEndian(unsigned v, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
  return s;
}

// A mono 8-bit WAV file of 20 ms of silence at 8000 Hz.
std::string Wav() {
  const unsigned n = 160;
  return "RIFF" + LittleEndian(36 + n, 4) + "WAVE" + "fmt " + LittleEndian(16, 4) + LittleEndian(1, 2) +
         LittleEndian(1, 2) + LittleEndian(8000, 4) + LittleEndian(8000, 4) + LittleEndian(1, 2) +
         LittleEndian(8, 2) + "data" + LittleEndian(n, 4) + std::string(n, '\x80');
}

// Key values run to the line feed: a carriage return before it would stay part of a name.
const std::string kTrailer =
    "KDNAME Demo site\nAUTHOR Jo Bloggs\nKDNOTES\nLine one\nKDNOTES_END\n"
    "KDV_START\nNAME Intro\nNOTES\nA tour\nNOTES_END\nINIT\nSET_FRAME 1\nINIT_END\nKDV_END\n"
    "KDV_START\nNAME Close-up\nDEFAULT\nSCENE_COUNT 1\nSCENE_1\nNUMBER_OF_FRAMES 2\nSCENE_1_END\nKDV_END\n"
    "SOUNDT_TYPE wav\n";

std::string Body() { return gfafix::gzip(gfafix::sample_model(1)); }

std::string FullModel() { return Body() + kStars + kTrailer + "SOUNDTRACK" + Wav() + "SOUNDTRACK_END\r\n" + kStars + "\r\n"; }

std::string Lines(const std::string& path) {
  std::string text;
  int n = 0;
  if (OMget_array_size(fuzzplayer::At(path), &n) != 1) return "<none>";
  for (int i = 0; i < n; ++i) {
    char* value = OMret_str_array_val(fuzzplayer::At(path), i, nullptr, 0);
    text += std::string(value ? value : "<null>") + ";";
    std::free(value);
  }
  return text;
}

}  // namespace

std::vector<std::string> FuzzSeeds() {
  const std::string plain = gfafix::sample_model(1);
  const std::string body = Body();
  return {'\0' + FullModel(),
          '\0' + body,
          '\0' + plain + kStars + "KDNAME plain\r\nKDV_START\r\nKDV_END\r\n" + kStars + "\r\n",
          std::string("\0no flipbook", 12) + kStars + kTrailer + kStars + "\r\n",
          '\0' + plain + kStars + "KDV_START\r\nNAME a\r\nKDV_END\r\nSOUNDT_TYPE mid\r\nSOUNDTRACKMThd SOUNDTRACK_END" + kStars,
          '\1' + plain,
          '\1' + body,
          '\1' + body.substr(0, body.size() / 2),
          '\1' + std::string("\x1f\x8b", 2)};
}

std::vector<fuzzbundle::Road> Roads() {
  return {
      {"model file loaded", '\0' + FullModel(),
       [] {
         const std::string names = Lines(kLoad + ".names_KDV");
         if (names != "Intro;Close-up;")
           return "scripts extracted from " + fuzzplayer::Text(kLoad + ".filename") + " (" +
                  fuzzplayer::Text(kLoad + ".name") + "): " + names;
         const std::string track = fuzzplayer::Text(kLoad + ".soundtrack");
         if (track.empty() || fuzzbundle::ReadFile(track) != Wav()) return "no soundtrack extracted at [" + track + "]";
         const std::string opened = modelfiles_target::Outcome();
         if (opened.compare(0, 5 + track.size(), "open " + track) != 0) return "the soundtrack was not opened: " + opened;
         return std::string();
       }},
      {"model file checked", '\1' + Body(),
       [] {
         return modelfiles_target::Outcome() == "whole" ? std::string()
                                                        : "a whole file was refused: " + modelfiles_target::Outcome();
       }},
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

bool FuzzRoadsAlive() { return fuzzbundle::RoadsAlive(Roads(), &LLVMFuzzerTestOneInput); }
