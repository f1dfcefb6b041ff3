// A virtual X display (Xvfb) for the player's window tests of one test program, one display at a
// time across programs (a per-user lock), with the player started on it as a child process and
// looked at with the small X client `player_xprobe`.
#pragma once

#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "process_util.h"

namespace xdisplay {

namespace fs = std::filesystem;

const char* const kTitle = "Tavo Model Player";

// A virtual display for the whole suite.
class Display : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (access("/usr/bin/Xvfb", X_OK) != 0) return;
    // One virtual display at a time: these tests run as separate processes side by side.
    std::string lock = "/tmp/oxu-player-xvfb-" + std::to_string(getuid()) + ".lock";
    lock_ = open(lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock_ >= 0) flock(lock_, LOCK_EX);
    int fds[2];
    if (pipe(fds) != 0) return;
    std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args = {"/usr/bin/Xvfb", "-displayfd", fd, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    xvfb_ = fork();
    if (xvfb_ == 0) {
      close(fds[0]);
      int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 2);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(fds[1]);
    char buf[32] = {0};
    ssize_t n = read(fds[0], buf, sizeof buf - 1);
    close(fds[0]);
    if (n > 0) display_ = std::string(":") + std::to_string(std::atoi(buf));
    // On a busy machine the new server may not take connections yet: wait until a client gets
    // through, so that the player does not start against a display it cannot reach.
    if (!display_.empty()) {
      auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (run_output("DISPLAY=" + display_ + " " + OXU_XPROBE + " count none 2>/dev/null").empty() &&
             std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  static void TearDownTestSuite() {
    if (xvfb_ > 0) {
      kill(xvfb_, SIGTERM);
      waitpid(xvfb_, nullptr, 0);
    }
    if (lock_ >= 0) close(lock_);
  }
  void SetUp() override {
    if (display_.empty()) GTEST_SKIP() << "no Xvfb";
    char tmpl[] = "/tmp/oxu-xvfb-XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  std::vector<std::string> env() const {
    // The X keyboard library reads bounded texts that are not terminated: no strict string
    // checks for the program on a display. Mesa's drivers allocate from code they generate at
    // run time, which no suppression can name: the player's own leaks are checked by the tests
    // that run it without a display.
    return {"DISPLAY=" + display_, "QT_QPA_PLATFORM=xcb", "OXU_DIALOGS_AUTOCLOSE=1", "XDG_RUNTIME_DIR=" + dir_,
            "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:strict_string_checks=0"};
  }
  Child start(const std::vector<std::string>& args, const std::string& tag) {
    std::vector<std::string> all = {OXU_PLAYER_EXE};
    all.insert(all.end(), args.begin(), args.end());
    return spawn(all, env(), dir_ + "/" + tag + ".out", dir_ + "/" + tag + ".err");
  }
  std::string probe(const std::string& args) {
    return run_output("DISPLAY=" + display_ + " " + OXU_XPROBE + " " + args + " 2>/dev/null");
  }
  // The first window titled so, looked for until `ms` have passed (the probe may also fail to
  // reach a display that is busy starting; it is then asked again).
  std::string find_window(int ms = 60000) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
      std::string out = probe(std::string("find '") + kTitle + "' 500");
      if (!out.empty()) return out.substr(0, out.find(' '));
    } while (std::chrono::steady_clock::now() < until);
    return std::string();
  }
  int count_windows() { return std::atoi(probe(std::string("count '") + kTitle + "'").c_str()); }
  // Closes the player's window and answers its exit code.
  int close_and_wait(Child& c, const std::string& window) {
    probe("close " + window);
    return wait_exit(c, 60);
  }

  static pid_t xvfb_;
  static int lock_;
  static std::string display_;
  std::string dir_;
};
inline pid_t Display::xvfb_ = -1;
inline int Display::lock_ = -1;
inline std::string Display::display_;

}  // namespace xdisplay
