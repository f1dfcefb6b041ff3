// The run-time helper library: its date functions, its flash message, and the start-up binding
// that ends the player with exit code -1 when the library or one of its entry points is missing.
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>
#include <dirent.h>
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dialogs/modal_driver.h"
#include "model_files.h"
#include "player/shell/Oxu4AVBinding.h"
#include "player/shell/SingleInstance.h"
#include "process_util.h"
#include "unshown_dialogs.h"

namespace fs = std::filesystem;

namespace {

const std::string kLib = std::string(OXU_BUILD_DIR) + "/lib/";

TEST(HelperLibrary, BindsAllEntryPointsAndDatesReadBack) {
  EXPECT_EQ(BindOxu4AV(kLib + "nothing-here.so"), 0);
  EXPECT_EQ(BindOxu4AV(""), 0) << "no name is no library (not the program itself)";
  EXPECT_EQ(BindOxu4AV(kLib + "liboxu4av_incomplete.so"), -1);
  EXPECT_EQ(pShowMessage, nullptr) << "no partial binding remains";
  ASSERT_EQ(BindOxu4AV(kLib + "liboxu4av.so"), 1);
  double day = 0;
  ASSERT_EQ(pDatePartsToNumber(&day, 6, 18, 2012), 1);
  EXPECT_DOUBLE_EQ(day, 41078.0);
  char text[64], second[64];
  ASSERT_EQ(pNumberToTimeStrFormat(text, day, "c", second), 1);
  EXPECT_STREQ(text, "6/18/2012");
  EXPECT_EQ(pDatePartsToNumber(&day, 13, 1, 2012), 0);
  EXPECT_EQ(pNumberToTimeStrFormat(text, 1e300, "c", second), 0);
  EXPECT_EQ(pShowMessage(0, 0, 400, 100, 1, 50, "no windows without an application"), 0);
}

// An installation folder with `program` (the player or its test build, as bin/oxu_ikv) and the
// build's libraries, the helper library replaced by `helper` (or left out when empty); removed as
// the object goes, however the test ends.
class Install {
 public:
  Install(const std::string& helper, const std::string& program) {
    char tmpl[] = "/tmp/oxu-install-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
      ADD_FAILURE() << "no temporary folder";
      return;
    }
    root_ = tmpl;
    fs::create_directories(root_ + "/bin");
    fs::create_directories(root_ + "/lib");
    fs::copy_file(program, root_ + "/bin/oxu_ikv");
    for (const auto& e : fs::directory_iterator(kLib)) {
      std::string name = e.path().filename().string();
      if (name.rfind("liboxu4av", 0) == 0) continue;
      fs::create_symlink(e.path(), root_ + "/lib/" + name);
    }
    if (!helper.empty()) fs::create_symlink(kLib + helper, root_ + "/lib/liboxu4av.so");
  }
  ~Install() {
    std::error_code ignored;
    if (!root_.empty()) fs::remove_all(root_, ignored);
  }
  Install(const Install&) = delete;
  Install& operator=(const Install&) = delete;
  const std::string& root() const { return root_; }

 private:
  std::string root_;
};

// The opens of the objects in /dev/shm whose names hold `part`, as they come: an object that a
// process holds only for an instant is seen all the same.
class ShmOpens {
 public:
  explicit ShmOpens(std::string part) : part_(std::move(part)), fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0 && inotify_add_watch(fd_, "/dev/shm", IN_OPEN) < 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~ShmOpens() {
    if (fd_ >= 0) close(fd_);
  }
  ShmOpens(const ShmOpens&) = delete;
  ShmOpens& operator=(const ShmOpens&) = delete;
  bool watching() const { return fd_ >= 0; }
  // Whether such an object was opened since the watch began (a LoadDeadline of `seconds`).
  bool wait(double seconds) {
    return wait_until([this] { return opened(); }, seconds);
  }

