// The player ended by SIGTERM, SIGINT or SIGHUP (offscreen) leaves as on a normal close: exit code
// 1 and its temporary folder gone, also when the signal comes while it is still starting or while a
// message box is open; at start it removes this user's folders of ended players and keeps those of
// running ones, links and folders without an owner record. --help prints the usage and ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "model_files.h"
#include "process_util.h"

namespace fs = std::filesystem;

namespace {

// The start time field of /proc/<pid>/stat.
std::string start_of(pid_t pid) {
  std::string line = slurp("/proc/" + std::to_string(pid) + "/stat");
  std::istringstream fields(line.substr(line.rfind(')') + 1));
  std::string field;
  for (int i = 3; i <= 22; ++i) fields >> field;
  return field;
}

std::vector<std::string> tavo_folders(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind("tavo-", 0) == 0) names.push_back(e.path().filename());
  return names;
}

// The player's test build (its dialogs close unshown) on `model`, offscreen, with its temporary
// folder and settings in `tmp`.
Child start_player(const modelfiles::TempDir& tmp, const std::string& model) {
  return spawn({OXU_PLAYER_PROBE, "-newwindow", model},
               {"QT_QPA_PLATFORM=offscreen", "TMPDIR=" + tmp.path(),
                "XDG_RUNTIME_DIR=" + tmp.path(), "XDG_CONFIG_HOME=" + tmp.path()},
               tmp.path() + "/out.txt", tmp.path() + "/err.txt");
}

void plant(const std::string& dir, const std::string& name, const std::string& owner) {
  fs::create_directory(dir + "/" + name);
  std::ofstream(dir + "/" + name + "/script.kdv") << "KDV_START\nKDV_END\n";
  if (!owner.empty()) std::ofstream(dir + "/" + name + "/owner") << owner;
}

TEST(ExitSignals, EachEndsThePlayerAsACloseAndStaleFoldersGoAtStart) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    modelfiles::TempDir tmp("signals");
    const std::string model = tmp.file("site.kd", modelfiles::model("KDNAME Site\nKDV_START\nNAME Tour\nKDV_END\n"));
    // A folder of an ended process, one whose process id now names another process, one of a
    // running process (this test), one without a record and a link to a folder.
    plant(tmp.path(), "tavo-ended0", "999999999 12345\n");
    plant(tmp.path(), "tavo-reused", std::to_string(getpid()) + " 1\n");
    plant(tmp.path(), "tavo-alive0", std::to_string(getpid()) + " " + start_of(getpid()) + "\n");
    plant(tmp.path(), "tavo-norec0", "");
    plant(tmp.path(), "target", "999999999 1\n");
    fs::create_directory_symlink(tmp.path() + "/target", tmp.path() + "/tavo-link00");

    Child player = start_player(tmp, model);
    ASSERT_GT(player.pid, 0);
    // The model's scripts are extracted into the player's own folder.
    const bool made = wait_until(
        [&] {
          for (const auto& name : tavo_folders(tmp.path()))
            if (fs::exists(tmp.path() + "/" + name + "/Tour.kdv")) return true;
          return false;
        },
        60);
    ASSERT_TRUE(made) << slurp(tmp.path() + "/err.txt");
    // Left: the player's own folder and the three that are not stale.
    auto left = tavo_folders(tmp.path());
    std::sort(left.begin(), left.end());
    const std::vector<std::string> kept = {"tavo-alive0", "tavo-link00", "tavo-norec0"};
    std::vector<std::string> others;
    std::set_difference(left.begin(), left.end(), kept.begin(), kept.end(), std::back_inserter(others));
    EXPECT_EQ(left.size(), 4u);
    ASSERT_EQ(others.size(), 1u);
    EXPECT_TRUE(fs::exists(tmp.path() + "/" + others[0] + "/owner")) << "the folder records its owner";
    EXPECT_TRUE(fs::exists(tmp.path() + "/target/owner")) << "a link is never followed";

    kill(player.pid, sig);
    EXPECT_EQ(wait_exit(player, 60), 1) << slurp(tmp.path() + "/err.txt");
    left = tavo_folders(tmp.path());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, kept);
  }
}

