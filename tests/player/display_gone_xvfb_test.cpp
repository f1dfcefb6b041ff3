// The player on a display that goes away under it: its X server ended alone, or a signal to a
// process group that holds the server and the player (as Ctrl+C in a terminal running xvfb-run
// sends). Either way the player ends with exit code 1 and leaves nothing in its temporary folder
// (its private run-time folder, its extract folder) nor its single-instance objects in /dev/shm.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "model_files.h"
#include "player/shell/SingleInstance.h"
#include "process_util.h"

namespace fs = std::filesystem;

namespace {

// An X server of the test's own, the leader of a new process group; the player joins that group.
class DisplayGroup {
 public:
  DisplayGroup() {
    if (access("/usr/bin/Xvfb", X_OK) != 0) return;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) == 0) start(fds);
  }
  ~DisplayGroup() {
    if (server_ > 0) {
      kill(server_, SIGKILL);
      waitpid(server_, nullptr, 0);
    }
  }
  DisplayGroup(const DisplayGroup&) = delete;
  DisplayGroup& operator=(const DisplayGroup&) = delete;

  const std::string& display() const { return display_; }
  pid_t server() const { return server_; }
  // The player in the group, with output to files.
  Child player(const std::vector<std::string>& args, const std::vector<std::string>& extra_env, const std::string& out,
               const std::string& err) {
    return spawn(args, extra_env, out, err, std::string(), server_);
  }
  // Waits for the server's end (after a signal): its status is taken, so that it is not killed again.
  void reap() {
    if (server_ > 0 && waitpid(server_, nullptr, 0) == server_) server_ = -1;
  }

 private:
  void start(int fds[2]) {
    // The write end stays open in the server under its own number, given to -displayfd.
    std::vector<std::string> args = {"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                     "640x480x24",    "-nolisten",  "tcp",                  "-noreset"};
    std::vector<char*> argv = c_strings(args);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], fds[1]);  // clears close-on-exec on it
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    if (posix_spawn(&server_, argv[0], &fa, &attr, argv.data(), environ) != 0) server_ = -1;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    std::string number;
    char c = 0;
    while (server_ > 0) {
      const ssize_t n = read(fds[0], &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || c == '\n' || number.size() > 8) break;
      number += c;
    }
    close(fds[0]);
    if (c != '\n' || number.empty()) return;
    const std::string display = ":" + number;
    auto reachable = [&] { return !run_output({OXU_XPROBE, "count", "none"}, {"DISPLAY=" + display}).empty(); };
    if (wait_until(reachable, 60, 50)) display_ = display;
  }

  pid_t server_ = -1;
  std::string display_;
};

// The lock under which the window tests set up their virtual displays, one at a time; held for
// the life of the object, as the other window tests hold it for their suite.
class DisplayLock {
 public:
  DisplayLock() {
    const std::string name = "/tmp/oxu-player-xvfb-" + std::to_string(getuid()) + ".lock";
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

TEST(DisplayGone, ThePlayerEndsWithOneAndLeavesNothing) {
  const struct {
    const char* what;
    bool group;  // a signal to the group; else only the server ends
    int sig;
  } cases[] = {
      {"the X server ended", false, SIGTERM},
      {"SIGINT to the group", true, SIGINT},
  };
  if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "no Xvfb";
  const DisplayLock lock;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DisplayGroup group;
    ASSERT_FALSE(group.display().empty()) << "the virtual display does not start";
    modelfiles::TempDir files("gone");
    const std::string tmp = files.path() + "/tmp";
    fs::create_directory(tmp);
    const std::string model = files.file("gone.kd", modelfiles::model("KDNAME Gone\nKDV_START\nNAME Tour\nKDV_END\n"));
    // A scope of its own (short enough to stay in the names): this player's objects are found
    // by it alone.
    const std::string scope = "gone" + new_uuid_string().substr(0, 8);
    // The player makes its own run-time folder (XDG_RUNTIME_DIR unset) in its temporary folder.
    Child player = group.player({OXU_PLAYER_EXE, "-showconsole", model},
                                {"DISPLAY=" + group.display(), "WAYLAND_DISPLAY=" + scope, "QT_QPA_PLATFORM=xcb",
                                 "OXU_DIALOGS_AUTOCLOSE=1", "TMPDIR=" + tmp, "XDG_RUNTIME_DIR",
                                 "XDG_CONFIG_HOME=" + files.path(),
                                 "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:strict_string_checks=0"},
                                files.path() + "/out.txt", files.path() + "/err.txt");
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
    ASSERT_EQ(kill(c.group ? -group.server() : group.server(), c.sig), 0);
    EXPECT_EQ(wait_exit(player, 120), 1) << slurp(files.path() + "/err.txt");
    group.reap();
    EXPECT_EQ(entries(tmp), std::vector<std::string>{}) << "left in the temporary folder";
    EXPECT_EQ(shm_entries(scope), std::vector<std::string>{}) << "left in /dev/shm";
  }
}

}  // namespace
