// Starts of the player (offscreen, each test in a display scope of its own): the file goes to the
// running player as the word given, made absolute against the later start's folder; a line too
// long for the hand-over block, more than one file and unknown "--" words are errors of the later
// start before any hand-over; players on two displays of one user each run on their own; a start
// without a display says so and makes nothing; a single instance that cannot be had is said and
// the player runs on its own; the diagnostics show only with -showconsole. Later starts in a burst
// each hand their file over once; one that the running player does not take, or cannot open, says
// so and fails; a player ended at any moment of a hand-over leaves its file opened once.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "model_files.h"
#include "platform/NamedObjects.h"
#include "player/shell/SingleInstance.h"
#include "process_util.h"

namespace fs = std::filesystem;

namespace {

// Whether the main thread of `pid` waits for events longer than `ms` milliseconds, or without a
// time limit (x86-64 system call numbers; false while it runs). A wait with a time limit that a
// tracer or a stop interrupted goes on as restart_syscall, whose arguments no longer tell the
// limit: it counts as the wait it goes on.
bool waits_longer_than(pid_t pid, int ms) {
  std::istringstream in(slurp("/proc/" + std::to_string(pid) + "/syscall"));
  long call = -1;
  if (!(in >> call)) return false;
  if (call == 219) return true;  // restart_syscall
  std::string fds, count, limit;
  if (!(in >> fds >> count >> limit)) return false;
  const unsigned long long value = std::stoull(limit, nullptr, 16);
  if (call == 7) {  // poll(fds, count, milliseconds or -1)
    const int32_t wait = static_cast<int32_t>(value);
    return wait == -1 || wait > ms;
  }
  if (call == 271) return value == 0;  // ppoll(fds, count, no time, ...)
  return false;
}

// Stops `pid` (a child of this test) and waits until it stands still: a stop lands on each of its
// threads only as that thread next runs, and one woken meanwhile (its listener, by a later start)
// would still take a line.
void stop_child(pid_t pid) {
  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
  ASSERT_TRUE(WIFSTOPPED(status));
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// An object of a single instance planted so that it cannot be used, and what a start says of it.
struct RefusedObject {
  const char* object;
  mode_t mode;
  uid_t owner;  // 0: this user
  std::string said;
  off_t size = 0;
};

// The objects of this test's display scope in /dev/shm.
std::vector<std::string> scope_objects(const std::string& scope) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator("/dev/shm"))
    if (entry.path().filename().string().find(scope) != std::string::npos) found.push_back(entry.path().filename());
  std::sort(found.begin(), found.end());
  return found;
}

