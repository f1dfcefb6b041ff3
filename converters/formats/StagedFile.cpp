#include "converters/formats/StagedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <random>
#include <unordered_map>

#include "foundation/SkFile.h"

namespace oxu::formats {

namespace {

constexpr std::string_view kPartSuffix = ".part";
constexpr std::size_t kRandomLetters = 6;

std::atomic<long long> g_writeLimit{-1};
// The test fault (set_staged_fault): looked at by open() only, and only once one was set.
std::atomic<bool> g_faultSet{false};
std::mutex g_faultMutex;
StagedFault g_fault;

// Takes up to n bytes from the test limit: the bytes that may still be written. `limited`: set
// when the limit gave them.
std::size_t allowed(std::size_t n, bool& limited) {
  long long left = g_writeLimit.load();
  while (left >= 0) {
    const long long take = std::min<long long>(left, static_cast<long long>(n));
    if (g_writeLimit.compare_exchange_weak(left, left - take)) {
      limited = true;
      return static_cast<std::size_t>(take);
    }
  }
  limited = false;
  return n;
}

// Gives bytes taken from the test limit back (a file removed or cut), while a limit is set.
void give_back(std::size_t n) {
  long long left = g_writeLimit.load();
  while (left >= 0 && n > 0 && !g_writeLimit.compare_exchange_weak(left, left + static_cast<long long>(n))) {
  }
}

std::string random_letters() {
  static thread_local std::mt19937_64 rng{std::random_device{}() ^
                                          static_cast<std::uint64_t>(
                                              std::chrono::steady_clock::now().time_since_epoch().count())};
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string s(kRandomLetters, 'x');
  for (char& c : s) c = kLetters[rng() % (sizeof kLetters - 1)];
  return s;
}

thread_local OutputRun* t_activeRun = nullptr;
std::atomic<std::uint64_t> g_nextWriter{1};

// The path a final path names on disk, as SkFile finds it.
std::string disk_path_of(const std::string& finalPath) {
  SkFile file;
  file.SetFile(finalPath.c_str());
  return file.DiskPath();
}

}  // namespace

// The final names the files of one run took (or are taking), whatever thread committed them,
// each with the writer (the run, or the run inside it, active when the file was opened) that
// took it.
struct RunClaims {
  std::mutex mutex;
  std::unordered_map<std::string, std::uint64_t> paths;
  bool claim(const std::string& path, std::uint64_t writer) {
    std::lock_guard<std::mutex> lock(mutex);
    return paths.emplace(path, writer).second;
  }
  void release(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex);
    paths.erase(path);
  }
  // Releases the path only when this writer took it.
  void release(const std::string& path, std::uint64_t writer) {
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = paths.find(path);
    if (it != paths.end() && it->second == writer) paths.erase(it);
  }
  bool holds(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex);
    return paths.count(path) > 0;
  }
};

bool is_staged_name(std::string_view name) {
  // "." + final name + "." + six letters + ".part"
  if (name.size() < 1 + 1 + 1 + kRandomLetters + kPartSuffix.size() || name.front() != '.') return false;
  if (name.substr(name.size() - kPartSuffix.size()) != kPartSuffix) return false;
  return name[name.size() - kPartSuffix.size() - kRandomLetters - 1] == '.';
}

void set_write_limit(long long bytes) { g_writeLimit.store(bytes < 0 ? -1 : bytes); }

void set_staged_fault(const StagedFault& fault) {
  std::lock_guard<std::mutex> lock(g_faultMutex);
  g_fault = fault;
  g_faultSet.store(!fault.name.empty());
}

struct StagedFile::Gzip {
  z_stream z{};
  unsigned char out[1 << 16];
};

StagedFile::StagedFile() = default;

StagedFile::~StagedFile() { abort(); }

void StagedFile::fail(int err) {
  if (errno_ == 0) errno_ = err != 0 ? err : EIO;
  // The run of the thread that writes; a writer thread of TextOut has none (its owner notes the
  // failure when it closes the file).
  OutputRun::note_write_failure();
}

std::string StagedFile::reason() const {
  if (errno_ == 0) return {};
  return twice_ ? "written already in this conversion" : std::strerror(errno_);
}

std::string StagedFile::error() const {
  if (errno_ == 0) return {};
  return path_ + ": " + reason();
}

