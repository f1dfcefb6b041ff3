// Hand-overs to a player on a virtual X display (no window manager) whose kernel's thread is held
// by a modal dialog (the Save picture dialog, Ctrl+S): the player takes the later start's file at
// once and opens it when the dialog closes; the start waits until then (saying so once the
// hand-over limit, made short here, has passed) and ends with exit code 0. A player closed while
// it has the file in hand gives it back before it closes the dialog: its start opens the file as
// the next player. A start stopped (Ctrl+C) while the player has its file says that the file may
// still open, and it does. A message box stays above the window that a hand-over raises.
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <utility>
#include <string>
#include <vector>

#include "model_files.h"
#include "xvfb_display.h"

namespace {

const char* const kSave = "Choose .PNG or .BMP File:";

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class HandOverXvfb : public xvfb::Display {
 protected:
  // Players that a failed test left running end with it.
  void TearDown() override {
    for (Child* c : {&first, &later})
      if (c->pid > 0) {
        kill(c->pid, SIGKILL);
        waitpid(c->pid, nullptr, 0);
      }
    xvfb::Display::TearDown();
  }
  std::string model(const std::string& name) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << modelfiles::model("KDNAME " + name + "\n");
    return path;
  }
  // The player's test build with its dialogs shown for real, as the program shows them, and a
  // short hand-over limit.
  Child player(const std::vector<std::string>& args, const std::string& tag) {
    std::vector<std::string> environment = env();
    environment.push_back("XDG_CONFIG_HOME=" + dir_ + "/config");
    environment.push_back("HOME=" + dir_);
    environment.push_back("OXU_HAND_OVER_LIMIT_MS=300");
    environment.push_back("OXU_PROBE_DIALOGS=shown");
    std::vector<std::string> all = {OXU_PLAYER_PROBE};
    all.insert(all.end(), args.begin(), args.end());
    return spawn(all, environment, dir_ + "/" + tag + ".out", dir_ + "/" + tag + ".err");
  }
  int windows_titled(const std::string& title) {
    int n = 0;
    const std::string tops = probe({"tops"});
    for (std::size_t at = 0; (at = tops.find(" " + title + "\n", at)) != std::string::npos; ++at) ++n;
    return n;
  }
  std::string focus() {
    std::string seen = probe({"focus"});
    while (!seen.empty() && seen.back() == '\n') seen.pop_back();
    return seen;
  }
  // A player showing `first` with its Save dialog open, and a later start handing over `second`
  // that waits for it, the file taken and not opened.
  void hand_over_during_the_dialog(const std::string& a, const std::string& b) {
    first = player({"-showconsole", a}, "first");
    ASSERT_TRUE(wait_for_text(first.out, "Setting KD file to [" + a + "]", 60)) << slurp(first.err);
    const std::string window = find_window();
    ASSERT_FALSE(window.empty()) << slurp(first.err);
    probe({"click", window, "200", "200"});
    ASSERT_TRUE(wait_until([&] { return focus().rfind(xvfb::kTitle, 0) == 0; }, 60, 50)) << focus();
    probe({"key", "s", "ctrl"});
    ASSERT_TRUE(wait_until([&] { return windows_titled(kSave) == 1; }, 60)) << probe({"tops"}) << slurp(first.err);
    later = player({"-showconsole", b}, "later");
    ASSERT_TRUE(wait_for_text(later.err, "has taken over the file " + b + " and opens it as soon as it can", 60))
        << slurp(later.err);
    EXPECT_EQ(waitpid(later.pid, nullptr, WNOHANG), 0) << "the start waits";
    EXPECT_EQ(slurp(first.out).find(b), std::string::npos) << "not opened while the dialog is open";
  }

  // The mapped windows whose title starts with the player's, bottom to top: id and area.
  std::vector<std::pair<std::string, long>> player_windows() {
    std::vector<std::pair<std::string, long>> found;
    const std::string tops = probe({"tops"});
    for (std::size_t at = 0; at < tops.size();) {
      const std::size_t end = std::min(tops.find('\n', at), tops.size());
      const std::string line = tops.substr(at, end - at);
      at = end + 1;
      const std::size_t blank = line.find(' '), size_end = line.find(' ', blank + 1);
      if (blank == std::string::npos || size_end == std::string::npos) continue;
      if (line.compare(size_end + 1, std::strlen(xvfb::kTitle), xvfb::kTitle) != 0) continue;
      const std::string size = line.substr(blank + 1, size_end - blank - 1);
      const long area = std::atol(size.c_str()) * std::atol(size.c_str() + size.find('x') + 1);
      found.emplace_back(line.substr(0, blank), area);
    }
    return found;
  }

