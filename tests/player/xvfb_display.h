// A virtual X display for the player's window tests: one Xvfb per test program (under a per-user
// lock, so that no two are set up at once), the player started on it, and the small X client
// that finds, photographs and closes its windows.
#pragma once

#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/wait.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "process_util.h"

namespace xvfb {

namespace fs = std::filesystem;

inline const char* const kTitle = "Tavo Model Player";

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
    // -noreset: without it the server resets whenever its last client goes (after every probe),
    // and a player that starts during the reset cannot open the display.
    std::vector<std::string> args = {"/usr/bin/Xvfb", "-displayfd", fd,    "-screen", "0",
                                     "1280x1024x24",  "-nolisten", "tcp", "-noreset"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The server's messages go to a file of the test's own, which a failed wait shows.
    fs::create_directories(std::string(OXU_BUILD_DIR) + "/tests/artifacts");
    log_ = std::string(OXU_BUILD_DIR) + "/tests/artifacts/xvfb-" + std::to_string(getpid()) + ".log";
    const std::string log = log_;
    xvfb_ = fork();
    if (xvfb_ == 0) {
      close(fds[0]);
      int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(out, 2);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(fds[1]);
    // The server writes its display number and then, in a second write, the line end; it ends
    // at once with a fatal error ("Cannot write display number") when that write finds the pipe
    // closed. So the number is read up to its line end, and the pipe stays open while the server
    // runs, however late it writes the rest.
    notify_ = fds[0];
    fcntl(notify_, F_SETFD, FD_CLOEXEC);
    std::string number;
    char c = 0;
    for (;;) {
      const ssize_t n = read(notify_, &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || c == '\n' || number.size() > 8) break;
      number += c;
    }
    if (c == '\n' && !number.empty()) display_ = ":" + number;
    // On a busy machine the new server may not take connections yet: wait until a client gets
    // through, so that the player does not start against a display it cannot reach.
    auto reachable = [] { return !run_output({OXU_XPROBE, "count", "none"}, {"DISPLAY=" + display_}).empty(); };
    if (!display_.empty() && !wait_until(reachable, 60, 50)) unreachable_ = true;
  }
  static void TearDownTestSuite() {
    if (xvfb_ > 0) {
      kill(xvfb_, SIGTERM);
      waitpid(xvfb_, nullptr, 0);
    }
    if (notify_ >= 0) close(notify_);
    if (lock_ >= 0) close(lock_);
    // What the server said is in the message of any wait that failed.
    if (!log_.empty()) std::remove(log_.c_str());
  }
  void SetUp() override {
    if (display_.empty()) GTEST_SKIP() << "no Xvfb";
    ASSERT_FALSE(unreachable_) << "the virtual display " << display_ << " takes no connections; " << server_state();
    char tmpl[] = "/tmp/oxu-xvfb-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr) << "no temporary folder: " << std::strerror(errno);
    dir_ = tmpl;
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  std::vector<std::string> env() const {
    // The X keyboard library reads bounded texts that are not terminated: no strict string
    // checks for the program on a display. Mesa's drivers allocate from code they generate at
    // run time, which no suppression can name: the player's own leaks are checked by the tests
    // that run it without a display.
    // The virtual display is the players' single-instance scope too: a player of the same user
    // on another display never takes a test's file.
    return {"DISPLAY=" + display_, "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=xcb", "OXU_DIALOGS_AUTOCLOSE=1", "XDG_RUNTIME_DIR=" + dir_,
            "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:strict_string_checks=0"};
  }
  Child start(const std::vector<std::string>& args, const std::string& tag) {
    std::vector<std::string> all = {OXU_PLAYER_EXE};
    all.insert(all.end(), args.begin(), args.end());
    return spawn(all, env(), dir_ + "/" + tag + ".out", dir_ + "/" + tag + ".err");
  }
  // Runs the X probe on the display with these arguments; its output (and its exit code in status).
  std::string probe(std::vector<std::string> args, int* status = nullptr) {
    args.insert(args.begin(), OXU_XPROBE);
    return run_output(std::move(args), {"DISPLAY=" + display_}, status);
  }
  // The first window titled so (mapped), looked for until a LoadDeadline of `seconds` expires;
  // "" when none appeared.
  std::string find_window(double seconds = 60) {
    std::string out;
    wait_until([&] { return !(out = probe({"find", kTitle, "500"})).empty(); }, seconds, 0);
    return out.substr(0, out.find(' '));
  }
  // Whether the suite's server still runs, or how it ended, with what it said: for the messages
  // of failed waits.
  static std::string server_state() {
    int status = 0;
    std::string state = "the server runs";
    if (xvfb_ > 0 && waitpid(xvfb_, &status, WNOHANG) == xvfb_) {
      xvfb_ = -1;
      state = WIFSIGNALED(status) ? "the server was ended by signal " + std::to_string(WTERMSIG(status))
                                  : "the server ended with exit code " + std::to_string(WEXITSTATUS(status));
    }
    return state + " (" + display_ + "); its messages: " + slurp(log_);
  }
  int count_windows() { return std::atoi(probe({"count", kTitle}).c_str()); }
  // Closes the player's window and answers its exit code.
  int close_and_wait(Child& c, const std::string& window) {
    probe({"close", window});
    return wait_exit(c, 60);
  }

  static inline pid_t xvfb_ = -1;
  static inline int lock_ = -1;
  static inline int notify_ = -1;
  static inline std::string display_;
  static inline bool unreachable_ = false;
  static inline std::string log_;
  std::string dir_;
};

}  // namespace xvfb
