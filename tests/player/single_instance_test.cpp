// One instance per id: a later start hands its command line to the first and ends once its file
// was opened or refused, told why (lines queue, a burst loses none, one not taken in time is
// withdrawn); long lines are not forwarded; a killed first instance does not block the next start;
// other ids run side by side; the names go also when the process ends with exit(); each wait of a
// start says what it waits for, naming only a live player's process; an opened line is never given
// back at exit.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <future>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "player/shell/RuntimeFolder.h"
#include "player/shell/SingleInstance.h"

namespace {

// Takes the forwarded lines of `instance` on its listener thread and opens each at once, or with
// `keep` keeps each in hand (its number noted, opened later by Confirm).
struct Inbox {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> lines;
  std::vector<std::uint64_t> numbers;
  bool keep = false;
  SingleInstance::WakeUp sink(SingleInstance& instance) {
    return [this, &instance] {
      std::string line;
      std::uint64_t number = 0;
      while (instance.Take(line, number)) {
        std::lock_guard<std::mutex> g(m);
        lines.push_back(line);
        numbers.push_back(number);
        if (!keep) instance.Confirm(number);
        cv.notify_all();
      }
    };
  }
  bool wait_for(std::size_t n) {
    std::unique_lock<std::mutex> g(m);
    return cv.wait_for(g, std::chrono::seconds(10), [&] { return lines.size() >= n; });
  }
  // The lines taken so far (the listener adds to them on its thread).
  std::vector<std::string> taken() {
    std::lock_guard<std::mutex> g(m);
    return lines;
  }
  std::size_t count() {
    std::lock_guard<std::mutex> g(m);
    return lines.size();
  }
  // The number of the i-th line taken (0 when there is none yet).
  std::uint64_t number(std::size_t i) {
    std::lock_guard<std::mutex> g(m);
    return i < numbers.size() ? numbers[i] : 0;
  }
};

// The hand-over limits made shorter for the life of the object (notes of a wait at long intervals
// unless told otherwise).
class ShorterLimits {
 public:
  ShorterLimits(int hand_over_ms, int start_ms, int notes_ms = 60000, int exit_ms = 3000)
      : saved_(CurrentHandOverLimits()) {
    SetHandOverLimits({std::chrono::milliseconds(hand_over_ms), std::chrono::milliseconds(start_ms),
                       std::chrono::milliseconds(notes_ms), std::chrono::milliseconds(exit_ms)});
  }
  ~ShorterLimits() { SetHandOverLimits(saved_); }
  ShorterLimits(const ShorterLimits&) = delete;
  ShorterLimits& operator=(const ShorterLimits&) = delete;

 private:
  HandOverLimits saved_;
};

// A later start of `id` handing over `line`, on a thread of its own from construction; what became
// of it once it has ended (the accessors wait for that).
class LaterStart {
 public:
  LaterStart(const std::string& id, const std::string& line, StartHooks hooks = {})
      : thread_([this, id, line, hooks] {
          SingleInstance start;
          const bool became = start.Create(id, line, nullptr, false, hooks);
          std::lock_guard<std::mutex> g(m_);
          became_ = became;
          took_over_ = start.took_over();
          outcome_ = start.outcome();
          refusal_ = start.refusal();
          player_ = start.player();
          done_ = true;
        }) {}
  ~LaterStart() { join(); }
  LaterStart(const LaterStart&) = delete;
  LaterStart& operator=(const LaterStart&) = delete;
  bool done() {
    std::lock_guard<std::mutex> g(m_);
    return done_;
  }
  // Whether it became the player (its instance is gone again), and whether it had handed its line over then.
  bool became() { return join(), became_; }
  bool took_over() { return join(), took_over_; }
  SingleInstance::Outcome outcome() { return join(), outcome_; }
  std::string refusal() { return join(), refusal_; }
  std::uint64_t player() { return join(), player_; }

 private:
  void join() {
    if (thread_.joinable()) thread_.join();
  }
  std::mutex m_;
  bool done_ = false, became_ = false, took_over_ = false;
  SingleInstance::Outcome outcome_ = SingleInstance::Outcome::kFirst;
  std::string refusal_;
  std::uint64_t player_ = 0;
  std::thread thread_;  // last: it starts once the rest is made
};

// Polls `done` until it holds, at most `seconds`.
template <class Done>
bool eventually(Done done, int seconds = 30) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return done();
}

// The notes a start gave while it waited, and whether it is asked to stop.
struct StartWatch {
  std::mutex m;
  std::vector<StartNote> notes;
  std::atomic<bool> stop{false};
  StartHooks hooks() {
    StartHooks h;
    h.note = [this](const StartNote& note) {
      std::lock_guard<std::mutex> g(m);
      notes.push_back(note);
    };
    h.stopped = [this] { return stop.load(); };
    return h;
  }
  std::vector<StartNote> all() {
    std::lock_guard<std::mutex> g(m);
    return notes;
  }
  std::size_t count(StartWait wait) {
    std::lock_guard<std::mutex> g(m);
    return static_cast<std::size_t>(
        std::count_if(notes.begin(), notes.end(), [wait](const StartNote& n) { return n.wait == wait; }));
  }
  bool wait_for(StartWait wait, std::size_t n = 1) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (count(wait) < n && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return count(wait) >= n;
  }
};

// A first instance of a fresh id whose listener keeps every line in hand, open unless told not to
// (a player still starting).
struct KeepingPlayer {
  explicit KeepingPlayer(bool open = true) {
    inbox.keep = true;
    created = first.Create(id, "\"/bin/oxu_ikv\"", inbox.sink(first));
    if (open) first.Open();
  }
  const std::string id = "test-" + new_uuid_string();
  Inbox inbox;
  SingleInstance first;
  bool created = false;
};