// Whether process `pid` has its own handler for `sig` (the SigCgt mask of /proc/<pid>/status).
bool catches(pid_t pid, int sig) {
  std::istringstream status(slurp("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);)
    if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1u;
  return false;
}

TEST(ExitSignals, ASignalWhileStartingEndsThePlayerAsACloseOnceItRuns) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    modelfiles::TempDir tmp("early");
    const std::string model = tmp.file("site.kd", modelfiles::model("KDNAME Site\nKDV_START\nNAME Tour\nKDV_END\n"));
    // The test build of the program waits on this fifo right after its handlers are installed.
    const std::string hold = tmp.path() + "/hold";
    ASSERT_EQ(mkfifo(hold.c_str(), 0600), 0);
    Child player = spawn({OXU_PLAYER_PROBE, "-newwindow", model},
                         {"QT_QPA_PLATFORM=offscreen", "TMPDIR=" + tmp.path(),
                          "XDG_RUNTIME_DIR=" + tmp.path(), "XDG_CONFIG_HOME=" + tmp.path(), "OXU_START_HOLD=" + hold},
                         tmp.path() + "/out.txt", tmp.path() + "/err.txt");
    ASSERT_GT(player.pid, 0);
    // A writer's end opens once the player holds the reading end.
    int writer = -1;
    ASSERT_TRUE(wait_until(
        [&] {
          writer = open(hold.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
          return writer >= 0;
        },
        60))
        << slurp(tmp.path() + "/err.txt");
    // Held: the handlers are there, the helper library is not loaded yet.
    EXPECT_TRUE(catches(player.pid, sig)) << "the handlers are installed first thing";
    EXPECT_EQ(slurp("/proc/" + std::to_string(player.pid) + "/maps").find("liboxu4av"), std::string::npos);
    kill(player.pid, sig);
    ASSERT_EQ(write(writer, "g", 1), 1);
    close(writer);
    EXPECT_EQ(wait_exit(player, 60), 1) << slurp(tmp.path() + "/err.txt");
    EXPECT_EQ(tavo_folders(tmp.path()), std::vector<std::string>{}) << "the folder made while starting is gone";
  }
}

// A message box holds its own loop: a termination request closes it and then the player, as
// the user's close does, for each signal.
TEST(ExitSignals, EndThePlayerWhileAMessageBoxIsOpen) {
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(sig));
    modelfiles::TempDir tmp("box");
    const std::string body = modelfiles::flipbook_body();
    const std::string cut = tmp.file("cut.kd", body.substr(0, body.size() / 2));
    // The program itself: the box stays open until something closes it.
    Child player = spawn({OXU_PLAYER_EXE, "-newwindow", cut},
                         {"QT_QPA_PLATFORM=offscreen", "TMPDIR=" + tmp.path(), "XDG_RUNTIME_DIR=" + tmp.path(),
                          "XDG_CONFIG_HOME=" + tmp.path()},
                         tmp.path() + "/out.txt", tmp.path() + "/err.txt");
    ASSERT_GT(player.pid, 0);
    ASSERT_TRUE(wait_for_text(tmp.path() + "/err.txt", "could not be opened", 60)) << slurp(tmp.path() + "/err.txt");
    kill(player.pid, sig);
    EXPECT_EQ(wait_exit(player, 10), 1) << slurp(tmp.path() + "/err.txt");
    EXPECT_EQ(tavo_folders(tmp.path()), std::vector<std::string>{}) << "the normal close ran";
  }
}

// The program itself has no start hold: a fifo named in OXU_START_HOLD (left in a user's
// environment, say) is not waited on.
TEST(CommandLineHelp, PrintsTheUsageAndEndsWithZero) {
  modelfiles::TempDir tmp("help");
  const std::string hold = tmp.path() + "/hold";
  ASSERT_EQ(mkfifo(hold.c_str(), 0600), 0);
  for (const char* option : {"--help", "-h"}) {
    Child player = spawn({OXU_PLAYER_EXE, option},
                         {"QT_QPA_PLATFORM=offscreen", "TMPDIR=" + tmp.path(), "OXU_START_HOLD=" + hold},
                         tmp.path() + "/out.txt", tmp.path() + "/err.txt");
    ASSERT_GT(player.pid, 0);
    EXPECT_EQ(wait_exit(player, 60), 0) << option;
    const std::string out = slurp(tmp.path() + "/out.txt");
    EXPECT_EQ(out.rfind("Usage: oxu_ikv ", 0), 0u) << out;
    EXPECT_NE(out.find("F11"), std::string::npos) << out;
  }
}

}  // namespace