bool StagedFile::open(const std::string& finalPath, bool compressed) {
  abort();
  errno_ = 0;
  twice_ = false;
  size_ = 0;
  limited_ = 0;
  path_ = finalPath;
  diskPath_ = disk_path_of(finalPath);
  claims_.reset();
  writer_ = 0;
  if (OutputRun* run = OutputRun::active()) claims_ = run->claims_, writer_ = run->writer_;
  const std::size_t slash = diskPath_.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : diskPath_.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? diskPath_ : diskPath_.substr(slash + 1);
  fault_ = StagedFault{};
  if (g_faultSet.load()) {
    std::lock_guard<std::mutex> lock(g_faultMutex);
    if (g_fault.name == name) fault_ = g_fault;
  }
  struct stat st;
  if (name.empty() || (::stat(diskPath_.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
    fail(EISDIR);  // a folder stands where the file goes: it could never take its name
    return false;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempPath_ = folder + "." + name + "." + random_letters() + std::string(kPartSuffix);
    // Mode 0666 less the umask, as a file created by fopen.
    fd_ = ::open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ >= 0 || errno != EEXIST) break;
  }
  if (fd_ < 0) {
    fail(errno);
    tempPath_.clear();
    return false;
  }
  if (compressed) {
    gz_ = new (std::nothrow) Gzip;
    // The stream gzopen(path, "wb9") makes: level 9, a 32 KiB window, gzip wrapping.
    if (gz_ == nullptr || deflateInit2(&gz_->z, 9, Z_DEFLATED, MAX_WBITS + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      delete gz_;
      gz_ = nullptr;
      fail(ENOMEM);
      abort();
      return false;
    }
  }
  return true;
}

ssize_t StagedFile::taken(ssize_t wrote) {
  if (wrote > 0) return wrote;
  if (wrote < 0 && errno == EINTR) return 0;
  fail(wrote < 0 ? errno : ENOSPC);  // a write that takes nothing: the disk is full
  return -1;
}

bool StagedFile::raw_write(const char* bytes, std::size_t n) {
  while (n > 0) {
    if (errno_ != 0) return false;
    bool limited = false;
    std::size_t may = allowed(n, limited);
    if (fault_.failAt >= 0) {
      const std::size_t room = size_ < static_cast<std::size_t>(fault_.failAt)
                                   ? static_cast<std::size_t>(fault_.failAt) - size_
                                   : 0;
      if (room < may) {
        if (limited) give_back(may - room);
        may = room;
      }
    }
    if (may == 0) {
      fail(ENOSPC);
      return false;
    }
    const ssize_t wrote = taken(::write(fd_, bytes, std::min<std::size_t>(may, 1u << 30)));
    if (limited && static_cast<std::size_t>(std::max<ssize_t>(wrote, 0)) < may)
      give_back(may - static_cast<std::size_t>(std::max<ssize_t>(wrote, 0)));
    if (wrote < 0) return false;
    size_ += static_cast<std::size_t>(wrote);
    if (limited) limited_ += static_cast<std::size_t>(wrote);
    bytes += wrote;
    n -= static_cast<std::size_t>(wrote);
  }
  return true;
}

bool StagedFile::deflate_some(int flush) {
  z_stream& z = gz_->z;
  for (;;) {
    z.next_out = gz_->out;
    z.avail_out = sizeof gz_->out;
    const int rc = ::deflate(&z, flush);
    if (rc == Z_STREAM_ERROR) {
      fail(EIO);
      return false;
    }
    if (!raw_write(reinterpret_cast<const char*>(gz_->out), sizeof gz_->out - z.avail_out)) return false;
    if (flush == Z_FINISH ? rc == Z_STREAM_END : (z.avail_in == 0 && z.avail_out != 0)) return true;
  }
}

bool StagedFile::write(const char* bytes, std::size_t n) {
  if (fd_ < 0) {
    fail(EBADF);
    return false;
  }
  if (errno_ != 0) return false;
  if (gz_ == nullptr) return raw_write(bytes, n);
  while (n > 0) {
    const std::size_t step = std::min<std::size_t>(n, 1u << 30);
    gz_->z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes));
    gz_->z.avail_in = static_cast<uInt>(step);
    if (!deflate_some(Z_NO_FLUSH)) return false;
    bytes += step;
    n -= step;
  }
  return true;
}