// Players in one folder, on a display (scope) of their own that no other player of the user has.
class LaterStarts : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(tmp.path().empty()); }
  std::vector<std::string> env(const std::string& display) const {
    std::vector<std::string> all = {"QT_QPA_PLATFORM=offscreen",     "DISPLAY=",
                                    "WAYLAND_DISPLAY=" + display,    "TMPDIR=" + tmp.path(),
                                    "XDG_RUNTIME_DIR=" + tmp.path(), "XDG_CONFIG_HOME=" + tmp.path()};
    all.insert(all.end(), more_env.begin(), more_env.end());
    return all;
  }
  // The single instance's shared block of `display`, as a file.
  static std::string block_file(const std::string& display) {
    return "/dev/shm/oxu-" + std::to_string(geteuid()) + "-w" + display + "-" +
           SingleInstanceData::ObjectName(kPlayerInstanceId, "Data-Mapping-File");
  }
  Child start(const std::vector<std::string>& args, const std::string& tag, const std::string& display,
              const std::string& cwd = std::string()) {
    std::vector<std::string> all = {OXU_PLAYER_PROBE};
    all.insert(all.end(), args.begin(), args.end());
    return spawn(all, env(display), tmp.path() + "/" + tag + ".out", tmp.path() + "/" + tag + ".err", cwd);
  }
  // A running player on `display` that has opened `model`.
  Child first_player(const std::string& display, const std::string& tag) {
    const std::string model = tmp.file(tag + ".kd", modelfiles::model("KDNAME First\n"));
    Child first = start({"-showconsole", model}, tag, display);
    EXPECT_TRUE(wait_for_text(first.out, "Setting KD file to [" + model + "]", 60)) << slurp(first.err);
    return first;
  }
  // The next start's file comes next to `first` (a running player): the file `withdrawn` never
  // does; then `first` is closed.
  void next_comes_and_never(Child& first, const std::string& withdrawn) {
    const std::string next = tmp.file("next.kd", modelfiles::model("KDNAME Next\n"));
    Child after = start({next}, "next", display);
    EXPECT_EQ(wait_exit(after, 60), 0) << slurp(after.err);
    EXPECT_TRUE(wait_for_text(first.out, "Setting KD file to [" + next + "]", 60)) << slurp(first.out);
    EXPECT_EQ(slurp(first.out).find(withdrawn), std::string::npos) << slurp(first.out);
    kill(first.pid, SIGTERM);
    EXPECT_EQ(wait_exit(first, 60), 1);
  }
  // A single instance whose object `c` is planted so that it cannot be used.
  void refused_object(const RefusedObject& c) {
    const std::string scope = "oxu-test-" + new_uuid_string();
    const std::string refused = "/oxu-" + std::to_string(geteuid()) + "-w" + scope + "-" +
                                SingleInstanceData::ObjectName(kPlayerInstanceId, c.object);
    const int fd = shm_open(refused.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0) << refused;
    ASSERT_EQ(fchmod(fd, c.mode), 0);
    if (c.owner != 0) {
      ASSERT_EQ(fchown(fd, c.owner, c.owner), 0);
    }
    const std::string content(static_cast<std::size_t>(c.size), 'k');
    ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    const std::string a = tmp.file("a.kd", modelfiles::model("KDNAME A\n"));
    const std::string b = tmp.file("b.kd", modelfiles::model("KDNAME B\n"));
    Child first = start({"-showconsole", a}, "a", scope);
    Child second = start({"-showconsole", b}, "b", scope);
    for (auto* p : {&first, &second}) {
      const std::string model = p == &first ? a : b;
      EXPECT_TRUE(wait_for_text(p->out, "Setting KD file to [" + model + "]", 60)) << slurp(p->err);
      const std::string err = slurp(p->err);
      EXPECT_NE(err.find("runs on its own"), std::string::npos) << err;
      EXPECT_NE(err.find("/dev/shm" + refused + " " + c.said), std::string::npos) << err;
    }
    EXPECT_EQ(scope_objects(scope), std::vector<std::string>{refused.substr(1)})
        << "only the refused object, while both run";
    for (auto* p : {&first, &second}) {
      kill(p->pid, SIGTERM);
      EXPECT_EQ(wait_exit(*p, 60), 1);
    }
    // Left as it was: neither resized nor written.
    struct stat st;
    ASSERT_EQ(fstat(fd, &st), 0);
    EXPECT_EQ(st.st_size, c.size);
    std::string now(content.size(), '\0');
    EXPECT_EQ(pread(fd, now.data(), now.size(), 0), static_cast<ssize_t>(now.size()));
    EXPECT_EQ(now, content);
    close(fd);
    shm_unlink(refused.c_str());
    EXPECT_EQ(scope_objects(scope), std::vector<std::string>{}) << "left in /dev/shm";
  }
  modelfiles::TempDir tmp{"later"};
  const std::string display = "oxu-test-" + new_uuid_string();
  std::vector<std::string> more_env;  // for the starts from now on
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
      {"models", "q\"x.kd", root + "/models/q\"x.kd"},
      {"models", " lead.kd", root + "/models/ lead.kd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    Child later = start({c.argument}, "later", display, root + "/" + c.folder);
    // None of them is a model the player can open: each start ends saying so, by the path it sent.
    EXPECT_EQ(wait_exit(later, 60), 2) << "a later start ends: " << slurp(later.err);
    EXPECT_NE(slurp(later.err).find("could not open the file " + c.opened + ": "), std::string::npos)
        << slurp(later.err);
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
  EXPECT_EQ(wait_exit(next, 60), 2);
  EXPECT_TRUE(wait_for_text(first.out, "Setting KD file to [" + root + "/next.kd]", 30));
  EXPECT_EQ(count_of(slurp(first.out), "Setting KD file to ["), opened + 1) << slurp(first.out);
  kill(first.pid, SIGTERM);
  EXPECT_EQ(wait_exit(first, 60), 1);
}

// Idle, the player does not wake for the network's file timer, which only matters while a file,
// title or raise request waits for the router: its main thread waits longer than the timer's half
// second (Qt's own font cache may keep a timer of some seconds for a while). A later start wakes
// it and its file is opened at once.
TEST_F(LaterStarts, AnIdlePlayerSleepsThroughTheFileTimerAndStillTakesTheNextFile) {
#if !defined(__x86_64__)
  GTEST_SKIP() << "reads the main thread's system call by its x86-64 number";
#endif
  Child first = first_player(display, "first");
  if (slurp("/proc/" + std::to_string(first.pid) + "/syscall").empty())
    GTEST_SKIP() << "this user may not read another process's system call";
  EXPECT_TRUE(wait_until([&] { return waits_longer_than(first.pid, 1000); }, 60))
      << slurp("/proc/" + std::to_string(first.pid) + "/syscall");
  const std::string next = tmp.file("next.kd", modelfiles::model("KDNAME Next\n"));
  Child later = start({next}, "later", display);
  EXPECT_EQ(wait_exit(later, 60), 0) << slurp(later.err);
  EXPECT_TRUE(wait_for_text(first.out, "Setting KD file to [" + next + "]", 30)) << slurp(first.out);
  EXPECT_TRUE(wait_until([&] { return waits_longer_than(first.pid, 1000); }, 60)) << "idle again";
  kill(first.pid, SIGTERM);
  EXPECT_EQ(wait_exit(first, 60), 1);
}

TEST_F(LaterStarts, VersionUnknownOptionsAndSeveralFilesEndTheStartBeforeAnyHandOver) {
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
  // More than one file: usage on standard error, exit code 2, nothing handed over.
  const std::vector<std::vector<std::string>> several = {{"a.kd", "b.kd"}, {"-h", "x.kd"}, {"x", "-dev", "y.kd"}};
  for (const auto& words : several) {
    Child two = start(words, "two", display, tmp.path());
    EXPECT_EQ(wait_exit(two, 60), 2) << words.front();
    const std::string err = slurp(two.err);
    EXPECT_NE(err.find("one file at a time"), std::string::npos) << err;
    EXPECT_NE(err.find("\"" + words.back() + "\""), std::string::npos) << err;
    EXPECT_NE(err.find("Usage: oxu_ikv"), std::string::npos) << err;
  }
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
  EXPECT_EQ(wait_exit(later, 60), 2) << "not there: " << slurp(later.err);
  EXPECT_TRUE(wait_for_text(b.out, "Setting KD file to [/m/to-b.kd]", 30)) << slurp(b.out);
  for (Child* p : {&a, &b}) {
    kill(p->pid, SIGTERM);
    EXPECT_EQ(wait_exit(*p, 60), 1);
  }
  EXPECT_EQ(slurp(a.out).find("to-b.kd"), std::string::npos) << slurp(a.out);
}

