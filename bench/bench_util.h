// Measuring helpers the benchmarks share: anchor and subject timed in turns (Paired), process
// times and memory, the bare write and bare zlib anchors, and temporary folders (removed however
// the benchmark ends).
#pragma once

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace oxu::bench {

namespace fs = std::filesystem;

// Processor seconds of the whole process so far (every thread, user and system).
inline double CpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

inline double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The median of a few timed runs (the upper middle one of an even number; 0 for none).
inline double Median(std::vector<double> runs) {
  if (runs.empty()) return 0.0;
  std::sort(runs.begin(), runs.end());
  return runs[runs.size() / 2];
}

// Wall seconds that f() takes.
template <class F>
double Timed(F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  std::forward<F>(f)();
  return Seconds(t0);
}

// A goal's anchor and its subject, timed in turns in the same run: every round runs each once
// (which goes first alternates from round to round, A B B A A B ...), and the verdict is the
// median of the rounds' ratios, subject over anchor. A busy machine then slows both sides of a
// round alike, where two benchmarks run one after the other each meet a load of their own.
class Paired {
 public:
  // One round: anchor() and subject() each return the seconds they count (Timed(), or less where
  // a side has work that is not to be timed); returns the subject's.
  template <class Anchor, class Subject>
  double Round(Anchor&& anchor, Subject&& subject) {
    double a, s;
    if (ratios_.size() % 2 == 0) {
      a = anchor();
      s = subject();
    } else {
      s = subject();
      a = anchor();
    }
    anchor_.push_back(a);
    subject_.push_back(s);
    ratios_.push_back(a > 0.0 ? s / a : 0.0);
    return s;
  }
  std::size_t rounds() const { return ratios_.size(); }
  double anchor_s() const { return Median(anchor_); }
  double subject_s() const { return Median(subject_); }
  double ratio() const { return Median(ratios_); }

  // The counters: `<anchor>_ms` and `<subject>_ms`, the medians of each side's times (in
  // seconds with `seconds`: `<name>_s`), and `ratio`, the median ratio.
  void Report(benchmark::State& state, const std::string& anchor, const std::string& subject,
              const std::string& ratio = "ratio", bool seconds = false) const {
    if (ratios_.empty()) return;
    const double scale = seconds ? 1.0 : 1000.0;
    const std::string unit = seconds ? "_s" : "_ms";
    state.counters[anchor + unit] = scale * anchor_s();
    state.counters[subject + unit] = scale * subject_s();
    state.counters[ratio] = this->ratio();
  }

 private:
  std::vector<double> anchor_, subject_, ratios_;
};

// VmHWM or VmRSS of this process, in MB.
inline double StatusMB(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::stod(line.substr(std::string(key).size())) / 1024.0;
  return 0.0;
}
inline void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

constexpr std::size_t kChunk = std::size_t{1} << 16;

// Compresses the bytes of every file with zlib at level 9 on one thread into a copy in
// `folder`'s subfolder of the same name as the file's own (`folder` empty: beside the file), with
// open(), write() and close(). Each file is read into memory first, out of the time: only what
// the model writer does too (open, compress, write, close) is timed. Returns the seconds; the
// copies are removed once every file is done. The bytes go to zlib in pieces of the size of the
// writer's blocks. `packedBytes` adds up the copies' sizes.
inline double BareZlib(const std::vector<fs::path>& files, const std::string& folder,
                       std::uintmax_t* packedBytes = nullptr) {
  double seconds = 0.0;
  std::vector<fs::path> copies;
  std::vector<char> out(1 << 20), bytes;
  for (const auto& f : files) {
    bytes.resize(static_cast<std::size_t>(fs::file_size(f)));
    std::ifstream(f, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const fs::path dir = folder.empty() ? f.parent_path() : fs::path(folder) / f.parent_path().filename();
    copies.push_back(dir / (f.filename().string() + ".bare"));
    const auto t0 = std::chrono::steady_clock::now();
    const int dst = ::open(copies.back().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    for (std::size_t at = 0;;) {
      const std::size_t take = std::min(bytes.size() - at, kChunk);
      z.next_in = reinterpret_cast<Bytef*>(bytes.data() + at);
      z.avail_in = static_cast<uInt>(take);
      at += take;
      const int flush = at < bytes.size() ? Z_NO_FLUSH : Z_FINISH;
      do {
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, flush);
        const std::size_t have = out.size() - z.avail_out;
        if (have > 0 && ::write(dst, out.data(), have) != static_cast<ssize_t>(have)) break;
      } while (z.avail_out == 0);
      if (flush == Z_FINISH) break;
    }
    deflateEnd(&z);
    ::close(dst);
    seconds += Seconds(t0);
  }
  for (const auto& c : copies) {
    if (packedBytes != nullptr) *packedBytes += fs::file_size(c);
    fs::remove(c);
  }
  return seconds;
}

// Writes out the dirty pages of the folder's file system, so that every timed run starts alike
// and none pays for the write-back of the run before it. With OXU_BENCH_DROP_CACHES set (and the
// right to, as root), the page cache is dropped too: every timed run then starts from the same
// memory, not from pages the run before freed or left.
inline void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  ::syncfs(fd);
  ::close(fd);
  if (std::getenv("OXU_BENCH_DROP_CACHES") != nullptr) std::ofstream("/proc/sys/vm/drop_caches") << "3";
}

// The plain anchor: writes every file again, bare, one after the other with open(), write() and
// close(), as many bytes as it held and in its own place, as the writer wrote them into an empty
// folder: the files are removed and the file system synced first (out of the time). The bytes
// are the largest file's own text (at most 256 MiB of it, read before), again and again: nothing
// is read while the time runs, so the write-back of what does not fit in memory is paid as a
// writer pays it. Returns the seconds; the files are left with the bare bytes.
inline double BareRewrite(const std::vector<fs::path>& files) {
  if (files.empty()) return 0.0;
  std::vector<std::uintmax_t> sizes;
  fs::path largest = files.front();
  for (const auto& f : files) {
    sizes.push_back(fs::file_size(f));
    if (sizes.back() > fs::file_size(largest)) largest = f;
  }
  std::vector<char> text(static_cast<std::size_t>(std::min<std::uintmax_t>(fs::file_size(largest), 256u << 20)));
  std::ifstream(largest, std::ios::binary).read(text.data(), static_cast<std::streamsize>(text.size()));
  if (text.empty()) text.assign(kChunk, '\n');
  for (const auto& f : files) fs::remove(f);
  SyncFolder(files.front().parent_path().string());
  const auto t0 = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < files.size(); ++i) {
    const int dst = ::open(files[i].c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::size_t at = 0;
    for (std::uintmax_t done = 0; done < sizes[i];) {
      if (at == text.size()) at = 0;
      const std::size_t take = static_cast<std::size_t>(std::min<std::uintmax_t>({sizes[i] - done, kChunk, text.size() - at}));
      const ssize_t n = ::write(dst, text.data() + at, take);
      if (n <= 0) break;
      done += static_cast<std::uintmax_t>(n);
      at += static_cast<std::size_t>(n);
    }
    ::close(dst);
  }
  return Seconds(t0);
}

// Removes the folder with everything in it once this process has ended, however it ends: at its
// normal end, or stopped by a signal (Ctrl+C in scripts/bench, `timeout`, even SIGKILL). A shell
// started in a session of its own, deaf to the terminal's signals, waits for the end of a pipe that
// only this process holds open (the kernel closes it when the process goes), then removes the
// folder; one the benchmark removed itself is gone already. The child of fork() only calls what a
// child of a process with threads may call before exec.
inline void RemoveWhenGone(const std::string& folder) {
  if (folder.empty()) return;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return;
  const char* path = folder.c_str();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) ::sigaction(sig, &ignore, nullptr);
    ::dup2(ends[0], 0);  // the copy is left open across exec
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, 1), ::dup2(null, 2);
    ::execl("/bin/sh", "sh", "-c", "cat; rm -rf -- \"$0\"", path, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(ends[0]);
  // The writing end stays open (and out of every program this process starts) until it ends.
  if (pid < 0) ::close(ends[1]);
}

// A new folder under $TMPDIR (or /tmp), removed when the process ends if the benchmark leaves it.
inline std::string TempFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/oxu-bench-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return std::string();
  RemoveWhenGone(pattern);
  return pattern;
}

}  // namespace oxu::bench
