// Measuring helpers the converters' benchmarks share: process times and memory, the bare write
// and bare zlib anchors, and temporary folders.
#pragma once

#include <fcntl.h>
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

// Writes the bytes of every file bare into a copy in `folder`'s subfolder of the same name as the
// file's own (`folder` empty: beside the file) with open(), write() and close(), or compresses
// them with zlib at level 9 on the way. Each file is read into memory first, out of the time:
// only what the model writer does too (open, write or compress, close) is timed. Returns the
// seconds; the copies are removed afterwards. The bytes go to write() (and to zlib) in pieces of
// the size of the writer's blocks. `packedBytes` adds up the compressed copies' sizes.
// With `inPlace` (plain copies beside the files only) each file is removed once its copy is
// written, and the copies take the files' names at the end (both out of the time): the copies'
// pages stay as the files' did, and a large output needs room for one file more, not twice.
inline double Bare(const std::vector<fs::path>& files, const std::string& folder, bool zlib,
            std::uintmax_t* packedBytes = nullptr, bool inPlace = false) {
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
    if (!zlib) {
      for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(dst, bytes.data() + done, std::min(bytes.size() - done, kChunk));
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
    } else {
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
    }
    ::close(dst);
    seconds += Seconds(t0);
    if (inPlace && !zlib && folder.empty()) fs::remove(f);
  }
  if (inPlace && !zlib && folder.empty()) {
    for (const auto& f : files) fs::rename(f.string() + ".bare", f);
    return seconds;
  }
  for (const auto& c : copies) {
    if (packedBytes != nullptr) *packedBytes += fs::file_size(c);
    fs::remove(c);
  }
  return seconds;
}

// Writes out the dirty pages of the folder's file system, so that every timed run starts alike
// and none pays for the write-back of the run before it.
inline void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  ::syncfs(fd);
  ::close(fd);
}

inline std::string TempFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/oxu-bench-XXXXXX";
  return ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

}  // namespace oxu::bench