// The first start opens the word given (a double quote is part of the name, a file of the name
// without it is not taken), and a later start without a file sends the model on show again.
TEST_F(LaterStarts, TheFirstStartOpensTheWordGivenAndALaterOneSendsItAgain) {
  const std::string quoted = "q\"x.kd";
  tmp.file(quoted, modelfiles::model("KDNAME Quoted\n"));
  tmp.file("qx.kd", modelfiles::model("KDNAME Unquoted\n"));
  Child first = start({"-showconsole", quoted}, "first", display, tmp.path());
  // Made absolute against the start's folder, as a hand-over makes it.
  const std::string root = fs::canonical(tmp.path()).string();
  ASSERT_TRUE(wait_for_text(first.out, "Setting KD file to [" + root + "/" + quoted + "]\n", 60)) << slurp(first.err);
  const std::size_t before = count_of(slurp(first.out), "Setting KD file to [");
  Child later = start({}, "later", display, tmp.path());
  EXPECT_EQ(wait_exit(later, 60), 0) << slurp(later.err);
  EXPECT_TRUE(wait_until([&] { return count_of(slurp(first.out), "Setting KD file to [") > before; }, 30));
  const std::string out = slurp(first.out);
  EXPECT_EQ(out.find("qx.kd"), std::string::npos) << out;
  EXPECT_NE(out.rfind("q\"x.kd]"), out.find("q\"x.kd]")) << "sent again: " << out;
  kill(first.pid, SIGTERM);
  EXPECT_EQ(wait_exit(first, 60), 1);
}

// A first start takes its file word as a hand-over does (leading blanks kept, every word after
// "--" a file); a view script or journal handed over that cannot be played says so once.
TEST_F(LaterStarts, AFirstStartKeepsTheWordAndBadScriptsAndJournalsSaySoOnce) {
  const std::string root = fs::canonical(tmp.path()).string();
  tmp.file("  spaced .kd", modelfiles::model("KDNAME Spaced\n"));
  Child first = start({"-showconsole", "--", "  spaced .kd"}, "first", display, tmp.path());
  ASSERT_TRUE(wait_for_text(first.out, "Setting KD file to [" + root + "/  spaced .kd]\n", 60)) << slurp(first.err);
  const std::string script = tmp.path() + "/missing.kdv";
  const std::string journal = tmp.file("junk.akd", "\x01\x02 no journal\n");
  const std::string scriptBox = "Tavo Model Player: The view script \"" + script +
                                "\" could not be opened. No such file or directory. The model on show stays open.\n";
  const std::string journalBox = "Error: OXUplayJournal: ";
  // The script cannot be opened: its start says so and fails; the journal opens, and fails to play.
  for (const auto& [file, code] : {std::pair{script, 2}, std::pair{journal, 0}, std::pair{script, 2}}) {
    Child later = start({file}, "later", display);
    EXPECT_EQ(wait_exit(later, 60), code) << slurp(later.err);
  }
  // The second script box comes after the journal's errors.
  EXPECT_TRUE(wait_until([&] { return count_of(slurp(first.err), scriptBox) == 2; }, 60)) << slurp(first.err);
  const std::string err = slurp(first.err);
  EXPECT_EQ(count_of(err, journalBox), 1u) << err;
  EXPECT_EQ(err.find("The model file"), std::string::npos) << "the model opened: " << err;
  kill(first.pid, SIGTERM);
  EXPECT_EQ(wait_exit(first, 60), 1);
}

// Later starts in a burst (files opened together from a file manager): each start ends once the
// running player has taken its file, and the player opens each file once.
TEST_F(LaterStarts, ABurstOfLaterStartsHandsOverEachFileOnce) {
  Child first = first_player(display, "first");
  // More starts than the queue holds: the last wait for room.
  constexpr int kStarts = SingleInstanceData::kLines + 4;
  std::vector<std::string> models;
  std::vector<Child> starts;
  for (int i = 0; i < kStarts; ++i) {
    models.push_back(tmp.file("burst" + std::to_string(i) + ".kd", modelfiles::model("KDNAME Burst\n")));
    starts.push_back(start({models.back()}, "burst" + std::to_string(i), display));
  }
  for (Child& later : starts) EXPECT_EQ(wait_exit(later, 60), 0) << slurp(later.err);
  EXPECT_TRUE(wait_until(
      [&] {
        const std::string out = slurp(first.out);
        return std::all_of(models.begin(), models.end(),
                           [&](const std::string& m) { return count_of(out, "Setting KD file to [" + m + "]") > 0; });
      },
      120))
      << slurp(first.out);
  const std::string out = slurp(first.out);
  for (const std::string& m : models) EXPECT_EQ(count_of(out, "Setting KD file to [" + m + "]\n"), 1u) << m;
  kill(first.pid, SIGTERM);
  EXPECT_EQ(wait_exit(first, 60), 1);
}