TEST(SingleInstance, LaterStartsForwardTheirLineAndEnd) {
  std::string id = "test-" + new_uuid_string();
  Inbox inbox;
  SingleInstance first;
  ASSERT_TRUE(first.Create(id, "\"/bin/oxu_ikv\"", inbox.sink(first)));
  first.Open();
  {
    SingleInstance second;
    EXPECT_FALSE(second.Create(id, "\"/bin/oxu_ikv\" /m/a.kd", nullptr));
  }
  ASSERT_TRUE(inbox.wait_for(1));
  EXPECT_EQ(inbox.taken()[0], "\"/bin/oxu_ikv\" /m/a.kd");
  {
    // A line of 256 characters or more is refused by the later start itself: it wakes no one.
    SingleInstance third;
    EXPECT_FALSE(third.Create(id, "\"/bin/oxu_ikv\" " + std::string(250, 'x'), nullptr));
    EXPECT_TRUE(third.line_too_long());
    SingleInstance fourth;
    EXPECT_FALSE(fourth.Create(id, std::string(255, 'y'), nullptr));
    EXPECT_FALSE(fourth.line_too_long());
  }
  ASSERT_TRUE(inbox.wait_for(2));
  EXPECT_EQ(inbox.taken()[1], std::string(255, 'y')) << "nothing came between";
  // Another id runs side by side.
  SingleInstance other;
  EXPECT_TRUE(other.Create("test-" + new_uuid_string(), "x", nullptr, true));
  // A private id is gone from the namespace at once: a start with it becomes a first instance.
  std::string lone = "test-" + new_uuid_string();
  SingleInstance alone;
  ASSERT_TRUE(alone.Create(lone, "x", nullptr, true));
  SingleInstance again;
  EXPECT_TRUE(again.Create(lone, "y", nullptr, true));
  // The shared id's names.
  SingleInstanceData(id).unlink();
  platform::NamedEvent(SingleInstanceData::ObjectName(id, "Event")).unlink();
  platform::InstanceLock(SingleInstanceData::ObjectName(id, "Instance-Lock")).unlink();
}

// The names are scoped to the user and the display: X screens of one display share a scope.
TEST(SingleInstance, NamesAreScopedToTheDisplay) {
  std::optional<std::string> saved[2];
  const char* const names[2] = {"DISPLAY", "WAYLAND_DISPLAY"};
  for (int i = 0; i < 2; ++i)
    if (const char* v = std::getenv(names[i])) saved[i] = v;
  struct Case {
    const char *x, *w, *scope;
  } cases[] = {
      {nullptr, nullptr, ""},
      {":0", nullptr, "x:0"},
      {":0.1", nullptr, "x:0"},
      {"host:10.0", nullptr, "xhost:10"},
      {nullptr, "wayland-1", "wwayland-1"},
      {":1", "wayland-0", "x:1,wwayland-0"},
      {"", "", ""},
  };
  const std::string uid = std::to_string(geteuid());
  for (const Case& c : cases) {
    c.x ? setenv("DISPLAY", c.x, 1) : unsetenv("DISPLAY");
    c.w ? setenv("WAYLAND_DISPLAY", c.w, 1) : unsetenv("WAYLAND_DISPLAY");
    EXPECT_EQ(platform::display_scope(), c.scope) << (c.x ? c.x : "-") << " " << (c.w ? c.w : "-");
    EXPECT_EQ(platform::user_object_name("id-Event"),
              "/oxu-" + uid + "-" + (*c.scope ? std::string(c.scope) + "-" : "") + "id-Event");
  }
  // A socket path: no slash in the name, and a long one is named by its hash.
  setenv("DISPLAY", "/tmp/launch-x/org.display:0", 1);
  EXPECT_EQ(platform::user_object_name("e").find('/', 1), std::string::npos);
  setenv("WAYLAND_DISPLAY", std::string(200, 'w').c_str(), 1);
  EXPECT_LT(platform::user_object_name("e").size(), 80u);
  const std::string hashed = platform::display_scope();
  setenv("WAYLAND_DISPLAY", std::string(201, 'w').c_str(), 1);
  EXPECT_NE(platform::display_scope(), hashed);
  for (int i = 0; i < 2; ++i) saved[i] ? setenv(names[i], saved[i]->c_str(), 1) : unsetenv(names[i]);
}

// The shared-memory and semaphore files of `id` in the user's namespace.
std::vector<std::string> names_of(const std::string& id) {
  std::vector<std::string> found;
  const std::string key = platform::user_object_name(id).substr(1);
  for (const auto& e : std::filesystem::directory_iterator("/dev/shm"))
    if (e.path().filename().string().find(key) != std::string::npos) found.push_back(e.path().filename());
  return found;
}

TEST(SingleInstance, TheFirstInstanceRemovesItsNamesWhenItEnds) {
  std::string id = "test-" + new_uuid_string();
  {
    Inbox inbox;
    SingleInstance first;
    ASSERT_TRUE(first.Create(id, "\"/bin/oxu_ikv\"", inbox.sink(first)));
    first.Open();
    SingleInstance later;
    EXPECT_FALSE(later.Create(id, "\"/bin/oxu_ikv\" /m/a.kd", nullptr));
    EXPECT_EQ(names_of(id).size(), 3u) << "lock, block and event while the instance runs";
  }
  EXPECT_TRUE(names_of(id).empty());
  // The next start is a first instance again.
  SingleInstance next;
  EXPECT_TRUE(next.Create(id, "next", nullptr));
}

