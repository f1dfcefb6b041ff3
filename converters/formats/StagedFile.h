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
// it failed; a failed run that ends without keep() removes the files it committed, so that a
// conversion stopped by a full disk leaves nothing that looks final. (A conversion stopped by bad
// input keeps the files it completed, as it always did.)
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace oxu::formats {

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

  bool failed() const { return errno_ != 0; }
  // The errno of the first failure (0: none).
  int error_number() const { return errno_; }
  // "<final path>: <reason>" of the first failure.
  std::string error() const;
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
  std::string path_, diskPath_, tempPath_;
  Gzip* gz_ = nullptr;
};

// True for a name StagedFile gives a temporary file (a name alone, without its folder).
bool is_staged_name(std::string_view name);

// Test hook: after `bytes` more bytes are written by staged files of this process (all of them
// together, as a disk would fill), every write fails with ENOSPC; negative: no limit.
void set_write_limit(long long bytes);

class OutputRun {
 public:
  OutputRun();
  ~OutputRun();
  OutputRun(const OutputRun&) = delete;
  OutputRun& operator=(const OutputRun&) = delete;

  // Removes the files of an earlier conversion that this one is about to replace (a missing
  // file is no failure).
  static void remove_earlier(const std::vector<std::string>& paths);
  // The same for a series of files named "<prefix><number><suffix>" in the folder, the number
  // written with digits, '_' and '-' (the step files of a model whose steps are not known yet).
  static void remove_earlier_series(const std::string& folder, std::string_view prefix, std::string_view suffix);
  // The files committed so far stay.
  void keep() { kept_ = true; }
  // Removes the files committed so far.
  void discard();
  const std::vector<std::string>& committed() const { return committed_; }
  bool failed() const { return failed_; }

  // The run active on this thread, or null.
  static OutputRun* active();
  void note(const std::string& path) { committed_.push_back(path); }
  // A file of the run active on this thread could not be written.
  static void note_write_failure();

 private:
  OutputRun* outer_;
  std::vector<std::string> committed_;
  bool kept_ = false;
  bool failed_ = false;
};

}  // namespace oxu::formats
