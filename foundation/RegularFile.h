// The one way input files are opened for reading: only a regular file is opened, and the open
// never waits (a named pipe without a writer, a device or a folder in a file's place is told,
// not read). The file's type is looked at before it is opened and again on the open descriptor,
// which is opened non-blocking and made blocking again once it is known to be a regular file.
// Used by the foundation's readers, the converters, the project library and the image reader.
#pragma once

#include <string>

namespace oxu {

// What stands at a path, as the opener found it.
enum class InputKind {
  kRegular,  // a regular file (opened)
  kFailed,   // the type could not be had or the open failed: `error` says why
  kFolder,
  kPipe,
  kDevice,
  kSocket,
  kOther,
};

// The outcome of opening an input file.
struct InputOpen {
  int fd = -1;     // the open descriptor (blocking, close-on-exec) of a regular file, else -1
  InputKind kind = InputKind::kFailed;
  int error = 0;   // errno of a failed stat or open (kFailed), else 0

  bool opened() const { return fd >= 0; }
  // Why the file is not open: "" when it is; the system's text of `error` ("No such file or
  // directory"), or what the file is ("it is a named pipe, not a regular file", "it is a
  // device, not a regular file", "it is a folder, not a regular file").
  std::string cause() const;
  // True when the cause is a missing file (or a missing folder on its path).
  bool missing() const;
};

// Opens the file at `path` for reading when it is a regular file; the caller owns the
// descriptor. A null or empty path fails with ENOENT.
InputOpen OpenInput(const char* path);
// The same test without keeping the file open: the cause OpenInput gives ("" for a regular
// file that opens).
std::string InputCause(const char* path);
// What a file of `kind` is, in the words of a cause ("it is a named pipe, not a regular file");
// "" for a regular file or a failed open.
std::string InputKindText(InputKind kind);

}  // namespace oxu