// An object of the instance that lets other users in (planted with mode 0644), or a block or
// event of another size (as an older or newer build would have made it), is refused, the refusal
// says which, and the object is left as it was; the wake-up event is checked as the lock and the
// block are.
TEST(SingleInstance, AnObjectOfAForeignModeOrSizeIsRefusedNamedAndLeftAsItWas) {
  const struct {
    const char* object;
    mode_t mode;
    off_t size;
    std::string said;
  } cases[] = {
      {"Instance-Lock", 0644, 0, " is open to other users (mode 0644)"},
      {"Data-Mapping-File", 0644, 0, " is open to other users (mode 0644)"},
      {"Event", 0644, 0, " is open to other users (mode 0644)"},
      {"Data-Mapping-File", 0600, 256,
       " has 256 bytes, not " + std::to_string(SingleInstanceData::kBlockSize) +
           ": it was made by another program or build, and is left as it is"},
      {"Data-Mapping-File", 0600, 65536, " has 65536 bytes, not "},
      {"Event", 0600, 4096, " has 4096 bytes, not "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.object) + " " + std::to_string(c.size));
    const std::string id = "test-" + new_uuid_string();
    const std::string name = platform::user_object_name(SingleInstanceData::ObjectName(id, c.object));
    const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fchmod(fd, c.mode), 0);
    const std::string content(static_cast<std::size_t>(c.size), 'k');
    ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    {
      SingleInstance refused;
      EXPECT_FALSE(refused.Create(id, "\"/bin/oxu_ikv\" /m/a.kd", nullptr));
      EXPECT_FALSE(refused.line_too_long());
      EXPECT_EQ(refused.refusal().rfind("/dev/shm" + name + c.said, 0), 0u) << refused.refusal();
    }
    struct stat st;
    ASSERT_EQ(fstat(fd, &st), 0);
    EXPECT_EQ(st.st_size, c.size) << "never resized";
    std::string now(content.size(), '\0');
    EXPECT_EQ(pread(fd, now.data(), now.size(), 0), static_cast<ssize_t>(now.size()));
    EXPECT_EQ(now, content) << "never written";
    close(fd);
    shm_unlink(name.c_str());
    SingleInstance other;
    EXPECT_TRUE(other.Create("test-" + new_uuid_string(), "x", nullptr, true)) << "a fresh id runs";
    EXPECT_EQ(other.refusal(), "");
    EXPECT_TRUE(names_of(id).empty()) << "what the refused start made is gone";
  }
}

// The names of the instance's objects carry the block's layout: the objects of an older build
// (its 256-byte block under the bare name, its lock held) are not this build's, which runs an
// instance of its own beside them and leaves them as they are.
TEST(SingleInstance, AnOlderBuildsObjectsAreNotOpened) {
  const std::string id = "test-" + new_uuid_string();
  const std::string block = platform::user_object_name(id + "-Data-Mapping-File");
  const int fd = shm_open(block.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, 256), 0);
  platform::InstanceLock older(id + "-Instance-Lock");
  ASSERT_TRUE(older.held());
  {
    SingleInstance first;
    EXPECT_TRUE(first.Create(id, "\"/bin/oxu_ikv\"", nullptr));
    EXPECT_EQ(first.refusal(), "");
  }
  struct stat st;
  ASSERT_EQ(fstat(fd, &st), 0);
  EXPECT_EQ(st.st_size, 256);
  close(fd);
  shm_unlink(block.c_str());
  older.unlink();
}

// The block queues lines of at most 255 characters, oldest first; opening it again (as every
// start does) keeps them; a line stays until it is opened (claimed, then confirmed) or withdrawn
// by its start; nothing is claimed before the queue opens, a claimed line cannot be withdrawn, and
// closing puts it back and refuses new lines.
TEST(SingleInstance, TheBlockQueuesLinesUntilOpenedOrWithdrawn) {
  using Line = SingleInstanceData::Line;
  using State = SingleInstanceData::State;
  std::string id = "test-" + new_uuid_string();
  SingleInstanceData data(id);
  ASSERT_TRUE(data.valid());
  const std::uint64_t a = data.Write(std::string(255, 'a'));
  EXPECT_EQ(data.Write(std::string(256, 'b')), 0u) << "too long";
  const std::uint64_t c = data.Write("c");
  const std::uint64_t d = data.Write("d");
  ASSERT_NE(a, 0u);
  std::string line;
  std::uint64_t number = 0;
  EXPECT_FALSE(data.Read(line, number)) << "not open yet";
  SingleInstanceData again(id);
  EXPECT_TRUE(again.Withdraw(c));
  EXPECT_FALSE(again.Withdraw(c));
  again.SetState(State::kOpen);
  ASSERT_TRUE(again.Read(line, number));
  EXPECT_EQ(line, std::string(255, 'a'));
  EXPECT_EQ(number, a);
  EXPECT_EQ(data.StatusOf(a).line, Line::kClaimed);
  EXPECT_FALSE(data.Withdraw(a)) << "claimed";
  again.Confirm(a);
  EXPECT_EQ(data.StatusOf(a).line, Line::kDone);
  EXPECT_EQ(data.StatusOf(d).line, Line::kWaiting);
  ASSERT_TRUE(data.Read(line, number));
  EXPECT_EQ(line, "d") << "the withdrawn line is passed over";
  // Closed: the claimed line waits again, for its start to take back, and no line is added.
  data.SetState(State::kClosed);
  EXPECT_EQ(data.StatusOf(d).line, Line::kWaiting);
  EXPECT_EQ(data.StatusOf(d).state, State::kClosed);
  EXPECT_FALSE(data.Read(line, number));
  EXPECT_EQ(data.Write("late"), 0u);
  EXPECT_TRUE(data.Withdraw(d));
  // A full queue refuses the next line until one is opened.
  data.SetState(State::kOpen);
  for (std::size_t i = 0; i < SingleInstanceData::kLines; ++i) EXPECT_NE(data.Write("x" + std::to_string(i)), 0u);
  EXPECT_EQ(data.Write("over"), 0u);
  ASSERT_TRUE(data.Read(line, number));
  EXPECT_EQ(line, "x0");
  EXPECT_EQ(data.Write("over"), 0u) << "claimed, not opened yet";
  data.Confirm(number);
  EXPECT_NE(data.Write("over"), 0u);
  data.unlink();
}

