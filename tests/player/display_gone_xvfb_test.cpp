// The player on a display that goes away under it: its X server ended alone, or a signal to a
// process group that holds the server and the player (as Ctrl+C in a terminal running xvfb-run
// sends). Either way the player ends with exit code 1 and leaves nothing in its temporary folder
// (its private run-time folder, its extract folder) nor its single-instance objects in /dev/shm.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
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