  Child first, later;
};

TEST_F(HandOverXvfb, AFileHandedOverDuringAModalDialogIsOpenedOnceItCloses) {
  const std::string a = model("a.kd"), b = model("b.kd");
  hand_over_during_the_dialog(a, b);
  if (HasFatalFailure()) return;
  probe({"key", "Escape"});
  EXPECT_TRUE(wait_until([&] { return windows_titled(kSave) == 0; }, 60)) << "Esc closes the Save dialog";
  EXPECT_EQ(wait_exit(later, 60), 0) << slurp(later.err);
  EXPECT_EQ(count_of(slurp(first.out), "Setting KD file to [" + b + "]"), 1u) << slurp(first.out);
  // Every line the start said is the same note, repeated at its interval while it waited.
  const std::string said = slurp(later.err);
  EXPECT_GE(count_of(said, "has taken over"), 1u) << said;
  EXPECT_EQ(count_of(said, "has taken over"), count_of(said, "\n")) << said;
  kill(first.pid, SIGTERM);
  EXPECT_EQ(wait_exit(first, 60), 1);
}

TEST_F(HandOverXvfb, APlayerClosedWithAFileInHandGivesItBackToItsStart) {
  const std::string a = model("a.kd"), b = model("b.kd");
  hand_over_during_the_dialog(a, b);
  if (HasFatalFailure()) return;
  kill(first.pid, SIGTERM);  // gives the file back, closes the dialog, then the player
  EXPECT_EQ(wait_exit(first, 60), 1) << slurp(first.err);
  const std::string opened = "Setting KD file to [" + b + "]";
  EXPECT_EQ(slurp(first.out).find(opened), std::string::npos) << "the closing player opens nothing more";
  EXPECT_TRUE(wait_for_text(later.out, opened, 60)) << slurp(later.err);
  EXPECT_NE(slurp(later.err).find("this start is the player now"), std::string::npos) << slurp(later.err);
  kill(later.pid, SIGTERM);
  EXPECT_EQ(wait_exit(later, 60), 1) << slurp(later.err);
  EXPECT_EQ(count_of(slurp(later.out), opened), 1u);
}

TEST_F(HandOverXvfb, AStartStoppedWhileThePlayerHasItsFileSaysItMayStillOpen) {
  const std::string a = model("a.kd"), b = model("b.kd");
  hand_over_during_the_dialog(a, b);
  if (HasFatalFailure()) return;
  kill(later.pid, SIGINT);
  EXPECT_EQ(wait_exit(later, 60), 1) << slurp(later.err);
  EXPECT_NE(slurp(later.err).find("oxu_ikv: stopped; the player that is running has taken over the file " + b +
                                  " and may still open it\n"),
            std::string::npos)
      << slurp(later.err);
  probe({"key", "Escape"});
  EXPECT_TRUE(wait_for_text(first.out, "Setting KD file to [" + b + "]", 60)) << slurp(first.out);
  kill(first.pid, SIGTERM);
  EXPECT_EQ(wait_exit(first, 60), 1);
}

// A message box open (a model named on the command line could not be opened) when a later start
// hands a file over: the main window comes forward, and the box stays above it, though no window
// manager keeps it there on this display; the file opens once the box is closed.
TEST_F(HandOverXvfb, AMessageBoxStaysAboveTheWindowAHandOverRaises) {
  ASSERT_EQ(probe({"wm"}), "0\n") << "a display without a window manager";
  const std::string gone = dir_ + "/gone.kd", b = model("b.kd");
  first = player({"-showconsole", gone}, "first");
  ASSERT_TRUE(wait_for_text(first.err, "could not be opened", 60)) << slurp(first.err);
  ASSERT_TRUE(wait_until([&] { return player_windows().size() == 2; }, 60)) << probe({"tops"});
  later = player({"-showconsole", b}, "later");
  // Said once the player has raised its window for the file (it has the file in hand).
  ASSERT_TRUE(wait_for_text(later.err, "has taken over the file " + b, 60)) << slurp(later.err);
  const auto windows = player_windows();
  ASSERT_EQ(windows.size(), 2u) << probe({"tops"});
  EXPECT_LT(windows.back().second, windows.front().second) << "the box is on top: " << probe({"tops"});
  probe({"close", windows.back().first});
  EXPECT_EQ(wait_exit(later, 60), 0) << slurp(later.err);
  EXPECT_EQ(count_of(slurp(first.out), "Setting KD file to [" + b + "]"), 1u) << slurp(first.out);
  kill(first.pid, SIGTERM);
  EXPECT_EQ(wait_exit(first, 60), 1);
}

}  // namespace
