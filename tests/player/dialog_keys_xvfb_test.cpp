// The player's own dialogs on a virtual X display (1280 x 1024), without a window manager and with
// one (openbox, when installed): Configure Settings and Advanced Settings take the keyboard when
// they open, so that Esc closes them at once, and give it back to the main window when they close;
// after the colour dialog of Configure Settings closes, the keyboard is back in Configure Settings.
// Each is opened by a click on its control in the Settings page of the left panel. The Save dialog
// (Ctrl+S) keeps the keyboard after "No" to its question before a file is replaced. Esc while a
// drop-down list is open closes the list, not its window.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "xvfb_display.h"

namespace {

const char* const kSettings = "Tavo Model Player: Settings";
const char* const kAdvanced = "Tavo Model Player: Advanced Settings";
const char* const kSave = "Choose .PNG or .BMP File:";

class DialogKeysXvfb : public xvfb::Display {
 protected:
  // The title of the window that has the keyboard, once it is `title` (else the last one seen).
  std::string wait_focus(const std::string& title) {
    std::string seen;
    wait_until(
        [&] {
          seen = probe({"focus"});
          while (!seen.empty() && seen.back() == '\n') seen.pop_back();
          return seen == title;
        },
        60, 50);
    return seen;
  }
  // The number of mapped windows whose title is exactly `title`.
  int windows_titled(const std::string& title) {
    int n = 0;
    const std::string tops = probe({"tops"});
    for (std::size_t at = 0; (at = tops.find(" " + title + "\n", at)) != std::string::npos; ++at) ++n;
    return n;
  }
  int popups() { return std::atoi(probe({"popups"}).c_str()); }
  void key(const std::string& name) { probe({"key", name}); }
  void click(const std::string& window, int x, int y) { probe({"click", window, std::to_string(x), std::to_string(y)}); }

