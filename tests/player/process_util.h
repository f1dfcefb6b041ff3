// Starting the player program as a child process with its own environment, output to files.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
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

// Runs `args` with `extra_env` added, output to the files `out` and `err`, in the folder `cwd`
// (the test's own when empty).
inline Child spawn(const std::vector<std::string>& args, const std::vector<std::string>& extra_env, const std::string& out,
                   const std::string& err, const std::string& cwd = std::string()) {
  // The extra entries replace inherited ones of the same name.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const auto& x : extra_env) replaced = replaced || x.rfind(name, 0) == 0;
    if (!replaced) env.push_back(entry);
  }
  for (const auto& e : extra_env) env.push_back(e);
  std::vector<char*> argv, envp;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  Child c;
  c.out = out;
  c.err = err;
  if (posix_spawn(&c.pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) c.pid = -1;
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

// Runs a command and answers its standard output.
inline std::string run_output(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  return out;
}