 private:
  bool opened() {
    alignas(inotify_event) char buf[4096];
    bool seen = false;
    for (ssize_t n; (n = read(fd_, buf, sizeof buf)) > 0;) {
      for (char* at = buf; at < buf + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        seen = seen || (event->len > 0 && std::string(event->name).find(part_) != std::string::npos);
        at += sizeof(inotify_event) + event->len;
      }
    }
    return seen;
  }

  std::string part_;
  int fd_;
};

// The library is looked for only beside the program: with the program's folder unknown it is
// missing, whatever lies in the current folder's ../lib.
TEST(HelperLibrary, OnlyTheProgramsOwnFolderIsSearched) {
  EXPECT_EQ(ProgramFolder(), fs::canonical("/proc/self/exe").parent_path().string());
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string here = fs::current_path().string();
  fs::current_path(std::string(OXU_BUILD_DIR) + "/bin");  // ./../lib holds the library
  EXPECT_EXIT(
      {
        close_dialogs_unshown();
        LoadOxu4AVFrom("");
      },
      testing::ExitedWithCode(255), "Error!: Error loading Oxu4AV.dll.  Aborting.");
  fs::current_path(here);
}

TEST(HelperLibrary, MissingLibraryOrEntryPointEndsStartUpWithMinusOne) {
  struct Case {
    const char* helper;
    const char* message;
  } cases[] = {{"", "Error loading Oxu4AV.dll.  Aborting."},
               {"liboxu4av_incomplete.so", "Error loading functions from Oxu4AV.dll.  Aborting."}};
  for (const Case& c : cases) {
    const Install install(c.helper, OXU_PLAYER_PROBE);
    const std::string& root = install.root();
    Child p = spawn({root + "/bin/oxu_ikv", "-newwindow"}, {"QT_QPA_PLATFORM=offscreen"}, root + "/out", root + "/err");
    ASSERT_GT(p.pid, 0);
    EXPECT_EQ(wait_exit(p, 60), 255) << c.message;
    EXPECT_NE(slurp(root + "/err").find(std::string("Error!: ") + c.message), std::string::npos)
        << slurp(root + "/err");
  }
}

// The program's own boxes always show: OXU_DIALOGS_AUTOCLOSE left in a user's environment (as
// test builds of the player once read) hides nothing. The box that says the library is missing
// stays until the start is ended, which then fails with -1.
TEST(HelperLibrary, TheProgramsErrorBoxStaysWhateverTheEnvironmentSays) {
  const Install install("", OXU_PLAYER_EXE);
  const std::string& root = install.root();
  // The box's fonts stay allocated in the font library when the start ends with exit(): no leak
  // check.
  Child p = spawn({root + "/bin/oxu_ikv", "-newwindow"},
                  {"QT_QPA_PLATFORM=offscreen", "OXU_DIALOGS_AUTOCLOSE=1",
                   "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:strict_string_checks=1:intercept_tls_get_addr=0"},
                  root + "/out", root + "/err");
  ASSERT_TRUE(wait_for_text(root + "/err", "Error!: Error loading Oxu4AV.dll.  Aborting.", 60)) << slurp(root + "/err");
  int status = 0;
  EXPECT_FALSE(wait_until([&] { return waitpid(p.pid, &status, WNOHANG) == p.pid; }, 2)) << "the box closed by itself\n"
                                                                                         << slurp(root + "/err");
  kill(p.pid, SIGTERM);
  EXPECT_EQ(wait_exit(p, 60), 255) << slurp(root + "/err");
}

