// The player on a virtual X display shows no window but its own: no stray untitled window
// beside the main window, also once a model is drawn; and the main window first shown is the one
// the model is drawn in (not made again when the view's renderer comes).
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "model_files.h"
#include "tools/gfa/gfa_flipbook.h"
#include "xvfb_display.h"

namespace {

class OwnWindows : public xvfb::Display {};

TEST_F(OwnWindows, OnlyThePlayersOwnWindowIsMapped) {
  modelfiles::TempDir dir;
  const std::string model = dir.file("site.kd", modelfiles::model("KDNAME Site\n"));
  Child player = start({"-newwindow", model}, "player");
  std::string window = find_window();
  ASSERT_FALSE(window.empty()) << slurp(player.err);
  // Time for the view's renderer and any late window to appear.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  std::istringstream tops(probe("tops"));
  std::vector<std::string> others;
  for (std::string line; std::getline(tops, line);) {
    const std::string title = line.substr(line.find(' ', line.find(' ') + 1) + 1);
    if (title.rfind(xvfb::kTitle, 0) != 0 && title.rfind("Qt Selection Owner", 0) != 0) others.push_back(line);
  }
  EXPECT_TRUE(others.empty()) << others.front();
  EXPECT_EQ(close_and_wait(player, window), 1) << slurp(player.err);
}

TEST_F(OwnWindows, TheModelIsDrawnInTheWindowFirstShown) {
  const std::string model = dir_ + "/example.kd";
  ASSERT_TRUE(gfafix::write_file(model, gfafix::example_model()));
  Child player = start({"-newwindow", model}, "player");
  std::string window = find_window();
  ASSERT_FALSE(window.empty()) << slurp(player.err);
  // The view above the 39-row bar shows more than its background once the model is drawn.
  const std::string drawn = probe(std::string("drawn '") + xvfb::kTitle + "' 60000 39 && echo drawn");
  ASSERT_NE(drawn.find("drawn"), std::string::npos) << slurp(player.err);
  EXPECT_EQ(find_window(), window) << "the main window was made again";
  EXPECT_EQ(close_and_wait(player, find_window()), 1) << slurp(player.err);
}

}  // namespace
