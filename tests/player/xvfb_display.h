// Virtual X displays for the player's window tests: a server (Xvfb) set up under a lock,
// so that no two are set up at once; one display per test program for the suites on it, with the
// player started on it and the small X client that finds, photographs and closes its windows.
#pragma once

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/wait.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "process_util.h"

namespace xvfb {

namespace fs = std::filesystem;

inline const char* const kTitle = "Tavo Model Player";

// The lock of the build tree under which the window tests set up their virtual displays, one at
// a time; held for the life of the object. Its file stays in the build tree.
class DisplayLock {
 public:
  DisplayLock() {
    const std::string name = std::string(OXU_BUILD_DIR) + "/tests/xvfb.lock";
    fd_ = open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  ~DisplayLock() {
    if (fd_ >= 0) close(fd_);
  }
  DisplayLock(const DisplayLock&) = delete;
  DisplayLock& operator=(const DisplayLock&) = delete;

 private:
  int fd_ = -1;
};

// A virtual X server (Xvfb) with a screen of `screen` ("1280x1024x24"), its messages in the file
// `log`; with `own_group` it leads a new process group, which a player can join. display() is ""
// when it did not start, and unreachable() tells one that started but takes no connections. With
// `resets` it resets whenever its last client leaves, as the server of xvfb-run does; `more` are
// further arguments of the server.
class Server {
 public:
  Server(const std::string& screen, std::string log, bool own_group = false, bool resets = false,
         const std::vector<std::string>& more = {})
      : log_(std::move(log)) {
    if (access("/usr/bin/Xvfb", X_OK) != 0) return;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    // -noreset: without it the server resets whenever its last client goes (after every probe),
    // and a player that starts during the reset cannot open the display.
    std::vector<std::string> args = {"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                                     "-nolisten",     "tcp"};
    if (!resets) args.push_back("-noreset");
    args.insert(args.end(), more.begin(), more.end());
    std::vector<char*> argv = c_strings(args);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], fds[1]);  // clears close-on-exec on it
    posix_spawn_file_actions_addopen(&fa, 2, log_.empty() ? "/dev/null" : log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    if (own_group) {
      posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
      posix_spawnattr_setpgroup(&attr, 0);
    }
    if (posix_spawn(&pid_, argv[0], &fa, &attr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    // The server writes its display number and then, in a second write, the line end; it ends
    // at once with a fatal error ("Cannot write display number") when that write finds the pipe
    // closed. So the number is read up to its line end, and the pipe stays open while the server
    // runs, however late it writes the rest.
    notify_ = fds[0];
    std::string number;
    char c = 0;
    while (pid_ > 0) {
      const ssize_t n = read(notify_, &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || c == '\n' || number.size() > 8) break;
      number += c;
    }
    if (c != '\n' || number.empty()) return;
    display_ = ":" + number;
    // The server takes connections once it has written its number. A server that resets is not
    // probed: the probe's leaving would reset it as the first client of the test comes.
    if (resets) return;
    // On a busy machine the new server may not take connections yet: wait until a client gets
    // through, so that the player does not start against a display it cannot reach.
    const std::string display = display_;
    auto reachable = [&display] { return !run_output({OXU_XPROBE, "count", "none"}, {"DISPLAY=" + display}).empty(); };
    unreachable_ = !wait_until(reachable, 60, 50);
  }
  ~Server() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      kill(pid_, SIGCONT);  // a server stopped by its test takes the signal too
      waitpid(pid_, nullptr, 0);
    }
    if (notify_ >= 0) close(notify_);
    if (!log_.empty()) std::remove(log_.c_str());
  }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  const std::string& display() const { return display_; }
  bool unreachable() const { return unreachable_; }
  pid_t pid() const { return pid_; }
  // Waits for the server's end (after a signal): its status is taken, so that it is not ended again.
  void reap() {
    if (pid_ > 0 && waitpid(pid_, nullptr, 0) == pid_) pid_ = -1;
  }
  // Whether the server still runs, or how it ended, with what it said: for the messages of failed
  // waits.
  std::string state() {
    int status = 0;
    std::string state = "the server runs";
    if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      state = WIFSIGNALED(status) ? "the server was ended by signal " + std::to_string(WTERMSIG(status))
                                  : "the server ended with exit code " + std::to_string(WEXITSTATUS(status));
    }
    return state + " (" + display_ + "); its messages: " + slurp(log_);
  }

 private:
  std::string log_, display_;
  pid_t pid_ = -1;
  int notify_ = -1;
  bool unreachable_ = false;
};

// A virtual display for the whole suite. The suites on it are named ...Xvfb: ctest runs the tests
// of such suites one at a time (cmake/Oxu.cmake, ON_DISPLAY).
class Display : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (access("/usr/bin/Xvfb", X_OK) != 0) return;
    // One virtual display at a time: these tests run as separate processes side by side.
    lock_ = std::make_unique<DisplayLock>();
    // The server's messages go to a file of the test's own, which a failed wait shows.
    fs::create_directories(std::string(OXU_BUILD_DIR) + "/tests/artifacts");
    server_ = std::make_unique<Server>(
        "1280x1024x24", std::string(OXU_BUILD_DIR) + "/tests/artifacts/xvfb-" + std::to_string(getpid()) + ".log");
    display_ = server_->display();
  }
  static void TearDownTestSuite() {
    server_.reset();
    lock_.reset();
  }
  void SetUp() override {
    const std::string suite = ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name();
    ASSERT_TRUE(suite.size() >= 4 && suite.compare(suite.size() - 4, 4, "Xvfb") == 0)
        << "a suite on the virtual display is named ...Xvfb, so that ctest runs it under the display lock: " << suite;
    if (display_.empty()) GTEST_SKIP() << "no Xvfb";
    ASSERT_FALSE(server_->unreachable()) << "the virtual display " << display_ << " takes no connections; "
                                         << server_state();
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
    return {"DISPLAY=" + display_, "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=xcb", "XDG_RUNTIME_DIR=" + dir_,
            "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:strict_string_checks=0"};
  }
  // Starts the player's test build (its dialogs close unshown) on the display.
  Child start(const std::vector<std::string>& args, const std::string& tag) {
    std::vector<std::string> all = {OXU_PLAYER_PROBE};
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
  // Whether the suite's server still runs, or how it ended, with what it said.
  static std::string server_state() { return server_ ? server_->state() : std::string("no server"); }
  int count_windows() { return std::atoi(probe({"count", kTitle}).c_str()); }
  // Closes the player's window and answers its exit code.
  int close_and_wait(Child& c, const std::string& window) {
    probe({"close", window});
    return wait_exit(c, 60);
  }

  static inline std::unique_ptr<DisplayLock> lock_;
  static inline std::unique_ptr<Server> server_;
  static inline std::string display_;
  std::string dir_;
};

}  // namespace xvfb
