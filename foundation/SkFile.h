// SkDirectory and SkFile: a file name as a user, a network value or a project wrote it, turned
// into one normalised path and the pieces the rest of the system asks for. Path variables are
// resolved, "\" and "/" both separate, "." and ".." parts are resolved, and the texts are
// lower-cased; the file on disk is looked up with the caller's case first and then
// case-insensitively, and opening uses the path found on disk.
#pragma once

#include "foundation/String.h"

class SkDirectory {
 public:
  SkDirectory();  // the root folder
  SkDirectory(const char* text, bool isFilePath);
  SkDirectory(String text, bool isFilePath);
  SkDirectory(const SkDirectory& other);
  SkDirectory& operator=(const SkDirectory& other);
  ~SkDirectory();

  // `path` becomes the text (only its folder part when isFilePath), without trailing
  // separators; a null or empty text gives the root folder "/".
  void SetDirectory(const char* text, bool isFilePath);
  void SetDirectory(SkDirectory other);
  // The path, followed by "/" when withSeparator is true (the root folder and an empty relative
  // path get no further separator).
  String GetDirectory(bool withSeparator) const;
  operator String() const;
  // The folder `levels` levels up; it stops at the root folder or at a single relative part.
  SkDirectory GetParentDirectory(int levels) const;

 private:
  String path;
};

class SkFile {
 public:
  SkFile(const char* path = nullptr);
  SkFile(String directory, String name);
  SkFile(const SkFile& other);
  // Nothing changes when both full paths are equal (not even the flags or the size).
  SkFile& operator=(const SkFile& other);
  ~SkFile();

  void SetFile(const char* path);
  // The directory, "/" unless it already ends with "\" or "/", then the name.
  void SetFileAndPath(String directory, String name);

  String GetFilePath() const { return path; }
  String GetFileName() const { return name; }
  String GetFileTitle() const { return title; }
  String GetFileExtension() const { return extension; }
  String GetDrive() const { return drive; }
  SkDirectory& GetDirectory() { return directory; }
  String GetDirectoryName() const { return directory.GetDirectory(false); }
  bool FileExists() const { return exists; }
  bool IsReadOnly() const { return readOnly; }
  int FileSize() const { return size; }

  // The path to open on disk: the entry found (in its own case) or, for a file not found, the
  // normalised path in the caller's case.
  const char* DiskPath() const { return diskPath.c_str(); }

 private:
  bool exists = false;
  bool readOnly = false;
  int size = 0;
  String path;
  String name;
  String title;
  String extension;
  SkDirectory directory;
  String drive;
  String diskPath;
};