// A player that ends (or fails to start) before it has opened a later start's line: the line goes
// back, and that start becomes the next player itself, whether the player had not opened its
// queue yet or had claimed the line without sending it on.
TEST(SingleInstance, AStartWhosePlayerEndsBeforeOpeningItsLineBecomesThePlayer) {
  for (const bool claimed : {false, true}) {
    SCOPED_TRACE(claimed ? "claimed" : "never open");
    const std::string id = "test-" + new_uuid_string();
    auto first = std::make_unique<SingleInstance>();
    SingleInstance* taker = first.get();
    std::atomic<bool> took{false};
    ASSERT_TRUE(first->Create(id, "\"/bin/oxu_ikv\"", [taker, &took] {
      std::string line;
      std::uint64_t number = 0;
      while (taker->Take(line, number)) took = true;  // never confirmed
    }));
    if (claimed) first->Open();
    LaterStart later(id, "\"/bin/oxu_ikv\" /m/a.kd");
    SingleInstanceData data(id);
    const auto where = claimed ? SingleInstanceData::Line::kClaimed : SingleInstanceData::Line::kWaiting;
    EXPECT_TRUE(eventually([&] { return data.StatusOf(1).line == where; }));
    EXPECT_EQ(took.load(), claimed);
    first.reset();
    EXPECT_TRUE(later.became()) << "the later start is the player now";
    EXPECT_TRUE(later.took_over()) << "and knows that its line was in the block";
  }
}

// Later starts at once, each in a thread of its own: every line reaches the first instance once,
// and each start ends only after its line was taken.
TEST(SingleInstance, ABurstOfLaterStartsIsHandedOverOnceEach) {
  std::string id = "test-" + new_uuid_string();
  Inbox inbox;
  SingleInstance first;
  ASSERT_TRUE(first.Create(id, "\"/bin/oxu_ikv\"", inbox.sink(first)));
  first.Open();
  // More than the queue holds: the last wait for room.
  constexpr int kStarts = SingleInstanceData::kLines + 4;
  std::vector<std::thread> starts;
  std::vector<int> results(kStarts, -1);
  for (int i = 0; i < kStarts; ++i) {
    starts.emplace_back([&, i] {
      SingleInstance later;
      const bool became_first = later.Create(id, "\"/bin/oxu_ikv\" /m/" + std::to_string(i) + ".kd", nullptr);
      results[i] = became_first ? 2 : later.not_taken() ? 1 : 0;
    });
  }
  for (auto& t : starts) t.join();
  EXPECT_EQ(results, std::vector<int>(kStarts, 0)) << "each handed over and taken";
  ASSERT_TRUE(inbox.wait_for(kStarts));
  std::vector<std::string> lines = inbox.taken(), want;
  for (int i = 0; i < kStarts; ++i) want.push_back("\"/bin/oxu_ikv\" /m/" + std::to_string(i) + ".kd");
  std::sort(lines.begin(), lines.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(lines, want);
}

// A first instance of `id` in a child process that waits to be killed (it never ends otherwise);
// it opens each line it takes, or with `opens` false keeps them in hand. -1 when it did not start.
pid_t first_instance_in_a_child(const std::string& id, bool opens) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    close(ready[0]);
    auto* first = new SingleInstance();  // never destroyed: the process is killed
    static Inbox inbox;
    SingleInstance::WakeUp keep = [first] {
      std::string line;
      std::uint64_t number = 0;
      while (first->Take(line, number)) {
      }
    };
    char ok = first->Create(id, "child", opens ? inbox.sink(*first) : keep) ? '1' : '0';
    first->Open();
    if (write(ready[1], &ok, 1) != 1) _exit(2);
    for (;;) pause();
  }
  close(ready[1]);
  char ok = 0;
  const bool started = read(ready[0], &ok, 1) == 1 && ok == '1';
  close(ready[0]);
  if (started) return child;
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  return -1;
}

