// Starting the player program as a child process with its own environment, output to files.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

// A child process; one still running when its test ends is killed.
struct Child {
  pid_t pid = -1;
  std::string out, err;  // files of standard output and error
  Child() = default;
  Child(Child&& o) noexcept : pid(o.pid), out(std::move(o.out)), err(std::move(o.err)) { o.pid = -1; }
  Child& operator=(Child&& o) noexcept {
    std::swap(pid, o.pid);
    out.swap(o.out);
    err.swap(o.err);
    return *this;
  }
  ~Child() {
    if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

// This process's environment with the extra entries, which replace inherited ones of the same
// name; an entry that is only a name (no "=") removes that variable.
inline std::vector<std::string> environment_with(const std::vector<std::string>& extra_env) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const auto& x : extra_env)
      replaced = replaced || x.rfind(name, 0) == 0 || (x.find('=') == std::string::npos && x + "=" == name);
    if (!replaced) env.push_back(entry);
  }
  for (const auto& e : extra_env)
    if (e.find('=') != std::string::npos) env.push_back(e);
  return env;
}

// The NULL-ended pointer array of a list of texts, for posix_spawn.
inline std::vector<char*> c_strings(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (auto& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

// Runs `args` with `extra_env` added, output to the files `out` and `err`, in the folder `cwd`
// (the test's own when empty), in the process group `group` when it is given (0: a new one).
inline Child spawn(std::vector<std::string> args, const std::vector<std::string>& extra_env, const std::string& out,
                   const std::string& err, const std::string& cwd = std::string(), pid_t group = -1) {
  std::vector<std::string> env = environment_with(extra_env);
  std::vector<char*> argv = c_strings(args), envp = c_strings(env);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  if (group >= 0) {
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, group);
  }
  Child c;
  c.out = out;
  c.err = err;
  if (posix_spawn(&c.pid, argv[0], &fa, &attr, argv.data(), envp.data()) != 0) c.pid = -1;
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&fa);
  return c;
}

// A deadline for waits on programs under test that measures the time the machine could give them
// rather than wall time: each interval counts in full while the machine is not overloaded and in
// proportion to the processors' share left to a runnable process when it is (processors over the
// one-minute load average), so that a wait on a busy machine lasts longer. It never lasts longer
// than `longest` times its budget of wall time.
class LoadDeadline {
 public:
  explicit LoadDeadline(double seconds, double longest = 4.0)
      : budget_(seconds), cap_(seconds * longest), start_(Clock::now()), last_(start_) {}
  bool expired() {
    const auto now = Clock::now();
    counted_ += std::chrono::duration<double>(now - last_).count() * share();
    last_ = now;
    return counted_ >= budget_ || std::chrono::duration<double>(now - start_).count() >= cap_;
  }
  // The share of a processor that a runnable process gets now: 1 on a machine that is not
  // overloaded.
  static double share() {
    double load = 0.0;
    const double cpus = std::max(1u, std::thread::hardware_concurrency());
    if (getloadavg(&load, 1) != 1 || load <= cpus) return 1.0;
    return cpus / load;
  }

 private:
  using Clock = std::chrono::steady_clock;
  double budget_, cap_;
  Clock::time_point start_, last_;
  double counted_ = 0.0;
};

// Polls `done` every `poll_ms` until it holds (true) or a LoadDeadline of `seconds` expires
// (false; `done` is asked once more then).
template <class Done>
bool wait_until(Done done, double seconds, int poll_ms = 20) {
  LoadDeadline deadline(seconds);
  for (;;) {
    if (done()) return true;
    if (deadline.expired()) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(poll_ms));
  }
}

// Waits for the child's end at most `seconds` (a LoadDeadline); answers its exit code, or -1000
// on timeout (the child is then killed).
inline int wait_exit(Child& c, int seconds) {
  LoadDeadline deadline(seconds);
  for (;;) {
    int status = 0;
    pid_t r = waitpid(c.pid, &status, WNOHANG);
    if (r == c.pid) {
      c.pid = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -100 - WTERMSIG(status);
    }
    if (r < 0) return -1001;
    if (deadline.expired()) {
      kill(c.pid, SIGKILL);
      waitpid(c.pid, &status, 0);
      c.pid = -1;
      return -1000;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

inline std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Waits until `path` contains `text` (at most `seconds`, a LoadDeadline).
inline bool wait_for_text(const std::string& path, const std::string& text, int seconds) {
  return wait_until([&] { return slurp(path).find(text) != std::string::npos; }, seconds);
}

// Runs a program (args[0], a path or a name looked up in PATH) with the extra environment entries
// and answers its standard output; its standard error is dropped, or with errors_too taken with
// it. status, when given, receives its exit code (-1 when it could not run or did not exit).
inline std::string run_output(std::vector<std::string> args, const std::vector<std::string>& extra_env = {},
                              int* status = nullptr, bool errors_too = false) {
  if (status != nullptr) *status = -1;
  std::string out;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return out;
  std::vector<std::string> env = environment_with(extra_env);
  std::vector<char*> argv = c_strings(args), envp = c_strings(env);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  if (errors_too) posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
  else posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const bool started = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) == 0;
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  char buf[512];
  for (ssize_t n; started && ((n = read(fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR));) {
    if (n > 0) out.append(buf, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  int how = 0;
  if (started && waitpid(pid, &how, 0) == pid && WIFEXITED(how) && status != nullptr) *status = WEXITSTATUS(how);
  return out;
}

// Removes, as it goes, the entries of /dev/shm whose names hold `part` (the single-instance scope
// of a test's players): whatever ends the test, a failed ASSERT too, their objects do not stay.
// Made before the test's children, it goes after them (a child still running is killed first).
class ShmObjectsGuard {
 public:
  explicit ShmObjectsGuard(std::string part) : part_(std::move(part)) {}
  ~ShmObjectsGuard() {
    std::error_code ignored;
    for (const auto& e : std::filesystem::directory_iterator("/dev/shm", ignored))
      if (e.path().filename().string().find(part_) != std::string::npos) std::filesystem::remove(e.path(), ignored);
  }
  ShmObjectsGuard(const ShmObjectsGuard&) = delete;
  ShmObjectsGuard& operator=(const ShmObjectsGuard&) = delete;

 private:
  std::string part_;
};
