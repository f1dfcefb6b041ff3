// Seeds of the player's text target: a model file of the flipbook fixture writer with a trailer
// holding two scripts and a soundtrack, view scripts using every command, journals and settings
// files.
#include <string>
#include <vector>

#include "tools/gfa/gfa_flipbook.h"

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
  };
  std::vector<std::string> seeds;
  const std::string trailer = "KDNAME Demo site\r\nAUTHOR Jo Bloggs\r\nKDNOTES\r\nLine one\r\nKDNOTES_END\r\n"
                              "KDV_START\r\nNAME Intro\r\nNOTES\r\nA tour\r\nNOTES_END\r\n" + scripts[0] +
                              "KDV_END\r\nKDV_START\r\nNAME Close-up\r\nDEFAULT\r\n" + scripts[1] +
                              "KDV_END\r\nSOUNDT_TYPE wav\r\nSOUNDTRACKRIFF....WAVEfmt SOUNDTRACK_END\r\n";
  seeds.push_back('\0' + gfafix::sample_model(1) + stars + trailer + stars + "\r\n");
  seeds.push_back(std::string("\0", 1) + "no flipbook" + stars + trailer + stars + "\r\n");
  for (const std::string& s : scripts) seeds.push_back('\1' + s);
  seeds.push_back("\2$push\na = 1;\n$pop\n\n// note\n/* two\nlines */\n$push\r\nb = 2;\r$pop\r\nc = 3;\n");
  seeds.push_back(
      "\3<?xml version=\"1.0\"?>\n<Configuration>\n\t<Settings>\n"
      "\t\t<View Renderer=\"OpenGL\" />\n"
      "\t\t<Background Red=\"0\" Blue=\"0\" Green=\"0\" />\n"
      "\t\t<Window ShowInfo=\"false\" Topmost=\"false\" FullScreen=\"false\" SetPosition=\"true\" X=\"10\" Y=\"20\" "
      "Width=\"640\" Height=\"480\" />\n"
      "\t\t<Playback Delay=\"0.5\" Run=\"Bounce\" />\n"
      "\t\t<Audio Enable=\"true\" Volume=\"0.88\" />\n\t</Settings>\n</Configuration>\n");
  return seeds;
}
