// StagedFile: one converted file written under a temporary name in its destination folder and
// given its final name only once every byte was written and the file closed without error. A
// failure leaves no file under the final name: the temporary one is removed. The temporary name
// is ".<final name>.<six letters>.part": hidden, and of no extension any reader looks for, so
// that no folder scan takes it up.
//
// Use: open(), write() as often as needed, then commit() (close, checked, and rename) or abort()
// (close and remove). A file neither committed nor aborted is aborted when it goes.
//
// OutputRun: the files one conversion writes, as a set. While a run is active on a thread, every
// file committed on that thread is noted in it, and every file that could not be written marks
// it failed, so that a conversion that goes on after a failure can still tell that it failed.
// No file is written twice in one run: a file opened while a run is active (the run of a run
// inside it included) cannot take a final name that a file of the run took before; its commit
// fails ("written already in this conversion"), and the earlier file stays. Each run (a run
// inside another included) is a writer of its own: a file is its writer's, the innermost run
// active on the thread that opened it, and only that writer may declare that it writes the file
// again (rewrite).
// A run removes nothing: a conversion replaces only the files whose exact names it writes, and
// only when each is written whole (no file is removed before, and no folder is searched for
// files to remove). A file that cannot be written leaves the one of an earlier conversion under
// its name as it was, and the files finished before the failure stay; a complete set after a
// failure comes from converting again into a new, empty folder.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace oxu::formats {

struct RunClaims;

// Test hook: a fault in every file opened later whose final name (without its folder) is `name`,
// until another fault is set (an empty name: none). Its writes fail with ENOSPC once it holds
// `failAt` bytes (negative: never; 0: at its first byte; a file of N bytes fails at its last byte
// with N - 1); when `failClose`, its close fails with EIO; when `failRename`, giving it its final
// name fails with EACCES. A compressed file's bytes are counted as written, compressed.
struct StagedFault {
  std::string name;
  long long failAt = -1;
  bool failClose = false;
  bool failRename = false;
};

class StagedFile {
 public:
  StagedFile();
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Creates the temporary file beside finalPath (the final name as SkFile finds it on disk).
  // compressed: what is written becomes one gzip member at level 9. A file still open is
  // aborted first.
  bool open(const std::string& finalPath, bool compressed);
  bool is_open() const { return fd_ >= 0; }
  // Writes every byte; false (and failed() from then on) when the file took fewer.
  bool write(const char* bytes, std::size_t n);
  // Writes the pieces one after the other, as write() each in turn; an uncompressed file takes
  // them in one system call where it can (each call has a cost of its own, well above that of
  // copying a few hundred KB).
  bool write(std::span<const std::string_view> pieces);
  // Finishes the gzip member and closes the file, checked; it keeps its temporary name.
  bool close();
  // Closes (when open) and renames to the final name; on any failure the temporary file is
  // removed and false returned.
  bool commit();
  // Closes and removes the temporary file, quietly.
  void abort();
  // Takes the open (uncompressed) file back to its first `size` bytes, to be written on from
  // there; a failure of the bytes after them is forgotten. False when it cannot (the file is
  // then failed).
  bool cut(std::size_t size);
  // The bytes written to the file so far.
  std::size_t size() const { return size_; }

  bool failed() const { return errno_ != 0; }
  // The errno of the first failure (0: none).
  int error_number() const { return errno_; }
  // "<final path>: <reason>" of the first failure.
  std::string error() const;
  // The reason alone ("" when none).
  std::string reason() const;
  // The final path as given to open() and as found on disk; the temporary path.
  const std::string& path() const { return path_; }
  const std::string& disk_path() const { return diskPath_; }
  const std::string& temp_path() const { return tempPath_; }

 private:
  struct Gzip;
  bool raw_write(const char* bytes, std::size_t n);
  // The bytes a write call took; 0 when it was interrupted (to be made again), -1 when the file
  // failed (the failure recorded).
  ssize_t taken(ssize_t wrote);
  bool deflate_some(int flush);
  void fail(int err);

  int fd_ = -1;
  int errno_ = 0;
  std::size_t size_ = 0;
  std::size_t limited_ = 0;  // of them, the bytes the test limit gave
  StagedFault fault_;        // the test fault of this file (none: no name)
  bool twice_ = false;       // its final name was taken by a file of the same run
  std::shared_ptr<RunClaims> claims_;  // the final names of the run active when it was opened
  std::uint64_t writer_ = 0;           // that run, as the file's writer
  std::string path_, diskPath_, tempPath_;
  Gzip* gz_ = nullptr;
};

// True for a name StagedFile gives a temporary file (a name alone, without its folder).
bool is_staged_name(std::string_view name);

// Test hook: after `bytes` more bytes are written by staged files of this process (all of them
// together, as a disk would fill), every write fails with ENOSPC; negative: no limit. The bytes
// of a temporary file removed (or cut back) are free again, as on a disk.
void set_write_limit(long long bytes);
// Sets the test fault (StagedFault above).
void set_staged_fault(const StagedFault& fault);

class OutputRun {
 public:
  OutputRun();
  ~OutputRun();
  OutputRun(const OutputRun&) = delete;
  OutputRun& operator=(const OutputRun&) = delete;

  const std::vector<std::string>& committed() const { return committed_; }
  bool failed() const { return failed_; }

  // The run active on this thread, or null.
  static OutputRun* active();
  // True when a file of this final path (found on disk as StagedFile::open finds it) was
  // committed in the run active on this thread.
  static bool written(const std::string& finalPath);
  // The file of this final path that the innermost run active on this thread wrote is written
  // again, whole this time, by that writer (a file made with its head lines first): its next
  // commit is no clash. A file of another writer (an outer run, a run before, another run inside)
  // is not released: its next commit stays a clash.
  static void rewrite(const std::string& finalPath);
  void note(const std::string& path) { committed_.push_back(path); }
  // A file of the run active on this thread could not be written.
  static void note_write_failure();

 private:
  friend class StagedFile;
  OutputRun* outer_;
  std::shared_ptr<RunClaims> claims_;  // shared with the runs inside it
  std::uint64_t writer_;               // this run's own, as a writer
  std::vector<std::string> committed_;
  bool failed_ = false;
};

}  // namespace oxu::formats