bool StagedFile::write(std::span<const std::string_view> pieces) {
  // With the test limit set, the limit takes the pieces one by one, as write() would.
  if (fd_ < 0 || gz_ != nullptr || g_writeLimit.load() >= 0 || fault_.failAt >= 0 || pieces.size() <= 1) {
    for (const std::string_view piece : pieces)
      if (!write(piece.data(), piece.size())) return false;
    return true;
  }
  if (errno_ != 0) return false;
  constexpr std::size_t kMost = 64;  // pieces a call
  iovec iov[kMost];
  for (std::size_t from = 0; from < pieces.size(); from += kMost) {
    const std::size_t count = std::min(kMost, pieces.size() - from);
    for (std::size_t k = 0; k < count; ++k)
      iov[k] = {const_cast<char*>(pieces[from + k].data()), pieces[from + k].size()};
    // A call may take fewer bytes than asked: the rest goes in the next one.
    for (std::size_t at = 0; at < count;) {
      if (iov[at].iov_len == 0) {
        ++at;
        continue;
      }
      const ssize_t wrote = taken(::writev(fd_, iov + at, static_cast<int>(count - at)));
      if (wrote < 0) return false;
      size_ += static_cast<std::size_t>(wrote);
      for (std::size_t left = static_cast<std::size_t>(wrote); left > 0;) {
        const std::size_t take = std::min(left, iov[at].iov_len);
        iov[at].iov_base = static_cast<char*>(iov[at].iov_base) + take;
        iov[at].iov_len -= take;
        left -= take;
        if (iov[at].iov_len == 0) ++at;
      }
    }
  }
  return true;
}

bool StagedFile::close() {
  if (fd_ < 0) return false;
  if (gz_ != nullptr) {
    if (errno_ == 0) {
      gz_->z.next_in = nullptr;
      gz_->z.avail_in = 0;
      deflate_some(Z_FINISH);
    }
    deflateEnd(&gz_->z);
    delete gz_;
    gz_ = nullptr;
  }
  if (::close(fd_) != 0) fail(errno);
  if (fault_.failClose) fail(EIO);
  fd_ = -1;
  return errno_ == 0;
}

bool StagedFile::commit() {
  if (fd_ >= 0) close();
  if (tempPath_.empty()) {
    fail(EBADF);
    return false;
  }
  if (errno_ == 0 && fault_.failRename) fail(EACCES);
  // A final name the run gave a file before stays that file's.
  const bool claimed = errno_ == 0 && claims_ != nullptr;
  if (claimed && !claims_->claim(diskPath_, writer_)) {
    twice_ = true;
    fail(EEXIST);
  } else if (errno_ == 0 && ::rename(tempPath_.c_str(), diskPath_.c_str()) != 0) {
    fail(errno);
    if (claimed) claims_->release(diskPath_);
  }
  if (errno_ != 0) {
    abort();
    return false;
  }
  tempPath_.clear();
  if (OutputRun* run = OutputRun::active()) run->note(diskPath_);
  return true;
}

void StagedFile::abort() {
  // Nothing more is written: the gzip member is dropped unfinished.
  if (gz_ != nullptr) {
    deflateEnd(&gz_->z);
    delete gz_;
    gz_ = nullptr;
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!tempPath_.empty() && ::unlink(tempPath_.c_str()) == 0) give_back(limited_);
  limited_ = 0;
  tempPath_.clear();
}

bool StagedFile::cut(std::size_t size) {
  if (fd_ < 0 || gz_ != nullptr || size > size_) {
    fail(EINVAL);
    return false;
  }
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0 || ::lseek(fd_, static_cast<off_t>(size), SEEK_SET) < 0) {
    fail(errno);
    return false;
  }
  const std::size_t freed = std::min(limited_, size_ - size);
  give_back(freed);
  limited_ -= freed;
  size_ = size;
  errno_ = 0;
  return true;
}

OutputRun::OutputRun()
    : outer_(t_activeRun),
      claims_(outer_ != nullptr ? outer_->claims_ : std::make_shared<RunClaims>()),
      writer_(g_nextWriter.fetch_add(1)) {
  t_activeRun = this;
}

OutputRun::~OutputRun() {
  t_activeRun = outer_;
  if (outer_ != nullptr) {
    for (const std::string& p : committed_) outer_->note(p);
    outer_->failed_ = outer_->failed_ || failed_;
  }
}

OutputRun* OutputRun::active() { return t_activeRun; }

bool OutputRun::written(const std::string& finalPath) {
  return t_activeRun != nullptr && t_activeRun->claims_->holds(disk_path_of(finalPath));
}

void OutputRun::rewrite(const std::string& finalPath) {
  if (t_activeRun != nullptr) t_activeRun->claims_->release(disk_path_of(finalPath), t_activeRun->writer_);
}

void OutputRun::note_write_failure() {
  if (t_activeRun != nullptr) t_activeRun->failed_ = true;
}

}  // namespace oxu::formats
