// The player's keys on a virtual X display without a window manager, pressed as real keys: after a
// click on a bar button and after another window of the player closed, the keys act on the main
// window (Space does not press the clicked button again), and Esc closes the help window.
#include <sstream>
#include <string>
#include <thread>

#include "model_files.h"
#include "xvfb_display.h"

namespace {

const char* const kHelpTitle = "Tavo Model Player Help";

class KeysXvfb : public xvfb::Display {
 protected:
  // The size of the mapped window `id` as "<width>x<height>" ("" when it is not mapped).
  std::string size_of(const std::string& id) {
    std::istringstream tops(probe({"tops"}));
    for (std::string line; std::getline(tops, line);)
      if (line.rfind(id + " ", 0) == 0) return line.substr(id.size() + 1, line.find(' ', id.size() + 1) - id.size() - 1);
    return "";
  }
  int help_windows() { return std::atoi(probe({"count", kHelpTitle}).c_str()); }
  // The title of the window that has the keyboard.
  std::string focused() {
    std::string title = probe({"focus"});
    while (!title.empty() && title.back() == '\n') title.pop_back();
    return title;
  }
  // Whether the help window, or else the main window, has the keyboard, once it has (a key
  // pressed before the window has it goes elsewhere).
  bool help_has_keys() {
    return wait_until([&] { return focused().rfind(kHelpTitle, 0) == 0; }, 60);
  }
  bool main_has_keys() {
    return wait_until([&] {
      const std::string t = focused();
      return t.rfind(xvfb::kTitle, 0) == 0 && t.rfind(kHelpTitle, 0) != 0;
    }, 60);
  }
  // A key press, with the control key held when asked.
  void key(const std::string& name, bool control = false) {
    probe(control ? std::vector<std::string>{"key", name, "ctrl"} : std::vector<std::string>{"key", name});
  }
};

TEST_F(KeysXvfb, KeysActOnTheMainWindowAfterAClickAndAfterAWindowCloses) {
  modelfiles::TempDir dir;
  const std::string model = dir.file("site.kd", modelfiles::model("KDNAME Site\n"));
  Child player = start({"-newwindow", model}, "player");
  const std::string window = find_window();
  ASSERT_FALSE(window.empty()) << slurp(player.err);
  const std::string size = size_of(window);
  const int width = std::atoi(size.c_str()), height = std::atoi(size.substr(size.find('x') + 1).c_str());
  ASSERT_GT(width, 100) << size;

  // The Help button, the last of the bar at its right end.
  probe({"click", window, std::to_string(width - 16), std::to_string(height - 23)});
  ASSERT_TRUE(wait_until([&] { return help_windows() == 1; }, 60)) << slurp(player.err);
  ASSERT_TRUE(help_has_keys()) << "the help window takes the keyboard; it has \"" << focused() << '"';
  key("Escape");
  ASSERT_TRUE(wait_until([&] { return help_windows() == 0; }, 60)) << "Esc closes the help window";
  // The keyboard goes back to the main window. Space plays or stops a script: it does not press
  // the Help button clicked last. The Open dialog (closed at once here) that the next key asks
  // for shows that Space was dealt with.
  ASSERT_TRUE(main_has_keys()) << "it has \"" << focused() << '"';
  key("space");
  key("o", true);
  EXPECT_TRUE(wait_for_text(player.err, "Choose KD File:", 60)) << slurp(player.err);
  EXPECT_EQ(help_windows(), 0) << "Space pressed the button clicked last";
  // The main window has the keys again: F1, and the Save dialog (closed at once here).
  key("F1");
  EXPECT_TRUE(wait_until([&] { return help_windows() == 1; }, 60)) << "F1 after the help window closed";
  EXPECT_TRUE(help_has_keys()) << "it has \"" << focused() << '"';
  key("Escape");
  EXPECT_TRUE(wait_until([&] { return help_windows() == 0; }, 60));
  EXPECT_TRUE(main_has_keys()) << "it has \"" << focused() << '"';
  key("s", true);
  EXPECT_TRUE(wait_for_text(player.err, "Choose .PNG or .BMP File:", 60)) << slurp(player.err);
  EXPECT_EQ(close_and_wait(player, window), 1) << slurp(player.err);
}

}  // namespace