// A later start that waits on a first start which then fails (no helper library; its error box
// stays open until the first is ended) takes its line back and becomes the player itself: its file
// is opened, never reported handed over and dropped.
TEST(HelperLibrary, ALaterStartWaitingOnAFirstThatCannotStartBecomesThePlayer) {
  const Install install("", OXU_PLAYER_EXE);
  modelfiles::TempDir tmp("edge");
  const std::string scope = "oxu-test-" + new_uuid_string();
  const ShmObjectsGuard objects(scope);
  const std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen",     "DISPLAY=",
                                        "WAYLAND_DISPLAY=" + scope,      "TMPDIR=" + tmp.path(),
                                        "XDG_RUNTIME_DIR=" + tmp.path(), "XDG_CONFIG_HOME=" + tmp.path()};
  // The box's fonts stay allocated in the font library when the start ends with exit(): no leak
  // check for the first.
  std::vector<std::string> first_env = env;
  first_env.push_back("ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:strict_string_checks=1:intercept_tls_get_addr=0");
  Child first =
      spawn({install.root() + "/bin/oxu_ikv"}, first_env, tmp.path() + "/first.out", tmp.path() + "/first.err");
  // The first has its objects, and has closed its queue, when its box shows.
  ASSERT_TRUE(wait_for_text(first.err, "Error!: Error loading Oxu4AV.dll.  Aborting.", 60)) << slurp(first.err);
  // From now on only the later start opens the scope's objects: once it has, it waits on the first
  // (it looks again and again, each time for an instant).
  ShmOpens opens(scope);
  ASSERT_TRUE(opens.watching()) << std::strerror(errno);
  const std::string model = tmp.file("later.kd", modelfiles::model("KDNAME Later\n"));
  Child later =
      spawn({OXU_PLAYER_PROBE, "-showconsole", model}, env, tmp.path() + "/later.out", tmp.path() + "/later.err");
  ASSERT_TRUE(opens.wait(60)) << slurp(later.err);
  kill(first.pid, SIGTERM);  // closes the error box: the first ends as the library is missing
  EXPECT_EQ(wait_exit(first, 60), 255) << slurp(first.err);
  EXPECT_TRUE(wait_for_text(later.out, "Setting KD file to [" + model + "]", 60)) << slurp(later.err);
  kill(later.pid, SIGTERM);
  EXPECT_EQ(wait_exit(later, 60), 1) << slurp(later.err);
  EXPECT_EQ(slurp(later.err).find("did not take over"), std::string::npos) << slurp(later.err);
}

// The flash window showing `text`, when one is on screen.
QLabel* flash_showing(const QString& text) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* label = qobject_cast<QLabel*>(w); label != nullptr && label->isVisible() && label->text() == text)
      return label;
  return nullptr;
}

// A flash that would stay for weeks goes by a click on it, or by Esc wherever the keyboard is;
// a new flash takes the place of one still shown.
TEST(HelperLibrary, AFlashGoesByAClickOrEscAndANewOneTakesItsPlace) {
  OffscreenApp();
  ASSERT_EQ(BindOxu4AV(kLib + "liboxu4av.so"), 1);
  QWidget window;
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60000));

  ASSERT_EQ(pFlashMessage(10, 10, 400, 100, 2000000000, "clicked"), 1);
  QLabel* shown = flash_showing("clicked");
  ASSERT_NE(shown, nullptr);
  QTest::mouseClick(shown, Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(flash_showing("clicked") == nullptr, 60000);

  ASSERT_EQ(pFlashMessage(10, 10, 400, 100, 2000000000, "escaped"), 1);
  ASSERT_NE(flash_showing("escaped"), nullptr);
  QTest::keyClick(&window, Qt::Key_Escape);
  QTRY_VERIFY_WITH_TIMEOUT(flash_showing("escaped") == nullptr, 60000);

  ASSERT_EQ(pFlashMessage(10, 10, 400, 100, 2000000000, "first"), 1);
  ASSERT_EQ(pFlashMessage(10, 10, 400, 100, 2000000000, "second"), 1);
  EXPECT_EQ(flash_showing("first"), nullptr);
  ASSERT_NE(flash_showing("second"), nullptr);
  QTest::keyClick(&window, Qt::Key_Escape);
  QTRY_VERIFY_WITH_TIMEOUT(flash_showing("second") == nullptr, 60000);
}

}  // namespace
