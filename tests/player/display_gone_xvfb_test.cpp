// The player and its X display. A server that resets whenever its last client leaves (as
// xvfb-run's does) shows the window of every start: the start's display check keeps its connection
// until Qt has its own. A server that takes the connection and never answers (stopped) ends the
// start after a few seconds with exit code 2, or at once on SIGTERM or SIGINT with exit code 1.
// A display that goes away under the player: its X server ended alone, or a signal to a process
// group that holds the server and the player (as Ctrl+C in a terminal running xvfb-run sends).
// Either way the player ends with exit code 1 and leaves nothing in its temporary folder (its
// private run-time folder, its extract folder) nor its single-instance objects in /dev/shm.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "model_files.h"
#include "player/shell/SingleInstance.h"
#include "process_util.h"
#include "xvfb_display.h"

namespace fs = std::filesystem;

namespace {

// The entries of /dev/shm whose names hold `part`.
std::vector<std::string> shm_entries(const std::string& part) {
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator("/dev/shm"))
    if (e.path().filename().string().find(part) != std::string::npos) found.push_back(e.path().filename());
  return found;
}

std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator(dir)) found.push_back(e.path().filename());
  return found;
}

// The environment of a player on `display` with its folders in `folder` (its temporary folder
// `folder`/tmp), as a user's start leaves the platform to the player.
std::vector<std::string> player_env(const std::string& display, const std::string& folder) {
  return {"DISPLAY=" + display,
          "WAYLAND_DISPLAY",
          "QT_QPA_PLATFORM",
          "TMPDIR=" + folder + "/tmp",
          "XDG_RUNTIME_DIR=" + folder,
          "XDG_CONFIG_HOME=" + folder,
          "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:strict_string_checks=0"};
}

// An X display that relays every connection to the server of `display`, except that a client's
// leaving is held until the next client comes and is passed on just before it: as on a busy
// machine, where a start's check that lets go of the display and Qt's connection an instant after
// come to the server together. The server then takes the newcomer and resets under it, as it resets
// whenever its last client has left.
class HeldLeavings {
 public:
  explicit HeldLeavings(const std::string& display) : target_(std::atoi(display.c_str() + 1)) {
    // A display number of its own, in the abstract namespace where the X library looks first.
    for (int n = 6000 + getpid() % 2000, tries = 0; tries < 100 && listen_ < 0; ++n, ++tries) {
      const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      socklen_t length = 0;
      const sockaddr_un at = address(n, length);
      if (fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&at), length) == 0 && listen(fd, 16) == 0) {
        listen_ = fd;
        display_ = ":" + std::to_string(n);
      } else if (fd >= 0) {
        close(fd);
      }
    }
    if (listen_ >= 0 && pipe2(stop_, O_CLOEXEC) == 0) relay_ = std::thread([this] { run(); });
  }
  ~HeldLeavings() {
    if (relay_.joinable()) {
      [[maybe_unused]] const ssize_t n = write(stop_[1], "x", 1);
      relay_.join();
    }
    for (int fd : {listen_, stop_[0], stop_[1]})
      if (fd >= 0) close(fd);
  }
  HeldLeavings(const HeldLeavings&) = delete;
  HeldLeavings& operator=(const HeldLeavings&) = delete;
  // The relaying display; "" when it could not be set up.
  std::string display() const { return relay_.joinable() ? display_ : std::string(); }

 private:
  static sockaddr_un address(int number, socklen_t& length) {
    sockaddr_un at = {};
    at.sun_family = AF_UNIX;
    const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
    name.copy(at.sun_path + 1, name.size());
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return at;
  }
  // Passes what `from` has on to `to`; false when `from` has ended.
  static bool pass(int from, int to) {
    char buf[65536];
    const ssize_t n = read(from, buf, sizeof buf);
    if (n <= 0) return n < 0 && errno == EINTR;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = send(to, buf + done, static_cast<std::size_t>(n - done), MSG_NOSIGNAL);
      if (w < 0 && errno != EINTR) return false;
      if (w > 0) done += w;
    }
    return true;
  }
  void run() {
    struct Pair {
      int client, server;
    };
    std::vector<Pair> pairs;
    int held = -1;  // the server's side of a client that has left
    for (;;) {
      std::vector<pollfd> fds = {{stop_[0], POLLIN, 0}, {listen_, POLLIN, 0}};
      for (const Pair& p : pairs) {
        fds.push_back({p.client, POLLIN, 0});
        fds.push_back({p.server, POLLIN, 0});
      }
      if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) break;
      if (fds[0].revents != 0) break;
      std::vector<Pair> next;
      for (std::size_t i = 0; i < pairs.size(); ++i) {
        Pair& p = pairs[i];
        if (fds[2 + 2 * i].revents != 0 && !pass(p.client, p.server)) {
          close(p.client);
          if (held >= 0) close(held);
          held = p.server;
        } else if (fds[3 + 2 * i].revents != 0 && !pass(p.server, p.client)) {
          close(p.client);
          close(p.server);
        } else {
          next.push_back(p);
        }
      }
      pairs.swap(next);
      if ((fds[1].revents & POLLIN) == 0) continue;
      const int client = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      if (held >= 0) close(held);  // the leaving goes on just before the newcomer
      held = -1;
      const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      socklen_t length = 0;
      const sockaddr_un at = address(target_, length);
      if (server >= 0 && connect(server, reinterpret_cast<const sockaddr*>(&at), length) == 0) {
        pairs.push_back({client, server});
      } else {
        close(client);
        if (server >= 0) close(server);
      }
    }
    for (const Pair& p : pairs) {
      close(p.client);
      close(p.server);
    }
    if (held >= 0) close(held);
  }

  int target_;
  int listen_ = -1;
  int stop_[2] = {-1, -1};
  std::string display_;
  std::thread relay_;
};

