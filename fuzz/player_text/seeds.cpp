// Seeds of the player's text target: a model file of the flipbook fixture writer with a trailer
// holding two scripts and a soundtrack, view scripts using every command (fly-throughs along
// straight, smooth and closed paths), journals and settings files. The check runs a sound seed
// through each road and looks for what it must change.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/player_text/player_roads.h"
#include "tools/gfa/gfa_flipbook.h"

namespace {

// A script that colours the background and flies along a smooth path at height y = 7.
const std::string kColourAndFly =
    "INIT\nSET_BGCOL 0.25 0.5 1\nINIT_END\nSCENE_COUNT 1\nSCENE_1\nNUMBER_OF_FRAMES 6\nFLYTHROUGH\n"
    "3 1 0 1 5\n0 7 0\n10 7 3\n20 7 0\nFLYTHROUGH_END\nSCENE_1_END\n";

const std::string kSettings =
    "<?xml version=\"1.0\"?>\n<Configuration>\n\t<Settings>\n"
    "\t\t<View Renderer=\"OpenGL\" />\n"
    "\t\t<Background Red=\"0\" Blue=\"0\" Green=\"0\" />\n"
    "\t\t<Window ShowInfo=\"false\" Topmost=\"false\" FullScreen=\"false\" SetPosition=\"true\" X=\"10\" Y=\"20\" "
    "Width=\"640\" Height=\"480\" />\n"
    "\t\t<Playback Delay=\"0.5\" Run=\"Bounce\" />\n"
    "\t\t<Audio Enable=\"true\" Volume=\"0.88\" />\n\t</Settings>\n</Configuration>\n";

const std::string kJournal = "$push\na = 1;\n$pop\n\n// note\n/* two\nlines */\n$push\r\nb = 2;\r$pop\r\nc = 3;\n";

}  // namespace

std::vector<std::string> FuzzSeeds() {
  const std::string stars(32, '*');
  const std::string scripts[] = {
      "INIT\nPOSITION 100 50\nSIZE 300 200\nSET_BGCOL 0.25 0.5 1\nFULLSCREEN 1\nAUTOHIDE 1\nSET_FRAME 4\n"
      "SET_DELAY 0.5\nPERSPECTIVE\nSHOW_MESSAGE 'Two words' 2.5\nSET_VIEW_Q 1 2 3 0 0 0 0 0 0 1 2\n"
      "SET_VIEW 90 30 2 0\nINIT_END\n",
      "SCENE_COUNT 3\nSCENE_1\nNUMBER_OF_FRAMES 3\nROTATE 0 0 1 0 90 0 1 0 1\nCHANGE_FRAME 1 5\nPAUSE 2\n"
      "PLAY_AUDIO 0 1 0.5\nSCENE_1_END\n"
      "SCENE_2\nNUMBER_OF_FRAMES 2\nROTATE_Q 0 0 0 0 0 0 0 0 0 1 1 4 0 0 0 0 0 0 0.7071068 0 0.7071068 2 0\n"
      "STEP_THROUGH_EVERY_FRAME 1\nSCENE_2_END\n"
      "SCENE_3\nNUMBER_OF_FRAMES 10\nFLYTHROUGH\n4 0 0 1 5\n0 0 0\n10 0 0\n20 0 0\n30 0 0\nFLYTHROUGH_END\n"
      "STEP_EVERY 2\nSCENE_3_END\n",
      // Smooth paths: an open one, and one that closes on its first point.
      "SCENE_COUNT 2\nSCENE_1\nNUMBER_OF_FRAMES 12\nFLYTHROUGH\n4 1 15 2 5\n0 0 0\n10 5 1\n20 0 2\n30 5 0\n"
      "FLYTHROUGH_END\nSCENE_1_END\nSCENE_2\nNUMBER_OF_FRAMES 8\nFLYTHROUGH\n5 1 0 1 5\n0 0 0\n10 0 0\n10 10 0\n"
      "0 10 0\n0 0 0\nFLYTHROUGH_END\nSCENE_2_END\n",
      kColourAndFly,
  };
  std::vector<std::string> seeds;
  const std::string trailer = "KDNAME Demo site\r\nAUTHOR Jo Bloggs\r\nKDNOTES\r\nLine one\r\nKDNOTES_END\r\n"
                              "KDV_START\r\nNAME Intro\r\nNOTES\r\nA tour\r\nNOTES_END\r\n" + scripts[0] +
                              "KDV_END\r\nKDV_START\r\nNAME Close-up\r\nDEFAULT\r\n" + scripts[1] +
                              "KDV_END\r\nSOUNDT_TYPE wav\r\nSOUNDTRACKRIFF....WAVEfmt SOUNDTRACK_END\r\n";
  seeds.push_back('\0' + gfafix::sample_model(1) + stars + trailer + stars + "\r\n");
  seeds.push_back(std::string("\0", 1) + "no flipbook" + stars + trailer + stars + "\r\n");
  for (const std::string& s : scripts) seeds.push_back('\1' + s);
  seeds.push_back('\2' + kJournal);
  seeds.push_back('\3' + kSettings);
  return seeds;
}

// Each road run over a sound seed: the network values it must change.
bool FuzzRoadsAlive() {
  using playerfuzz::kPlayback;
  const std::string bgRed = kPlayback + "Animator.PlayKDV.Set_KDV.bg_red";
  const std::string height = kPlayback + "Uscene_editor.Track_Editor.GDxform_edit.y_cent";
  auto run = [](const std::string& input) {
    return playerfuzz::RunInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
  };
  bool alive = true;
  auto expect = [&alive](bool ok, const char* road, const std::string& seen) {
    if (!ok) std::fprintf(stderr, "dead road: %s (%s)\n", road, seen.c_str());
    alive = alive && ok;
  };
  const std::vector<std::string> seeds = FuzzSeeds();
  playerfuzz::SetReal(bgRed, 0.0);
  run(seeds.at(0));
  expect(playerfuzz::Real(bgRed) == 0.25, "a model file's trailer, its scripts played",
         "bg_red " + std::to_string(playerfuzz::Real(bgRed)));
  playerfuzz::SetReal(bgRed, 0.0);
  playerfuzz::SetReal(height, 0.0);
  run('\1' + kColourAndFly);
  expect(playerfuzz::Real(bgRed) == 0.25 && std::abs(playerfuzz::Real(height) - 7.0) < 1e-6,
         "a view script with a fly-through",
         "bg_red " + std::to_string(playerfuzz::Real(bgRed)) + ", centre y " + std::to_string(playerfuzz::Real(height)));
  const int units = run('\2' + kJournal);
  // The two "$push" blocks, the comment and the last line.
  expect(units == 4, "a journal", std::to_string(units) + " units");
  run('\3' + kSettings);
  const std::string said = playerfuzz::Text(kPlayback + "configureUI.config_options.output_string");
  expect(said.find("control_panelUI.delay.value = 0.500000;") != std::string::npos &&
             said.find("RunOption_KDV.selectedItem = 2;") != std::string::npos,
         "the settings file", said);
  return alive;
}