  void run_dialogs() {
    // The program itself: its dialogs shown for real.
    std::vector<std::string> environment = env();
    environment.push_back("XDG_CONFIG_HOME=" + dir_ + "/config");
    environment.push_back("HOME=" + dir_);
    Child player = spawn({OXU_PLAYER_EXE, "-newwindow"}, environment, dir_ + "/player.out", dir_ + "/player.err");
    const std::string window = find_window();
    ASSERT_FALSE(window.empty()) << slurp(player.err);
    std::string size = probe({"geometry", window});
    const int height = std::atoi(size.substr(size.rfind(' ') + 1).c_str());
    ASSERT_GT(height, 300) << size;
    // The info toggle at the left end of the bar opens the left panel; its Settings page.
    click(window, 18, height - 23);
    click(window, 230, 66);
    ASSERT_EQ(wait_focus(xvfb::kTitle), xvfb::kTitle) << "the main window, clicked";

    // Configure Settings: Esc closes it, and the main window has the keyboard again.
    click(window, 110, 282);
    ASSERT_TRUE(wait_until([&] { return windows_titled(kSettings) == 1; }, 60)) << probe({"tops"}) << slurp(player.err);
    EXPECT_EQ(wait_focus(kSettings), kSettings) << "Configure Settings takes the keyboard";
    key("Escape");
    EXPECT_TRUE(wait_until([&] { return windows_titled(kSettings) == 0; }, 60)) << "Esc closes Configure Settings";
    EXPECT_EQ(wait_focus(xvfb::kTitle), xvfb::kTitle) << "back to the main window";

    // Configure Settings again, and its background colour button: the colour dialog takes the
    // keyboard, and when Esc has closed it, Configure Settings has it again.
    click(window, 110, 282);
    ASSERT_EQ(wait_focus(kSettings), kSettings) << probe({"tops"});
    const std::string found = probe({"find", kSettings, "500"});
    click(found.substr(0, found.find(' ')), 133, 46);
    std::string colour;
    ASSERT_TRUE(wait_until(
        [&] {
          colour = probe({"focus"});
          while (!colour.empty() && colour.back() == '\n') colour.pop_back();
          return !colour.empty() && colour != kSettings && colour != xvfb::kTitle;
        },
        60, 50))
        << "the colour dialog takes the keyboard; " << probe({"tops"}) << slurp(player.err);
    key("Escape");
    EXPECT_TRUE(wait_until([&] { return windows_titled(colour) == 0; }, 60)) << colour;
    EXPECT_EQ(wait_focus(kSettings), kSettings) << "back to Configure Settings";
    // Its renderer list opened by a click: Esc closes the list, and Configure Settings stays with
    // the keyboard; the next Esc closes it.
    const int popups_before = popups();
    click(found.substr(0, found.find(' ')), 250, 17);
    ASSERT_TRUE(wait_until([&] { return popups() > popups_before; }, 60, 20)) << "the list opens";
    key("Escape");
    EXPECT_TRUE(wait_until([&] { return popups() == popups_before; }, 60, 20)) << "Esc closes the open list";
    EXPECT_EQ(wait_focus(kSettings), kSettings);
    EXPECT_EQ(windows_titled(kSettings), 1) << "Esc closes the open list first";
    key("Escape");
    EXPECT_TRUE(wait_until([&] { return windows_titled(kSettings) == 0; }, 60));
    EXPECT_EQ(wait_focus(xvfb::kTitle), xvfb::kTitle);

    // Advanced Settings.
    click(window, 70, 201);
    ASSERT_TRUE(wait_until([&] { return windows_titled(kAdvanced) == 1; }, 60)) << probe({"tops"});
    EXPECT_EQ(wait_focus(kAdvanced), kAdvanced) << "Advanced Settings takes the keyboard";
    key("Escape");
    EXPECT_TRUE(wait_until([&] { return windows_titled(kAdvanced) == 0; }, 60)) << "Esc closes Advanced Settings";
    EXPECT_EQ(wait_focus(xvfb::kTitle), xvfb::kTitle) << "back to the main window";

    // The Save dialog, and a name that exists: "No" to the question (Esc) leaves the dialog with
    // the keyboard, so that Esc then closes it. (The question has the dialog's title.)
    const std::string taken = dir_ + "/Shot.png";
    std::fclose(std::fopen(taken.c_str(), "w"));
    probe({"key", "s", "ctrl"});
    ASSERT_TRUE(wait_until([&] { return windows_titled(kSave) == 1; }, 60)) << probe({"tops"}) << slurp(player.err);
    ASSERT_EQ(wait_focus(kSave), kSave) << "the Save dialog takes the keyboard";
    probe({"key", "a", "ctrl"});
    probe({"type", taken});
    key("Return");
    ASSERT_TRUE(wait_until([&] { return windows_titled(kSave) == 2; }, 60)) << "the question; " << probe({"tops"});
    EXPECT_EQ(wait_focus(kSave), kSave) << "the question takes the keyboard";
    key("Escape");
    EXPECT_TRUE(wait_until([&] { return windows_titled(kSave) == 1; }, 60)) << "No closes the question only";
    EXPECT_EQ(wait_focus(kSave), kSave) << "the Save dialog has the keyboard again";
    key("Escape");
    EXPECT_TRUE(wait_until([&] { return windows_titled(kSave) == 0; }, 60)) << "Esc closes the Save dialog";
    EXPECT_EQ(wait_focus(xvfb::kTitle), xvfb::kTitle) << "back to the main window";
    EXPECT_EQ(close_and_wait(player, window), 1) << slurp(player.err);
  }
};

TEST_F(DialogKeysXvfb, WithoutAWindowManagerTheSettingsDialogsTakeTheKeyboardAndGiveItBack) { run_dialogs(); }

TEST_F(DialogKeysXvfb, WithAWindowManagerTheSettingsDialogsTakeTheKeyboardAndGiveItBack) {
  if (access("/usr/bin/openbox", X_OK) != 0) GTEST_SKIP() << "no openbox";
  Child manager = spawn({"/usr/bin/openbox"}, env(), dir_ + "/wm.out", dir_ + "/wm.err");
  ASSERT_TRUE(wait_until([&] { return probe({"wm"}) == "1\n"; }, 60, 50)) << slurp(dir_ + "/wm.err");
  run_dialogs();
}

}  // namespace