// A running instance that does not take the line in time: the later start gives up after the
// limit and withdraws its line, which nobody reads later. One that listens and takes nothing did not
// take it; one that does not answer (nobody listens, or its process is stopped) is said as such,
// with its process when known.
TEST(SingleInstance, ALineNotTakenInTimeIsWithdrawn) {
  ShorterLimits limits(400, 20000);
  enum Player { kNobodyListens, kStopped, kTakesNothing };
  const struct {
    Player player;
    SingleInstance::Outcome outcome;
  } cases[] = {{kNobodyListens, SingleInstance::Outcome::kNotAnswering},
               {kStopped, SingleInstance::Outcome::kNotAnswering},
               {kTakesNothing, SingleInstance::Outcome::kNotTaken}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.player));
    const std::string id = "test-" + new_uuid_string();
    std::optional<platform::InstanceLock> held;
    std::optional<SingleInstance> listening;
    pid_t child = -1;
    if (c.player == kNobodyListens) {
      held.emplace(SingleInstanceData::ObjectName(id, "Instance-Lock"));
      ASSERT_TRUE(held->held());
      SingleInstanceData(id).SetState(SingleInstanceData::State::kOpen);
    } else if (c.player == kStopped) {
      child = first_instance_in_a_child(id, true);
      ASSERT_GT(child, 0);
      ASSERT_EQ(kill(child, SIGSTOP), 0);
      // A stop lands on each thread of the child as it is next scheduled: its listener, woken by
      // the later start below before that, would still take and open the line. The child is
      // stopped once the system reports it so, all its threads then stand still.
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
      ASSERT_TRUE(WIFSTOPPED(status));
    } else {
      listening.emplace();
      ASSERT_TRUE(listening->Create(id, "\"/bin/oxu_ikv\"", nullptr));
      listening->Open();
    }
    SingleInstance later;
    EXPECT_FALSE(later.Create(id, "\"/bin/oxu_ikv\" /m/late.kd", nullptr));
    EXPECT_EQ(later.outcome(), c.outcome);
    EXPECT_EQ(later.player(), c.player == kStopped        ? static_cast<std::uint64_t>(child)
                              : c.player == kTakesNothing ? static_cast<std::uint64_t>(getpid())
                                                          : 0u);
    EXPECT_GE(later.waited(), std::chrono::milliseconds(400)) << "the player runs: the short limit, as waited";
    EXPECT_LT(later.waited(), std::chrono::milliseconds(20000));
    SingleInstanceData data(id);
    std::string line;
    std::uint64_t number = 0;
    data.SetState(SingleInstanceData::State::kOpen);
    EXPECT_FALSE(data.Read(line, number)) << line;
    if (child > 0) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
    if (!listening) {
      data.unlink();
      platform::NamedEvent(SingleInstanceData::ObjectName(id, "Event")).unlink();
      platform::InstanceLock(SingleInstanceData::ObjectName(id, "Instance-Lock")).unlink();
    }
  }
}

// A first instance and its private run-time folder are gone when the process ends with exit()
// (as Qt ends it when the display goes), which runs no destructor of theirs.
TEST(SingleInstance, AnExitWithoutDestructorsLeavesNoNamesAndNoRuntimeFolder) {
  std::string id = "test-" + new_uuid_string();
  char tmpl[] = "/tmp/oxu-exit-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string tmp = tmpl;
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv("TMPDIR", tmp.c_str(), 1);
    unsetenv("XDG_RUNTIME_DIR");
    // Never destroyed; reachable, as main's objects are when exit() is called under them.
    static auto* folder = new PrivateRuntimeFolder();
    static auto* first = new SingleInstance();
    if (folder->path().empty() || !first->Create(id, "child", nullptr)) _exit(3);
    std::exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_TRUE(names_of(id).empty());
  EXPECT_TRUE(std::filesystem::is_empty(tmp)) << "the run-time folder is gone";
  std::filesystem::remove_all(tmp);
}

