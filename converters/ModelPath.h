// File names read from model and project files: "\" separates like "/", a name is taken
// relative to the folder of the file that named it, a Windows absolute path ("C:\...",
// "\\server\...") falls back to its base name in that folder, and the file on disk is found
// case-insensitively when its case differs (through SkFile).
#pragma once

#include <cstdio>
#include <string>

#include "foundation/SkFile.h"
#include "foundation/String.h"

class SkFileReader;

namespace oxu {

// The file `name` in `folder` (the folder of the naming file), as described above.
SkFile ResolveModelPath(const String& folder, const char* name);
// Opens a model input read-only ("r", or "rb" for binary files) under its path on disk. Only a
// regular file is opened: a folder, a named pipe, a device or a socket gives null, with `why`
// (when given) saying what it is ("it is a named pipe, not a regular file"); the open never waits
// for a pipe's writer. A file that cannot be opened at all leaves `why` empty.
FILE* OpenModelFile(const SkFile& file, bool binary, std::string* why = nullptr);
// The same for a path on disk.
FILE* OpenModelPath(const char* path, bool binary, std::string* why = nullptr);
// The same test for a model file read through another reader, before it opens it: "" when `path`
// is a regular file or nothing is there, else what it is, as OpenModelFile says it.
std::string NotRegularFile(const char* path);
// Why the model file at `path` cannot be read: "it does not exist", what it is when it is no
// regular file ("it is a folder, not a regular file"), or why it cannot be opened; "" when it can
// be opened ("no file is named" for an empty path).
std::string UnusableCause(const char* path);
// A message of a model file that cannot be read: `message` without its closing point and line
// end, then " [<path on disk>]: <cause>.\n", or ": the name file lists none.\n" for a file
// that is not named.
std::string UnusableText(const char* message, const SkFile& file);
// ": " and why the model file at `path` could not be opened: `why` as OpenModelFile gave it, or
// else UnusableCause (it does not exist, say).
std::string CauseText(const std::string& why, const char* path);
// ": " and `why` for a message that names a file that could not be opened, or "" when `why` is
// empty.
inline std::string ReasonText(const std::string& why) { return why.empty() ? why : ": " + why; }
// Opens a text model file for `reader` when it is a regular file (false for a pipe, a device or a
// folder, with `why` saying what it is when given, and false when it cannot be opened).
bool OpenModelReader(SkFileReader& reader, const char* path, std::string* why = nullptr);
// The folder part of a path on disk, without the separator ("." for a bare name).
std::string FolderOf(const std::string& path);
// The name part of a path on disk, as it is spelled there.
std::string BaseName(const std::string& path);
// The folder of a file as it stands on disk (never lower-cased): the folder to resolve the names
// that the file gives.
String DiskFolder(const SkFile& file);
// The text with A to Z made lower case (the names of the files the converters create).
std::string LowerCase(std::string text);

}  // namespace oxu
