// Later starts of the player (offscreen, each test in a display scope of its own): the file goes
// to the running player as an absolute path made against the later start's folder, a line too
// long for the hand-over block is an error of the later start, the command line's own words
// (--version, unknown "--" words) end the start before any hand-over, and players on two
// displays of one user each run on their own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "model_files.h"
#include "player/shell/SingleInstance.h"
#include "process_util.h"

namespace fs = std::filesystem;

namespace {

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Players in one folder, on a display (scope) of their own that no other player of the user has.
class LaterStarts : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(tmp.path().empty()); }
  std::vector<std::string> env(const std::string& display) const {
    return {"QT_QPA_PLATFORM=offscreen", "DISPLAY=", "WAYLAND_DISPLAY=" + display, "OXU_DIALOGS_AUTOCLOSE=1",
            "TMPDIR=" + tmp.path(), "XDG_RUNTIME_DIR=" + tmp.path(), "XDG_CONFIG_HOME=" + tmp.path()};
  }
  Child start(const std::vector<std::string>& args, const std::string& tag, const std::string& display,
              const std::string& cwd = std::string()) {
    std::vector<std::string> all = {OXU_PLAYER_EXE};
    all.insert(all.end(), args.begin(), args.end());
    return spawn(all, env(display), tmp.path() + "/" + tag + ".out", tmp.path() + "/" + tag + ".err", cwd);
  }
  // A running player on `display` that has opened `model`.
  Child first_player(const std::string& display, const std::string& tag) {
    const std::string model = tmp.file(tag + ".kd", modelfiles::model("KDNAME First\n"));
    Child first = start({model}, tag, display);
    EXPECT_TRUE(wait_for_text(first.out, "Setting KD file to [" + model + "]", 60)) << slurp(first.err);
    return first;
  }
  modelfiles::TempDir tmp{"later"};
  const std::string display = "oxu-test-" + new_uuid_string();
};

TEST_F(LaterStarts, TheRunningPlayerOpensTheFileByItsAbsolutePath) {
  Child first = first_player(display, "first");
  const std::string root = fs::canonical(tmp.path()).string();
  fs::create_directories(root + "/models/only");
  tmp.file("models/only/--named.kd", "");  // a name that starts with "--" but names a file
  struct Case {
    const char *folder, *argument;
    std::string opened;
  } cases[] = {
      {"models/only", "example.kd", root + "/models/only/example.kd"},
      {"models/only", "./dot.kd", root + "/models/only/dot.kd"},
      {"models/only", "../up.kd", root + "/models/up.kd"},
      {"models/only", "/elsewhere/abs.kd", "/elsewhere/abs.kd"},
      {"models", "a b.kd", root + "/models/a b.kd"},
      {"models", "site-development.kd", root + "/models/site-development.kd"},
      {"models", "x-newwindow.kd", root + "/models/x-newwindow.kd"},
      {"models", "-x.kd", root + "/models/-x.kd"},
      {"models", "./-y.kd", root + "/models/-y.kd"},
      {"models/only", "--named.kd", root + "/models/only/--named.kd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    Child later = start({c.argument}, "later", display, root + "/" + c.folder);
    EXPECT_EQ(wait_exit(later, 60), 0) << "a later start ends: " << slurp(later.err);
    EXPECT_TRUE(wait_for_text(first.out, "Setting KD file to [" + c.opened + "]\n", 30)) << slurp(first.out);
  }
  // A path that the folder makes longer than the block holds: an error of the later start, and
  // the running player is not woken (the next file is the next it opens).
  const std::string name(220, 'n');
  Child too_long = start({name + ".kd"}, "long", display, root + "/models/only");
  EXPECT_EQ(wait_exit(too_long, 60), 2);
  const std::string said = slurp(too_long.err);
  EXPECT_NE(said.find("too long to hand over"), std::string::npos) << said;
  EXPECT_NE(said.find(root + "/models/only/" + name + ".kd"), std::string::npos) << said;
  const std::size_t opened = count_of(slurp(first.out), "Setting KD file to [");
  Child next = start({"next.kd"}, "next", display, root);
  EXPECT_EQ(wait_exit(next, 60), 0);
  EXPECT_TRUE(wait_for_text(first.out, "Setting KD file to [" + root + "/next.kd]", 30));
  EXPECT_EQ(count_of(slurp(first.out), "Setting KD file to ["), opened + 1) << slurp(first.out);
  kill(first.pid, SIGTERM);
  EXPECT_EQ(wait_exit(first, 60), 1);
}

TEST_F(LaterStarts, VersionAndUnknownOptionsEndTheStartBeforeAnyHandOver) {
  Child first = first_player(display, "first");
  Child version = start({"--version"}, "version", display);
  EXPECT_EQ(wait_exit(version, 60), 0);
  const std::string out = slurp(version.out);
  EXPECT_EQ(out.rfind("oxu_ikv ", 0), 0u) << out;
  EXPECT_NE(out.find("Version 10.0"), std::string::npos) << out;
  for (const char* word : {"--nope", "--help-me"}) {
    Child unknown = start({"/m/a.kd", word}, "unknown", display, tmp.path());
    EXPECT_EQ(wait_exit(unknown, 60), 2) << word;
    const std::string err = slurp(unknown.err);
    EXPECT_NE(err.find(std::string("unknown option ") + word), std::string::npos) << err;
    EXPECT_NE(err.find("Usage: oxu_ikv"), std::string::npos) << err;
    EXPECT_EQ(slurp(unknown.out), "");
  }
  Child help = start({"/m/b.kd", "--help"}, "help", display);
  EXPECT_EQ(wait_exit(help, 60), 0);
  EXPECT_NE(slurp(help.out).find("--version"), std::string::npos);
  // None of them reached the running player: it opened only its own file.
  kill(first.pid, SIGTERM);
  EXPECT_EQ(wait_exit(first, 60), 1);
  EXPECT_EQ(count_of(slurp(first.out), "Setting KD file to ["), 1u) << slurp(first.out);
}

TEST_F(LaterStarts, TwoDisplaysOfOneUserEachRunTheirOwnPlayer) {
  const std::string other = "oxu-test-" + new_uuid_string();
  Child a = first_player(display, "a");
  Child b = first_player(other, "b");
  EXPECT_EQ(waitpid(b.pid, nullptr, WNOHANG), 0) << "the second display's player runs: " << slurp(b.err);
  // A later start goes to the player of its own display only.
  Child later = start({"/m/to-b.kd"}, "later", other);
  EXPECT_EQ(wait_exit(later, 60), 0);
  EXPECT_TRUE(wait_for_text(b.out, "Setting KD file to [/m/to-b.kd]", 30)) << slurp(b.out);
  for (Child* p : {&a, &b}) {
    kill(p->pid, SIGTERM);
    EXPECT_EQ(wait_exit(*p, 60), 1);
  }
  EXPECT_EQ(slurp(a.out).find("to-b.kd"), std::string::npos) << slurp(a.out);
}

}  // namespace