// Each start on a server of its own that resets when its last client leaves, as xvfb-run starts
// it, reached through a relay that brings a client's leaving and the next client's coming to the
// server together: a client that has just left (the first start has none, as under xvfb-run), and
// the start's check before Qt's connection. Nothing else connects until the player has read its
// model, which it does once its window is up; then the window is found and closed.
TEST(DisplayStartXvfb, AServerThatResetsWhenItsLastClientLeavesShowsTheWindowOfEveryStart) {
  if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "no Xvfb";
  const xvfb::DisplayLock lock;
  modelfiles::TempDir files("reset");
  fs::create_directory(files.path() + "/tmp");
  const std::string model = files.file("reset.kd", modelfiles::model("KDNAME Reset\n"));
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE("start " + std::to_string(round + 1));
    // Shared memory would pass descriptors along the connection, which the relay does not.
    xvfb::Server server("640x480x24", files.path() + "/xvfb.log", false, true, {"-extension", "MIT-SHM"});
    ASSERT_FALSE(server.display().empty()) << "the virtual display does not start";
    const HeldLeavings relay(server.display());
    ASSERT_FALSE(relay.display().empty()) << "no relaying display";
    if (round % 2 == 1) run_output({OXU_XPROBE, "count", "none"}, {"DISPLAY=" + relay.display()});
    Child player = spawn({OXU_PLAYER_PROBE, "-showconsole", model}, player_env(relay.display(), files.path()),
                         files.path() + "/out.txt", files.path() + "/err.txt");
    ASSERT_GT(player.pid, 0);
    const auto read_or_ended = [&] {
      siginfo_t ended = {};
      return slurp(player.out).find("Setting KD file to [") != std::string::npos ||
             (waitid(P_PID, player.pid, &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == player.pid);
    };
    ASSERT_TRUE(wait_until(read_or_ended, 120)) << slurp(player.err);
    ASSERT_NE(slurp(player.out).find("Setting KD file to ["), std::string::npos) << slurp(player.err);
    const std::string found = run_output({OXU_XPROBE, "find", xvfb::kTitle, "60000"}, {"DISPLAY=" + server.display()});
    const std::string window = found.substr(0, found.find(' '));
    ASSERT_FALSE(window.empty()) << slurp(player.err) << server.state();
    run_output({OXU_XPROBE, "close", window}, {"DISPLAY=" + server.display()});
    EXPECT_EQ(wait_exit(player, 120), 1) << slurp(player.err);
  }
}

