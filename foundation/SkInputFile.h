// SkInputFile reads a plain or gzip-compressed file alike (a regular file without the gzip
// signature is read directly, anything else through the gzip reader). Read as lines, a file
// that starts with a UTF-8 byte-order mark starts after it; raw bytes are read as they stand.
// SkOutputFile writes a file plain or gzip-compressed (level 9). Both name their file through an
// SkFile.
#pragma once

#include <cstdio>
#include <string>

#include "foundation/SkFile.h"
#include "foundation/String.h"

typedef struct gzFile_s* gzFile;

class SkInputFile {
 public:
  SkInputFile();
  ~SkInputFile();

  // Opens a regular file only, without ever waiting on it; false for a missing or unreadable
  // file and for a named pipe, a device or a folder in its place (OpenCause says which).
  bool Open(const char* path);
  // Why the last Open failed ("" after one that succeeded): the system's reason ("No such file
  // or directory") or what stands in the file's place ("it is a named pipe, not a regular file").
  const std::string& OpenCause() const { return openCause; }
  // Reads from an open C file: its descriptor is duplicated, reading starts at its position, and
  // closing later closes only the duplicate. The name only labels the stream.
  bool Assign(FILE* fp, const char* name);
  bool Close();
  // True when not open, or when every byte has been delivered and a read found no more (or a
  // read failed, as in a damaged compressed file).
  bool isEOF() const { return !opened || drained(); }
  bool isOpened() const { return opened; }
  String Filename() const { return file.GetFilePath(); }

  // Up to n bytes as a text (buffer holds n + 1 bytes); CR LF pairs become LF. The result is the
  // text's length; 0 at the end of the file or on a read error.
  int Read(char* buffer, int n);
  // The next line with its line feed (CR LF read as LF), or without it when strip is true. The
  // result is the line's length: 0 at the end of the file. A line longer than kMaxLine bytes is
  // delivered in pieces of kMaxLine bytes.
  int ReadLine(String& line, bool strip);
  int ReadRawBytes(char* buffer, int n);
  bool ReadRawDouble(double& value);
  bool ReadRawInt(int& value);

  static constexpr int kMaxLine = 64 << 20;

 protected:
  bool opened = false;
  SkFile file;
  gzFile stream = nullptr;

  // The read-ahead buffer, which SkFileReader scans in place: buffer[pos, end) are still to
  // come, and kAheadPad bytes after end may be loaded (their values mean nothing). fills counts
  // the refills. While lent is set the bytes before pos are still in use: the next refill reads
  // into a second block and leaves them alone.
  static constexpr int kAheadPad = 64;
  char* buffer = nullptr;
  int pos = 0;
  int end = 0;
  unsigned fills = 0;
  bool lent = false;

  // Every byte delivered and a read found no more (or failed).
  bool drained() const { return pos == end && (past || readError); }
  // The next refill is the first of the file, from its first byte: a UTF-8 byte-order mark
  // there is passed over (lines are read through refills; raw bytes are read without them).
  bool atStart = false;

 private:
  SkInputFile(const SkInputFile&);
  SkInputFile& operator=(const SkInputFile&);
  void reset_buffer();
  bool refill();
  int read_line_pieces(String& line, bool strip);
  int read_bytes(char* dst, int n);
  int read_source(char* dst, unsigned n);
  bool has_source() const { return stream != nullptr || plainFd >= 0; }

  int plainFd = -1;        // a plain regular file read without the gzip reader, or -1
  char* spare = nullptr;   // the second block, while a lent line holds the first
  bool past = false;       // a read found no more data
  bool readError = false;  // a read failed: the data ends there
  std::string openCause;   // why the last Open failed
};

class SkOutputFile {
 public:
  SkOutputFile();
  ~SkOutputFile();

  // Opens plain ("wb", or "ab" when appending) or compressed at level 9 ("wb9", or "ab9" when
  // appending, which adds a new gzip member). A file opened earlier is closed first.
  bool Open(const char* path, bool compressed, bool append);
  // False when nothing was open, or when the last buffered bytes could not be written.
  bool Close();
  // Writes the text with every bare LF written as CR LF; the result is the bytes written.
  int Write(String text);
  // Writes the text and a line feed.
  int WriteLine(String text);
  int WriteRawBytes(const char* bytes, int n);
  bool WriteRawDouble(double value);
  bool WriteRawInt(int value);
  // printf-style, at most 8191 characters, written as Write does. Never pass a String as an
  // argument: pass its c_str().
  int Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  bool isOpened() const { return opened; }
  String Filename() const { return file.GetFilePath(); }

 private:
  SkOutputFile(const SkOutputFile&);
  SkOutputFile& operator=(const SkOutputFile&);
  int write_bytes(const char* bytes, std::size_t n);
  int write_text(const char* text, std::size_t n);

  bool opened = false;
  bool compressed = false;
  SkFile file;
  FILE* fp = nullptr;
  gzFile stream = nullptr;
};

extern "C" {
// Flat writer interface over SkOutputFile handles; yes/no results are -1 (true) and 0 (false).
SkOutputFile* SkFileWriter_new();
void SkFileWriter_delete(SkOutputFile* handle);
int SkFileWriter_Open(SkOutputFile* handle, const char* path);
int SkFileWriter_OpenForAppend(SkOutputFile* handle, const char* path);
int SkFileWriter_OpenCompressed(SkOutputFile* handle, const char* path);
int SkFileWriter_Close(SkOutputFile* handle);
int SkFileWriter_Filename(SkOutputFile* handle, char* buffer, int length);
int SkFileWriter_Write(SkOutputFile* handle, const char* text);
int SkFileWriter_WriteLine(SkOutputFile* handle, const char* text);
}