// A running player that does not answer (stopped here): the later start waits the hand-over
// limit (made short here), says that the player, by its process, does not answer and how long it
// waited, and ends with an error; its file is not opened when the player goes on.
TEST_F(LaterStarts, AHandOverToAPlayerThatDoesNotAnswerIsSaidAndWithdrawn) {
  Child first = first_player(display, "first");
  ASSERT_NO_FATAL_FAILURE(stop_child(first.pid));
  const std::string late = tmp.path() + "/late.kd";
  // The test build's limit, made short; the program itself knows no such variable: it waits its
  // own 5 seconds whatever the environment says.
  const struct {
    const char* program;
    double at_least, below;
  } cases[] = {{OXU_PLAYER_PROBE, 1.5, 5.0}, {OXU_PLAYER_EXE, 5.0, 30.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    std::vector<std::string> environment = env(display);
    environment.push_back(c.program == std::string(OXU_PLAYER_EXE) ? "OXU_HAND_OVER_LIMIT_MS=1"
                                                                   : "OXU_HAND_OVER_LIMIT_MS=1500");
    Child later = spawn({c.program, late}, environment, tmp.path() + "/late.out", tmp.path() + "/late.err");
    EXPECT_EQ(wait_exit(later, 60), 2);
    const std::string said = slurp(later.err);
    const std::string head = "oxu_ikv: the player that is running (process " + std::to_string(first.pid) +
                             ") does not answer (it is stopped or hangs): nothing was handed over; this start "
                             "waited ";
    ASSERT_EQ(said.rfind(head, 0), 0u) << said;
    char* end = nullptr;
    const double seconds = std::strtod(said.c_str() + head.size(), &end);
    EXPECT_EQ(std::string(end), " seconds to hand over the file " + late + "\n") << said;
    EXPECT_GE(seconds, c.at_least) << said;
    EXPECT_LT(seconds, c.below) << said;
  }
  kill(first.pid, SIGCONT);
  next_comes_and_never(first, late);
}

// A handed-over file that the running player cannot open (missing, damaged, a view script that is
// not there): the start ends with exit code 2 and gives the player's reason, the one its message
// box gives; the player goes on with its model.
TEST_F(LaterStarts, AHandedOverFileThatCannotBeOpenedIsSaidByItsStart) {
  Child first = first_player(display, "first");
  const std::string body = modelfiles::flipbook_body();
  for (const std::string& file :
       {tmp.path() + "/gone.kd", tmp.file("cut.kd", body.substr(0, body.size() / 2)), tmp.path() + "/gone.kdv"}) {
    SCOPED_TRACE(file);
    Child later = start({file}, "refused", display);
    EXPECT_EQ(wait_exit(later, 60), 2);
    const std::string said = slurp(later.err);
    const std::string head = "oxu_ikv: the player that is running could not open the file " + file + ": ";
    ASSERT_EQ(said.rfind(head, 0), 0u) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    const std::string reason = said.substr(head.size(), said.size() - head.size() - 1);
    EXPECT_FALSE(reason.empty());
    EXPECT_TRUE(wait_for_text(first.err, "\" could not be opened. " + reason, 60)) << slurp(first.err);
  }
  EXPECT_EQ(waitpid(first.pid, nullptr, WNOHANG), 0) << "the player goes on";
  kill(first.pid, SIGTERM);
  EXPECT_EQ(wait_exit(first, 60), 1);
}

// A handed-over model that opens, whose default view script the player refuses (its box says so):
// the start is told that its file opened and ends with exit code 0.
TEST_F(LaterStarts, AModelWhoseDefaultScriptIsRefusedIsHandedOverAsOpened) {
  Child first = first_player(display, "first");
  const std::string model =
      tmp.file("tour.kd", modelfiles::model("KDNAME Tour\nKDV_START\nNAME Tour\nDEFAULT\nSCENE_COUNT abc\nKDV_END\n"));
  Child later = start({model}, "later", display);
  EXPECT_EQ(wait_exit(later, 60), 0) << slurp(later.err);
  EXPECT_EQ(slurp(later.err), "");
  EXPECT_TRUE(wait_for_text(first.out, "Setting KD file to [" + model + "]", 60)) << slurp(first.out);
  EXPECT_TRUE(wait_for_text(first.err, "could not be opened", 60)) << "the script's box: " << slurp(first.err);
  kill(first.pid, SIGTERM);
  EXPECT_EQ(wait_exit(first, 60), 1);
}

// A player killed while a later start's line waits in the block (stopped first, so that it surely
// takes nothing): the start takes the line back, says that it is the player now, and opens the
// file once; nothing of the killed player is left.
TEST_F(LaterStarts, AStartWhosePlayerIsKilledBecomesThePlayerAndSaysSo) {
  Child first = first_player(display, "first");
  ASSERT_NO_FATAL_FAILURE(stop_child(first.pid));
  const std::string b = tmp.file("b.kd", modelfiles::model("KDNAME B\n"));
  Child later = start({"-showconsole", b}, "later", display);
  ASSERT_TRUE(wait_until([&] { return slurp(block_file(display)).find(b) != std::string::npos; }, 60));
  kill(first.pid, SIGKILL);
  EXPECT_EQ(wait_exit(first, 60), -100 - SIGKILL);
  const std::string opened = "Setting KD file to [" + b + "]";
  EXPECT_TRUE(wait_for_text(later.out, opened, 60)) << slurp(later.err);
  EXPECT_NE(slurp(later.err).find("the player that was running ended before it opened the file " + b +
                                  "; this start is the player now"),
            std::string::npos)
      << slurp(later.err);
  kill(later.pid, SIGTERM);
  EXPECT_EQ(wait_exit(later, 60), 1) << slurp(later.err);
  EXPECT_EQ(count_of(slurp(later.out), opened), 1u) << slurp(later.out);
  EXPECT_EQ(scope_objects(display), std::vector<std::string>{}) << "left in /dev/shm";
}

// A later start stopped with Ctrl+C (SIGINT) while its line waits for a player that takes nothing
// (stopped here): the start takes its line back, says that nothing was handed over and ends; the
// player, going on, never opens that file.
TEST_F(LaterStarts, AStartStoppedWhileItsLineWaitsTakesItBack) {
  Child first = first_player(display, "first");
  ASSERT_NO_FATAL_FAILURE(stop_child(first.pid));
  const std::string late = tmp.path() + "/late.kd";
  Child later = start({late}, "late", display);
  ASSERT_TRUE(wait_until([&] { return slurp(block_file(display)).find(late) != std::string::npos; }, 60));
  kill(later.pid, SIGINT);
  const int code = wait_exit(later, 60);
  kill(first.pid, SIGCONT);
  EXPECT_EQ(code, 1);
  const std::string said = slurp(later.err);
  EXPECT_EQ(said, "oxu_ikv: stopped before the player that is running took over the file " + late +
                      ": nothing was handed over\n");
  next_comes_and_never(first, late);
}

// A model that takes the player a few seconds to open and show: it brings hundreds of view
// scripts, each extracted as the model is read, and frames of large meshes.
std::string slow_model() {
  gfafix::FlipbookShape shape;
  shape.frames = 60;
  shape.objects_per_frame = 4;
  shape.geometries = 8;
  shape.mesh_side = 48;
  std::string trailer = "KDNAME Slow\n";
  for (int i = 0; i < 400; ++i) trailer += "KDV_START\nNAME S" + std::to_string(i) + "\nDESCRIPTION x\nKDV_END\n";
  return gfafix::gzip(gfafix::flipbook(shape)) + modelfiles::kStars + trailer + modelfiles::kStars + "\r\n";
}

// A player ended by SIGTERM at some moment of a later start's hand-over, from as the start begins
// to after the player has read its first model (a slow one, so that the file waits: in the block,
// in the player's hands, in its queue of hand-overs or in the network's values) and while the
// handed-over model opens (its default script plays): the file is opened exactly once, by the
// player (its start then ends with exit code 0) or by the start, which then is the player; the
// start never says that nothing was handed over.
TEST_F(LaterStarts, APlayerEndedDuringAHandOverOpensTheFileOnce) {
  const std::string slow = tmp.file("slow.kd", slow_model());
  for (const int offset_ms : {0, 300, 1000, 2500, 8000}) {
    SCOPED_TRACE(offset_ms);
    const std::string tag = "t" + std::to_string(offset_ms);
    const std::string scope = "oxu-test-" + new_uuid_string();
    Child first = start({"-showconsole", slow}, tag + "first", scope);
    ASSERT_TRUE(wait_for_text(first.out, "Setting KD file to [" + slow + "]", 60)) << slurp(first.err);
    // Its default script plays as it opens: the player's loop runs meanwhile, and takes the signal.
    const std::string b =
        tmp.file(tag + "b.kd", modelfiles::model("KDNAME B\nKDV_START\nNAME Tour\nDEFAULT\nSCENE_COUNT "
                                                 "1\nINIT\nSET_DELAY 0.05\nINIT_END\nSCENE_1\n"
                                                 "NUMBER_OF_FRAMES 30\nSTEP_THROUGH_EVERY_FRAME\nROTATE "
                                                 "0 20 1 0 90 20 1 0 0\nSCENE_1_END\nKDV_END\n"));
    Child later = start({"-showconsole", b}, tag + "later", scope);
    // The stimulus of this round: the signal at its offset from the start.
    std::this_thread::sleep_for(std::chrono::milliseconds(offset_ms));
    kill(first.pid, SIGTERM);
    EXPECT_EQ(wait_exit(first, 60), 1) << slurp(first.err);
    const std::string opened = "Setting KD file to [" + b + "]";
    if (count_of(slurp(first.out), opened) == 0) {
      // Given back, or never taken: the start is the player now and opens the file.
      EXPECT_TRUE(wait_for_text(later.out, opened, 60)) << slurp(later.err);
      kill(later.pid, SIGTERM);
      EXPECT_EQ(wait_exit(later, 60), 1) << slurp(later.err);
    } else {
      EXPECT_EQ(wait_exit(later, 60), 0) << slurp(later.err);
    }
    EXPECT_EQ(count_of(slurp(first.out) + slurp(later.out), opened), 1u) << slurp(first.out) << slurp(later.out);
    const std::string said = slurp(later.err);
    EXPECT_EQ(said.find("nothing was handed over"), std::string::npos) << said;
    EXPECT_EQ(said.find("cannot tell"), std::string::npos) << said;
    EXPECT_EQ(scope_objects(scope), std::vector<std::string>{}) << "left in /dev/shm";
  }
}

// A player in a child process of this test, on `display`, that refuses every line it is handed
// with `reason`; it ends, removing its names, once `stop` (the write end of its pipe) is closed.
pid_t refusing_player(const std::string& display, const std::string& reason, int& stop) {
  int ready[2], quit[2];
  if (pipe(ready) != 0 || pipe(quit) != 0) return -1;
  const pid_t child = fork();
  if (child != 0) {
    close(ready[1]);
    close(quit[0]);
    char ok = 0;
    const bool started = child > 0 && read(ready[0], &ok, 1) == 1 && ok == '1';
    close(ready[0]);
    stop = quit[1];
    return started ? child : -1;
  }
  close(ready[0]);
  close(quit[1]);
  setenv("WAYLAND_DISPLAY", display.c_str(), 1);
  unsetenv("DISPLAY");
  {
    SingleInstance first;
    const bool made = first.Create(kPlayerInstanceId, "\"p\"", [&first, &reason] {
      std::string line;
      std::uint64_t number = 0;
      while (first.Take(line, number)) first.Confirm(number, reason);
    });
    first.Open();
    const char ok = made ? '1' : '0';
    if (write(ready[1], &ok, 1) != 1) _exit(2);
    char byte = 0;
    while (read(quit[0], &byte, 1) > 0) {
    }
  }
  _exit(0);
}

// A reason read from the hand-over block (any process of the user can write it) and a file name
// reach the terminal with their control characters escaped: they never move the cursor, clear the
// screen or retitle the terminal.
TEST_F(LaterStarts, ControlCharactersFromTheBlockNeverReachTheTerminal) {
  const std::string reason =
      "bad\x1b]0;owned\x07 \x1b[2Jfile\xc2\x9b"
      "31m, caf\xc3\xa9";
  int stop = -1;
  const pid_t player = refusing_player(display, reason, stop);
  ASSERT_GT(player, 0);
  const std::string file = tmp.path() + "/x\x1b[31m.kd";
  Child later = start({file}, "later", display);
  EXPECT_EQ(wait_exit(later, 60), 2);
  const std::string said = slurp(later.err);
  for (const char* raw : {"\x1b", "\x07", "\xc2\x9b"}) EXPECT_EQ(said.find(raw), std::string::npos) << said;
  EXPECT_EQ(said, "oxu_ikv: the player that is running could not open the file " + tmp.path() +
                      "/x\\x1b[31m.kd: bad\\x1b]0;owned\\x07 \\x1b[2Jfile\\u009b31m, caf\xc3\xa9\n");
  close(stop);
  int status = 0;
  EXPECT_EQ(waitpid(player, &status, 0), player);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(scope_objects(display), std::vector<std::string>{}) << "left in /dev/shm";
}

// After a hand-over of a missing file, a start without a file brings the model on show forward
// (sends it again) rather than the missing name and its error.
TEST_F(LaterStarts, AStartWithoutAFileAfterAMissingOneSendsTheModelOnShow) {
  const std::string model = tmp.file("shown.kd", modelfiles::model("KDNAME Shown\n"));
  Child first = start({"-showconsole", model}, "first", display);
  ASSERT_TRUE(wait_for_text(first.out, "Setting KD file to [" + model + "]", 60)) << slurp(first.err);
  const std::string missing = tmp.path() + "/missing.kd";
  Child later = start({missing}, "missing", display);
  EXPECT_EQ(wait_exit(later, 60), 2) << slurp(later.err);
  ASSERT_TRUE(wait_for_text(first.out, "Setting KD file to [" + missing + "]", 60)) << slurp(first.out);
  Child bare = start({}, "bare", display);
  EXPECT_EQ(wait_exit(bare, 60), 0) << slurp(bare.err);
  EXPECT_TRUE(wait_until([&] { return count_of(slurp(first.out), "Setting KD file to [" + model + "]") == 2; }, 60))
      << slurp(first.out);
  EXPECT_EQ(count_of(slurp(first.out), "Setting KD file to [" + missing + "]"), 1u) << slurp(first.out);
  kill(first.pid, SIGTERM);
  EXPECT_EQ(wait_exit(first, 60), 1);
}

// A model named on the command line that cannot be opened: its message box is one line on
// standard error, with the name and the reason.
TEST_F(LaterStarts, AModelThatCannotBeOpenedIsOneLineOnStandardError) {
  const std::string missing = tmp.path() + "/gone.kd";
  Child first = start({missing}, "gone", display);
  const std::string head = "Tavo Model Player: The model file \"" + missing + "\" could not be opened.";
  ASSERT_TRUE(wait_for_text(first.err, head, 60)) << slurp(first.err);
  const std::string err = slurp(first.err);
  const std::size_t at = err.find(head);
  EXPECT_EQ(err.substr(at, err.find('\n', at) - at), head + " No such file or directory.") << err;
  kill(first.pid, SIGTERM);
  EXPECT_EQ(wait_exit(first, 60), 1);
}

// The entries of /dev/shm that belong to this user's players.
std::vector<std::string> player_objects() {
  std::vector<std::string> found;
  const std::string mine = "oxu-" + std::to_string(geteuid()) + "-";
  for (const auto& e : fs::directory_iterator("/dev/shm")) {
    const std::string name = e.path().filename().string();
    if (name.find(mine) != std::string::npos) found.push_back(name);
  }
  std::sort(found.begin(), found.end());
  return found;
}

// Without a display, or with one whose platform cannot be had (no Wayland compositor answers, no
// plugin for the platform asked for), the start says so in one line, ends with exit code 2 and
// makes nothing: no objects in /dev/shm, no folder of its own.
TEST_F(LaterStarts, WithoutADisplayOneLineSaysToSetDisplay) {
  const std::string model = tmp.file("m.kd", modelfiles::model("KDNAME M\n"));
  const struct {
    std::vector<std::string> env;
    const char* names;  // the text that names the missing display
    const char* scope;  // the display part of the names of the objects such a start would make
    const char* advice = "set DISPLAY";
  } cases[] = {
      {{"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}, "DISPLAY is not set", ""},
      {{"DISPLAY=:64999", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}, "DISPLAY=:64999", "x:64999-"},
      {{"DISPLAY=", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=xcb"}, "DISPLAY is not set", ""},
      {{"DISPLAY", "WAYLAND_DISPLAY=oxu-test-gone", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE=wayland"},
       "WAYLAND_DISPLAY=oxu-test-gone (no Wayland compositor answers there)",
       "woxu-test-gone-"},
      {{"DISPLAY", "WAYLAND_DISPLAY=oxu-test-gone", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"},
       "WAYLAND_DISPLAY=oxu-test-gone (XDG_RUNTIME_DIR",
       "woxu-test-gone-"},
      {{"DISPLAY=:64999", "WAYLAND_DISPLAY=oxu-test-gone", "QT_QPA_PLATFORM"},
       "DISPLAY=:64999",
       "x:64999,woxu-test-gone-"},
      {{"DISPLAY", "WAYLAND_DISPLAY=oxu-test-gone", "QT_QPA_PLATFORM=wayland"}, "asks for Wayland", "woxu-test-gone-"},
      {{"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=nosuch"},
       "QT_QPA_PLATFORM=nosuch: Qt's plugin for it is not installed",
       ""},
      // A list is tried in its order; none of it can be used here.
      {{"DISPLAY", "WAYLAND_DISPLAY=oxu-test-gone", "QT_QPA_PLATFORM=wayland;xcb"},
       "QT_QPA_PLATFORM=wayland;xcb lists can be used here (wayland: no Wayland compositor answers there; xcb: "
       "DISPLAY is not set)",
       "woxu-test-gone-"},
      // Blanks around the names are no part of them.
      {{"DISPLAY", "WAYLAND_DISPLAY=oxu-test-gone", "QT_QPA_PLATFORM= wayland ; xcb"},
       "(wayland: no Wayland compositor answers there; xcb: DISPLAY is not set)",
       "woxu-test-gone-"},
      {{"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=;"},
       "QT_QPA_PLATFORM=; names no platform",
       "",
       "unset it, or name the platform to use"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.names);
    // Only the names this start would use count: players of other tests run beside this one.
    const std::string own = "oxu-" + std::to_string(geteuid()) + "-" + c.scope + kPlayerInstanceId;
    const auto player_objects = [&own] {
      std::vector<std::string> found = ::player_objects();
      std::erase_if(found, [&own](const std::string& name) { return name.rfind(own, 0) != 0; });
      return found;
    };
    const std::vector<std::string> before = player_objects();
    std::vector<std::string> env = c.env;
    env.push_back("TMPDIR=" + tmp.path());
    if (std::none_of(env.begin(), env.end(), [](const std::string& e) { return e.rfind("XDG_RUNTIME_DIR", 0) == 0; }))
      env.push_back("XDG_RUNTIME_DIR=" + tmp.path());
    Child p = spawn({OXU_PLAYER_EXE, model}, env, tmp.path() + "/nd.out", tmp.path() + "/nd.err");
    EXPECT_EQ(wait_exit(p, 60), 2);
    const std::string err = slurp(tmp.path() + "/nd.err");
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find(c.names), std::string::npos) << err;
    EXPECT_NE(err.find(c.advice), std::string::npos) << err;
    EXPECT_EQ(slurp(tmp.path() + "/nd.out"), "");
    EXPECT_EQ(player_objects(), before) << "nothing made in /dev/shm";
    for (const auto& entry : fs::directory_iterator(tmp.path())) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "m.kd" || name.rfind("nd.", 0) == 0) << "made: " << name << " " << err;
    }
    fs::remove(tmp.path() + "/nd.out");
    fs::remove(tmp.path() + "/nd.err");
  }
}

// A single instance whose objects cannot be used: each player says why and runs on its own, and
// removes the objects it made itself (never the refused one); once both have ended and the
// refused object is gone, nothing of the display's scope is left.
TEST_F(LaterStarts, ARefusedSingleInstanceIsSaidThePlayerRunsOnItsOwnAndLeavesNothing) {
  // A block of another size is one that an older or newer build made under this build's name.
  const std::string other_size = "has 256 bytes, not " + std::to_string(SingleInstanceData::kBlockSize) +
                                 ": it was made by another program or build, and is left as it is";
  for (const RefusedObject& c : {RefusedObject{"Instance-Lock", 0644, 0, "is open to other users (mode 0644)"},
                                 RefusedObject{"Data-Mapping-File", 0644, 0, "is open to other users (mode 0644)"},
                                 RefusedObject{"Data-Mapping-File", 0600, 0, other_size, 256}}) {
    SCOPED_TRACE(c.object);
    refused_object(c);
  }
}

TEST_F(LaterStarts, AnObjectOfAnotherUserIsRefusedAsWell) {
  if (geteuid() != 0) GTEST_SKIP() << "an object of another user can be made by root only";
  refused_object({"Instance-Lock", 0600, 65534, "belongs to another user (65534)"});
}

// A fatal message of Qt (one of the test's own, given once the event loop runs) ends the player
// as a failure to start does: one line on standard error, exit code 2, and nothing left: neither
// its private run-time folder nor its single instance's objects.
TEST_F(LaterStarts, AFatalMessageOfQtEndsThePlayerWithOneLineAndLeavesNothing) {
  const std::string model = tmp.file("f.kd", modelfiles::model("KDNAME F\n"));
  std::vector<std::string> environment = env(display);
  std::erase_if(environment, [](const std::string& e) { return e.rfind("XDG_RUNTIME_DIR=", 0) == 0; });
  environment.push_back("XDG_RUNTIME_DIR");  // unset: the player makes a folder of its own
  environment.push_back("OXU_PROBE_FATAL=oxu-test: a fatal message");
  Child p = spawn({OXU_PLAYER_PROBE, "-showconsole", model}, environment, tmp.path() + "/f.out", tmp.path() + "/f.err");
  EXPECT_EQ(wait_exit(p, 60), 2);
  EXPECT_EQ(slurp(p.err), "oxu_ikv: Qt cannot go on: oxu-test: a fatal message\n");
  for (const auto& entry : fs::directory_iterator(tmp.path()))
    EXPECT_EQ(entry.path().filename().string().rfind("oxu-runtime-", 0), std::string::npos) << "left behind";
  EXPECT_EQ(scope_objects(display), std::vector<std::string>{}) << "left in /dev/shm";
}

// Without -showconsole the player's diagnostics stay quiet; with it they show on standard output
// (the kernel's notices that -showconsoleverbose adds are tested with the console's reports).
TEST_F(LaterStarts, DiagnosticsShowOnlyWithTheConsole) {
  const std::string model = tmp.file("m.kd", modelfiles::model("KDNAME M\nKDV_START\nNAME Quiet\nKDV_END\n"));
  // The script that the player extracts from the model each time it opens it ("" while there is none).
  const auto extracted = [&] {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(tmp.path(), ec))
      if (entry.path().filename().string().rfind("tavo-", 0) == 0 && fs::exists(entry.path() / "Quiet.kdv", ec))
        return (entry.path() / "Quiet.kdv").string();
    return std::string();
  };
  for (const bool console : {false, true}) {
    SCOPED_TRACE(console ? "-showconsole" : "no option");
    const std::string scope = "oxu-test-" + new_uuid_string();
    const std::string lock = "/dev/shm/oxu-" + std::to_string(geteuid()) + "-w" + scope + "-" +
                             SingleInstanceData::ObjectName(kPlayerInstanceId, "Instance-Lock");
    std::vector<std::string> args = {model};
    if (console) args.insert(args.begin(), "-showconsole");
    Child p = start(args, "console", scope);
    ASSERT_TRUE(wait_until([&] { return fs::exists(lock) && !extracted().empty(); }, 60)) << slurp(p.err);
    // A later start is handed over once the player listens and has opened the model: the player
    // opens it again, which extracts its script again.
    fs::remove(extracted());
    Child later = start({model}, "console-later", scope);
    EXPECT_EQ(wait_exit(later, 60), 0);
    EXPECT_TRUE(wait_until([&] { return !extracted().empty(); }, 60)) << "the model was not opened again";
    if (console) {
      EXPECT_TRUE(wait_until([&] { return count_of(slurp(p.out), "Setting KD file to [" + model + "]") == 2; }, 60))
          << slurp(p.out);
    }
    kill(p.pid, SIGTERM);
    EXPECT_EQ(wait_exit(p, 60), 1);
    if (!console) {
      EXPECT_EQ(slurp(p.out), "");
    }
  }
}

// Without a run-time folder of the user's (XDG_RUNTIME_DIR unset), the player makes a private one
// (mode 0700, in its temporary folder), says nothing about it and removes it when it ends.
TEST_F(LaterStarts, WithoutARunTimeFolderThePlayerMakesAPrivateOneAndRemovesIt) {
  const std::string model = tmp.file("r.kd", modelfiles::model("KDNAME R\n"));
  std::vector<std::string> environment = env(display);
  std::erase_if(environment, [](const std::string& e) { return e.rfind("XDG_RUNTIME_DIR=", 0) == 0; });
  environment.push_back("XDG_RUNTIME_DIR");  // unset
  Child p = spawn({OXU_PLAYER_EXE, "-showconsole", model}, environment, tmp.path() + "/r.out", tmp.path() + "/r.err");
  ASSERT_TRUE(wait_for_text(p.out, "Setting KD file to [" + model + "]", 60)) << slurp(p.err);
  const auto runtime_folders = [&] {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(tmp.path()))
      if (entry.path().filename().string().rfind("oxu-runtime-", 0) == 0) found.push_back(entry.path());
    return found;
  };
  const std::vector<fs::path> made = runtime_folders();
  ASSERT_EQ(made.size(), 1u);
  struct stat st;
  ASSERT_EQ(lstat(made[0].c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(st.st_uid, geteuid());
  kill(p.pid, SIGTERM);
  EXPECT_EQ(wait_exit(p, 60), 1);
  EXPECT_TRUE(runtime_folders().empty()) << "removed at the end";
  const std::string said = slurp(p.err);
  EXPECT_EQ(said.find("XDG_RUNTIME_DIR"), std::string::npos) << said;
  EXPECT_EQ(said.find("runtime"), std::string::npos) << said;
}

}  // namespace