// A stopped X server takes the connection and never answers: the start says that it waits, and
// ends after a few seconds (exit code 2), or at once on a termination request (exit code 1). It
// has made nothing.
TEST(DisplayStartXvfb, AServerThatDoesNotAnswerEndsTheStartInAFewSecondsOrOnASignal) {
  const struct {
    const char* what;
    int sig;  // sent once the start waits; 0: none
    int code;
    const char* said;
  } cases[] = {
      {"no signal", 0, 2, "does not answer (none within 5 seconds: its X server is stopped or hangs)"},
      {"SIGTERM", SIGTERM, 1, "stopped while waiting for the X display DISPLAY="},
      {"SIGINT", SIGINT, 1, "stopped while waiting for the X display DISPLAY="},
  };
  if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "no Xvfb";
  const xvfb::DisplayLock lock;
  xvfb::Server server("640x480x24", std::string());
  ASSERT_FALSE(server.display().empty()) << "the virtual display does not start";
  ASSERT_FALSE(server.unreachable()) << server.state();
  ASSERT_EQ(kill(server.pid(), SIGSTOP), 0);  // the server's end sends it on again
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    modelfiles::TempDir files("silent");
    fs::create_directory(files.path() + "/tmp");
    const std::string model = files.file("silent.kd", modelfiles::model("KDNAME Silent\n"));
    Child player = spawn({OXU_PLAYER_PROBE, model}, player_env(server.display(), files.path()),
                         files.path() + "/out.txt", files.path() + "/err.txt");
    ASSERT_GT(player.pid, 0);
    ASSERT_TRUE(wait_for_text(player.err, "does not answer yet", 60)) << slurp(player.err);
    if (c.sig != 0) {
      ASSERT_EQ(kill(player.pid, c.sig), 0);
    }
    EXPECT_EQ(wait_exit(player, 60), c.code) << slurp(player.err);
    EXPECT_NE(slurp(player.err).find(c.said), std::string::npos) << slurp(player.err);
    EXPECT_EQ(entries(files.path() + "/tmp"), std::vector<std::string>{}) << "left in the temporary folder";
  }
}

TEST(DisplayGoneXvfb, ThePlayerEndsWithOneAndLeavesNothing) {
  const struct {
    const char* what;
    bool group;  // a signal to the group; else only the server ends
    int sig;
  } cases[] = {
      {"the X server ended", false, SIGTERM},
      {"SIGINT to the group", true, SIGINT},
  };
  if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "no Xvfb";
  const xvfb::DisplayLock lock;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // An X server of the test's own, the leader of a new process group; the player joins it.
    xvfb::Server server("640x480x24", std::string(), true);
    ASSERT_FALSE(server.display().empty()) << "the virtual display does not start";
    ASSERT_FALSE(server.unreachable()) << server.state();
    modelfiles::TempDir files("gone");
    const std::string tmp = files.path() + "/tmp";
    fs::create_directory(tmp);
    const std::string model = files.file("gone.kd", modelfiles::model("KDNAME Gone\nKDV_START\nNAME Tour\nKDV_END\n"));
    // A scope of its own (short enough to stay in the names): this player's objects are found
    // by it alone.
    const std::string scope = "gone" + new_uuid_string().substr(0, 8);
    const ShmObjectsGuard objects(scope);
    // The player makes its own run-time folder (XDG_RUNTIME_DIR unset) in its temporary folder.
    Child player = spawn({OXU_PLAYER_PROBE, "-showconsole", model},
                         {"DISPLAY=" + server.display(), "WAYLAND_DISPLAY=" + scope, "QT_QPA_PLATFORM=xcb",
                          "TMPDIR=" + tmp, "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME=" + files.path(),
                          "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:strict_string_checks=0"},
                         files.path() + "/out.txt", files.path() + "/err.txt", std::string(), server.pid());
    ASSERT_GT(player.pid, 0);
    // Running: the model read, its script extracted, the folders and the objects made.
    const auto running = [&] {
      bool script = false, runtime = false;
      for (const auto& e : fs::directory_iterator(tmp)) {
        const std::string name = e.path().filename();
        script = script || (name.rfind("tavo-", 0) == 0 && fs::exists(e.path() / "Tour.kdv"));
        runtime = runtime || name.rfind("oxu-runtime-", 0) == 0;
      }
      return script && runtime && shm_entries(scope).size() == 3;
    };
    ASSERT_TRUE(wait_until(running, 120)) << slurp(files.path() + "/err.txt");
    ASSERT_EQ(kill(c.group ? -server.pid() : server.pid(), c.sig), 0);
    EXPECT_EQ(wait_exit(player, 120), 1) << slurp(files.path() + "/err.txt");
    server.reap();
    EXPECT_EQ(entries(tmp), std::vector<std::string>{}) << "left in the temporary folder";
    EXPECT_EQ(shm_entries(scope), std::vector<std::string>{}) << "left in /dev/shm";
  }
}

}  // namespace