TEST(SingleInstance, AKilledFirstInstanceDoesNotStopTheNextStart) {
  std::string id = "test-" + new_uuid_string();
  const pid_t child = first_instance_in_a_child(id, true);
  ASSERT_GT(child, 0);
  {
    SingleInstance while_alive;
    EXPECT_FALSE(while_alive.Create(id, "\"p\" /m/x.kd", nullptr));
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  Inbox inbox;
  SingleInstance next;
  EXPECT_TRUE(next.Create(id, "next", inbox.sink(next), true)) << "the lock died with its holder";
  EXPECT_EQ(inbox.count(), 0u) << "signals left by the dead instance are dropped";
}

// A player that has the line in hand (claimed: its kernel's thread is held by a dialog, say) is
// waited for past the hand-over limit, with one word that the start waits; the start ends once
// the line is done: handed over when its file was opened, not opened when the player could not
// open it, with the player's reason (cut to what the block holds, never inside a character).
TEST(SingleInstance, ALineInHandIsWaitedForUntilItsFileIsOpenedOrRefused) {
  ShorterLimits limits(200, 20000);
  std::string accents;
  for (int i = 0; i < 200; ++i) accents += "\u00e9";
  const struct {
    const char* what;
    std::string refusal, told;
    SingleInstance::Outcome outcome;
  } cases[] = {
      {"opened", "", "", SingleInstance::Outcome::kHandedOver},
      {"refused", "No such file or directory.", "No such file or directory.", SingleInstance::Outcome::kNotOpened},
      {"a long reason", accents, accents.substr(0, 254), SingleInstance::Outcome::kNotOpened},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KeepingPlayer player;
    ASSERT_TRUE(player.created);
    StartWatch watch;
    LaterStart later(player.id, "\"/bin/oxu_ikv\" /m/a.kd", watch.hooks());
    // Waits past the limit while the line is in hand, and says so once.
    ASSERT_TRUE(watch.wait_for(StartWait::kInHand));
    EXPECT_FALSE(later.done()) << "still waiting";
    ASSERT_TRUE(player.inbox.wait_for(1));
    player.first.Confirm(player.inbox.number(0), c.refusal);
    EXPECT_EQ(later.outcome(), c.outcome);
    EXPECT_EQ(later.refusal(), c.told);
    const std::vector<StartNote> notes = watch.all();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_TRUE(notes[0].in_hand);
    EXPECT_EQ(notes[0].player, static_cast<std::uint64_t>(getpid()));
  }
}

// A player killed while it has the line in hand (it never gives it back): the waiting start
// finds the lock free, takes the line back and becomes the player itself.
TEST(SingleInstance, AStartWhosePlayerIsKilledWithItsLineInHandBecomesThePlayer) {
  ShorterLimits limits(200, 20000);
  const std::string id = "test-" + new_uuid_string();
  const pid_t child = first_instance_in_a_child(id, false);
  ASSERT_GT(child, 0);
  LaterStart later(id, "\"p\" /m/x.kd");
  SingleInstanceData data(id);
  ASSERT_TRUE(eventually([&] { return data.StatusOf(1).line == SingleInstanceData::Line::kClaimed; }));
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_TRUE(later.became()) << "the later start is the player now";
  EXPECT_TRUE(later.took_over()) << "and knows it took the place";
  EXPECT_TRUE(names_of(id).empty()) << "and removed the names as it ended";
}

// Later starts waiting when the player closes race to take its place: one becomes the player,
// on the names as they are now, and the others hand their lines to it, each opened once.
TEST(SingleInstance, StartsRacingForAClosedPlayersPlaceHandOverToTheOneThatWins) {
  ShorterLimits limits(3000, 20000);
  const std::string id = "test-" + new_uuid_string();
  auto first = std::make_unique<SingleInstance>();
  ASSERT_TRUE(first->Create(id, "\"p\"", nullptr));  // never opens: the lines wait
  constexpr int kStarts = 8;
  std::mutex m;
  std::vector<std::string> opened;
  std::vector<std::unique_ptr<SingleInstance>> starts;
  for (int i = 0; i < kStarts; ++i) starts.push_back(std::make_unique<SingleInstance>());
  std::vector<int> results(kStarts, -1);
  std::vector<std::thread> threads;
  for (int i = 0; i < kStarts; ++i) {
    threads.emplace_back([&, i] {
      SingleInstance& start = *starts[i];
      const bool won = start.Create(id, "\"p\" /m/" + std::to_string(i) + ".kd", [&] {
        std::string line;
        std::uint64_t number = 0;
        while (start.Take(line, number)) {
          std::lock_guard<std::mutex> g(m);
          opened.push_back(line);
          start.Confirm(number);
        }
      });
      if (won) start.Open();
      results[i] = won ? 100 : static_cast<int>(start.outcome());
    });
  }
  SingleInstanceData data(id);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (data.StatusOf(0).waiting < static_cast<std::size_t>(kStarts) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  first.reset();
  for (auto& t : threads) t.join();
  EXPECT_EQ(std::count(results.begin(), results.end(), 100), 1) << "one player";
  EXPECT_EQ(std::count(results.begin(), results.end(), static_cast<int>(SingleInstance::Outcome::kHandedOver)),
            kStarts - 1);
  std::lock_guard<std::mutex> g(m);
  EXPECT_EQ(opened.size(), static_cast<std::size_t>(kStarts - 1));
  std::sort(opened.begin(), opened.end());
  EXPECT_EQ(std::unique(opened.begin(), opened.end()), opened.end()) << "each once";
  starts.clear();
  EXPECT_TRUE(names_of(id).empty());
}

// The block's lock held by another process (another open of the block here, which the file lock
// keeps apart as it would another process): the player's Confirm returns at once and its listener
// confirms once the lock is free; the waiting start says meanwhile that the block is held, and
// ends, handed over, once it is free.
TEST(SingleInstance, ABlockHeldElsewhereHoldsNoPlayerThreadAndTheStartSaysSo) {
  ShorterLimits limits(200, 20000, 400);
  KeepingPlayer player;
  ASSERT_TRUE(player.created);
  const std::string& id = player.id;
  Inbox& keeper = player.inbox;
  SingleInstance& first = player.first;
  StartWatch watch;
  LaterStart later(id, "\"/bin/oxu_ikv\" /m/a.kd", watch.hooks());
  ASSERT_TRUE(keeper.wait_for(1));
  platform::SharedBlock elsewhere(SingleInstanceData::ObjectName(id, "Data-Mapping-File"),
                                  SingleInstanceData::kBlockSize);
  ASSERT_EQ(elsewhere.lock(), platform::SharedBlock::Lock::kHeld);
  auto confirmed = std::async(std::launch::async, [&] { first.Confirm(keeper.number(0)); });
  EXPECT_EQ(confirmed.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "Confirm waited for the lock";
  EXPECT_TRUE(watch.wait_for(StartWait::kBlockBusy));
  EXPECT_FALSE(later.done()) << "the start waits while the block is held";
  elsewhere.unlock();
  EXPECT_EQ(later.outcome(), SingleInstance::Outcome::kHandedOver);
}

// Every line of the queue in the player's hands: the next start says at intervals that there is
// no room, and one asked to stop ends with nothing handed over.
TEST(SingleInstance, AStartFacingAFullQueueSaysSoAndStopsWhenAsked) {
  ShorterLimits limits(200, 20000, 300);
  KeepingPlayer player;
  ASSERT_TRUE(player.created);
  const std::string& id = player.id;
  Inbox& keeper = player.inbox;
  SingleInstanceData data(id);
  for (std::size_t i = 0; i < SingleInstanceData::kLines; ++i) ASSERT_NE(data.Write("x" + std::to_string(i)), 0u);
  platform::NamedEvent(SingleInstanceData::ObjectName(id, "Event")).signal();
  ASSERT_TRUE(keeper.wait_for(SingleInstanceData::kLines));
  StartWatch watch;
  LaterStart later(id, "\"/bin/oxu_ikv\" /m/17.kd", watch.hooks());
  EXPECT_TRUE(watch.wait_for(StartWait::kQueueFull, 2)) << "said again after its interval";
  watch.stop = true;
  EXPECT_EQ(later.outcome(), SingleInstance::Outcome::kStopped);
  EXPECT_EQ(watch.count(StartWait::kNotAnswering), 0u);
  EXPECT_EQ(data.Write("more"), 0u) << "still full: the stopped start added nothing";
}

// A player that has the line in hand and then stops (SIGSTOP): the start says that the player
// does not answer, naming its process, and one asked to stop then says that the file may still
// open. A line that still waits is taken back by a start asked to stop.
TEST(SingleInstance, AStartStoppedWhileItWaitsTakesItsLineBackOrSaysItIsInHand) {
  ShorterLimits limits(300, 20000, 60000);
  {
    const std::string id = "test-" + new_uuid_string();
    const pid_t child = first_instance_in_a_child(id, false);
    ASSERT_GT(child, 0);
    StartWatch watch;
    LaterStart later(id, "\"p\" /m/x.kd", watch.hooks());
    SingleInstanceData data(id);
    EXPECT_TRUE(eventually([&] { return data.StatusOf(1).line == SingleInstanceData::Line::kClaimed; }));
    ASSERT_EQ(kill(child, SIGSTOP), 0);
    EXPECT_TRUE(watch.wait_for(StartWait::kNotAnswering));
    const std::vector<StartNote> notes = watch.all();
    const auto it =
        std::find_if(notes.begin(), notes.end(), [](const StartNote& n) { return n.wait == StartWait::kNotAnswering; });
    ASSERT_NE(it, notes.end());
    EXPECT_TRUE(it->in_hand);
    EXPECT_EQ(it->player, static_cast<std::uint64_t>(child));
    watch.stop = true;
    EXPECT_EQ(later.outcome(), SingleInstance::Outcome::kStoppedInHand);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    data.unlink();
    platform::NamedEvent(SingleInstanceData::ObjectName(id, "Event")).unlink();
    platform::InstanceLock(SingleInstanceData::ObjectName(id, "Instance-Lock")).unlink();
  }
  {
    // A running player that takes nothing (its lock held, nobody listening), and a long limit.
    ShorterLimits patient(20000, 20000);
    const std::string id = "test-" + new_uuid_string();
    platform::InstanceLock held(SingleInstanceData::ObjectName(id, "Instance-Lock"));
    ASSERT_TRUE(held.held());
    SingleInstanceData data(id);
    data.SetState(SingleInstanceData::State::kOpen);
    StartWatch watch;
    LaterStart later(id, "\"p\" /m/y.kd", watch.hooks());
    EXPECT_TRUE(eventually([&] { return data.StatusOf(1).line == SingleInstanceData::Line::kWaiting; }));
    watch.stop = true;
    EXPECT_EQ(later.outcome(), SingleInstance::Outcome::kStopped);
    std::string line;
    std::uint64_t number = 0;
    EXPECT_FALSE(data.Read(line, number)) << "taken back: " << line;
    data.unlink();
    platform::NamedEvent(SingleInstanceData::ObjectName(id, "Event")).unlink();
    held.unlink();
  }
}

// The window's thread of a player, as its listener reaches it: it runs what is posted at once, or
// (held: a module that hangs) never.
struct WindowThread {
  bool runs = true;
  std::function<void(std::function<void()>)> post() {
    return [this](std::function<void()> work) {
      if (runs) work();
    };
  }
};

// Each wait of a start speaks at its interval with what it waits for: a player that answers and is
// still starting; one whose window's thread runs what its listener posts, with the line in hand;
// and one whose window's thread is held, which does not answer though its listener runs.
TEST(SingleInstance, EachWaitSaysWhatItWaitsFor) {
  ShorterLimits limits(200, 20000, 300);
  const struct {
    const char* what;
    bool open, window_runs;
    PlayerDoing doing;  // what holds the player, as it tells
    StartWait said;
    SingleInstance::Outcome stopped;
  } cases[] = {
      {"still starting", false, true, PlayerDoing::kNothingKnown, StartWait::kStarting,
       SingleInstance::Outcome::kStopped},
      {"in hand", true, true, PlayerDoing::kNothingKnown, StartWait::kInHand, SingleInstance::Outcome::kStoppedInHand},
      {"in hand, a dialog open", true, true, PlayerDoing::kDialog, StartWait::kInHand,
       SingleInstance::Outcome::kStoppedInHand},
      {"in hand, files before it", true, true, PlayerDoing::kEarlierFiles, StartWait::kInHand,
       SingleInstance::Outcome::kStoppedInHand},
      {"window held", true, false, PlayerDoing::kNothingKnown, StartWait::kNotAnswering,
       SingleInstance::Outcome::kStoppedInHand},
      {"window held opening a file", true, false, PlayerDoing::kOpening, StartWait::kNotAnswering,
       SingleInstance::Outcome::kStoppedInHand},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KeepingPlayer player(c.open);
    ASSERT_TRUE(player.created);
    WindowThread window;
    window.runs = c.window_runs;
    if (c.open) player.first.SetWindowThread(window.post(), [doing = c.doing] { return doing; });
    StartWatch watch;
    LaterStart later(player.id, "\"/bin/oxu_ikv\" /m/a.kd", watch.hooks());
    EXPECT_TRUE(watch.wait_for(c.said, 2)) << "said again after its interval";
    for (const StartNote& note : watch.all()) {
      if (note.wait == c.said) {
        EXPECT_EQ(note.player, static_cast<std::uint64_t>(getpid()));
        EXPECT_EQ(note.doing, c.doing);
      }
    }
    watch.stop = true;
    EXPECT_EQ(later.outcome(), c.stopped);
  }
}

// A player's process is named only while it is the process that set the queue up: the queue of a
// player that has ended names none, though the lock is held again (by a player that never set the
// queue up, stopped, say).
TEST(SingleInstance, AnEndedPlayersProcessIsNeverNamed) {
  ShorterLimits limits(200, 20000, 300);
  const std::string id = "test-" + new_uuid_string();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(SingleInstanceData(id).SetState(SingleInstanceData::State::kStarting) ? 0 : 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  platform::InstanceLock held(SingleInstanceData::ObjectName(id, "Instance-Lock"));
  ASSERT_TRUE(held.held());
  StartWatch watch;
  LaterStart later(id, "\"p\" /m/x.kd", watch.hooks());
  EXPECT_TRUE(watch.wait_for(StartWait::kNotAnswering, 2));
  watch.stop = true;
  EXPECT_EQ(later.outcome(), SingleInstance::Outcome::kStopped);
  for (const StartNote& note : watch.all()) EXPECT_EQ(note.player, 0u) << "named " << note.player;
  SingleInstanceData(id).unlink();
  platform::NamedEvent(SingleInstanceData::ObjectName(id, "Event")).unlink();
  held.unlink();
}

// A player that ends while another process holds the block past the exit limit: a line it has
// opened (or refused) is never given back, since its start would open the file again. The player
// says so, leaves its answer beside the line without the lock and ends at once. Its start learns
// the answer once the block is free, and a player started meanwhile never takes the line. With no
// player started meanwhile, the start (which held the player's lock anew while it waited) leaves
// nothing in the names' folder.
TEST(SingleInstance, AnAnsweredLineIsNeverGivenBackAtExit) {
  struct Case {
    const char* refusal;
    SingleInstance::Outcome outcome;
    bool next_player;
  };
  for (const Case& c :
       {Case{"", SingleInstance::Outcome::kHandedOver, true},
        Case{"could not open the file /m/a.kd: it is cut short", SingleInstance::Outcome::kNotOpened, true},
        Case{"", SingleInstance::Outcome::kHandedOver, false}}) {
    SCOPED_TRACE(std::string(c.refusal) + (c.next_player ? ", next player" : ", no next player"));
    ShorterLimits limits(200, 20000, 60000, 300);
    auto player = std::make_unique<KeepingPlayer>();
    ASSERT_TRUE(player->created);
    const std::string id = player->id;
    LaterStart later(id, "\"/bin/oxu_ikv\" /m/a.kd");
    ASSERT_TRUE(player->inbox.wait_for(1));
    platform::SharedBlock elsewhere(SingleInstanceData::ObjectName(id, "Data-Mapping-File"),
                                    SingleInstanceData::kBlockSize);
    ASSERT_EQ(elsewhere.lock(), platform::SharedBlock::Lock::kHeld);
    std::atomic<bool> noted{false};
    player->first.SetExitNote([&noted] { noted = true; });
    player->first.Confirm(player->inbox.number(0), c.refusal);  // left to the listener: the block is held
    player.reset();
    EXPECT_TRUE(noted.load()) << "said once the exit limit had passed";
    EXPECT_TRUE(names_of(id).empty()) << "the next start need not wait for it";
    EXPECT_FALSE(later.done());
    if (!c.next_player) {
      elsewhere.unlock();
      EXPECT_EQ(later.outcome(), c.outcome);
      EXPECT_EQ(names_of(id), std::vector<std::string>{}) << "left by the start";
      continue;
    }
    // The next player, started while the block is still held, waits for it; the block is let go
    // once that player holds its lock (its names are there again).
    Inbox next_inbox;
    SingleInstance next;
    auto next_created = std::async(std::launch::async, [&] {
      if (!next.Create(id, "\"/bin/oxu_ikv\"", next_inbox.sink(next))) return false;
      next.Open();
      return true;
    });
    EXPECT_TRUE(eventually([&] { return !names_of(id).empty(); }));
    elsewhere.unlock();
    ASSERT_TRUE(next_created.get());
    EXPECT_EQ(later.outcome(), c.outcome);
    EXPECT_EQ(later.refusal(), c.refusal);
    EXPECT_EQ(next_inbox.count(), 0u) << "the answered line is never taken again";
  }
}

// A start that waited for room in a full queue when its player closed becomes the player, and does
// not count as one that had handed its file over: its line never reached the block.
TEST(SingleInstance, AStartWhoseLineNeverReachedTheBlockDoesNotSayItTookOver) {
  ShorterLimits limits(200, 20000, 300);
  auto player = std::make_unique<KeepingPlayer>();
  ASSERT_TRUE(player->created);
  const std::string id = player->id;
  SingleInstanceData data(id);
  for (std::size_t i = 0; i < SingleInstanceData::kLines; ++i) ASSERT_NE(data.Write("x" + std::to_string(i)), 0u);
  platform::NamedEvent(SingleInstanceData::ObjectName(id, "Event")).signal();
  ASSERT_TRUE(player->inbox.wait_for(SingleInstanceData::kLines));
  StartWatch watch;
  LaterStart later(id, "\"/bin/oxu_ikv\" /m/17.kd", watch.hooks());
  ASSERT_TRUE(watch.wait_for(StartWait::kQueueFull));
  player.reset();
  EXPECT_TRUE(later.became());
  EXPECT_FALSE(later.took_over());
}

}  // namespace
