#include "foundation/SkInputFile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdarg>
#include <new>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/FlatCopy.h"
#include "foundation/RegularFile.h"
#include "foundation/StringBuffer.h"

namespace {

// Line reading asks for twice zlib's buffer size at a time, so that zlib reads or inflates
// straight into the read-ahead buffer instead of copying through its own.
constexpr unsigned kGzipBuffer = 1u << 16;
constexpr int kLineChunk = 1 << 17;
static_assert(kLineChunk < SkInputFile::kMaxLine, "a line that fits the buffer is never cut");

// Records a read error of the stream (a damaged or truncated compressed file). The end of the
// data is not an error.
bool stream_failed(gzFile stream) {
  int err = Z_OK;
  gzerror(stream, &err);
  return err != Z_OK;
}

}  // namespace

// ---- SkInputFile ----

SkInputFile::SkInputFile() : file(nullptr) {}

SkInputFile::SkInputFile(const SkInputFile&) : file(nullptr) {}

namespace {

// A read-ahead block of kLineChunk bytes and the padding after it, 64-byte aligned and zeroed.
char* new_block(std::size_t bytes) {
  char* block = static_cast<char*>(::operator new[](bytes, std::align_val_t{64}, std::nothrow));
  if (block != nullptr) std::memset(block, 0, bytes);
  return block;
}

void delete_block(char* block) {
  if (block != nullptr) ::operator delete[](block, std::align_val_t{64});
}

}  // namespace

SkInputFile::~SkInputFile() {
  Close();
  delete_block(buffer);
  delete_block(spare);
}

void SkInputFile::reset_buffer() {
  pos = end = 0;
  past = false;
  readError = false;
  atStart = false;
}

bool SkInputFile::Open(const char* path) {
  Close();
  file.SetFile(path);
  opened = false;
  reset_buffer();
  // Only a regular file is read, and opening never waits (a named pipe in a file's place is told
  // by its cause, not read).
  const oxu::InputOpen input = oxu::OpenInput(file.DiskPath());
  openCause = input.cause();
  if (!input.opened()) {
    errno = input.error;
    return false;
  }
  // A file without the gzip signature is read straight into the read-ahead buffer, as the gzip
  // reader would pass it through; a signature makes it a gzip stream.
  const int fd = input.fd;
  unsigned char magic[2];
  if (::pread(fd, magic, 2, 0) == 2 && magic[0] == 0x1f && magic[1] == 0x8b) {
    stream = gzdopen(fd, "rb");
    if (stream == nullptr) {
      ::close(fd);
      openCause = std::strerror(ENOMEM);
      return false;
    }
    gzbuffer(stream, kGzipBuffer);
  } else {
    plainFd = fd;
  }
  opened = true;
  atStart = true;
  return true;
}

bool SkInputFile::Assign(FILE* fp, const char* name) {
  Close();
  file.SetFile(name);
  opened = false;
  reset_buffer();
  if (fp == nullptr) return false;
  const int fd = ::dup(::fileno(fp));
  if (fd < 0) return false;
  stream = gzdopen(fd, "rb");
  if (stream == nullptr) {
    ::close(fd);
    return false;
  }
  gzbuffer(stream, kGzipBuffer);
  gzrewind(stream);
  opened = true;
  atStart = ::lseek(fd, 0, SEEK_CUR) == 0;
  return true;
}

bool SkInputFile::Close() {
  if (!opened) return false;
  if (stream != nullptr) gzclose(stream);
  if (plainFd >= 0) ::close(plainFd);
  stream = nullptr;
  plainFd = -1;
  opened = false;
  reset_buffer();
  return true;
}

// Reads up to n bytes from the file: the bytes read, 0 at the end of the data, -1 on a read
// error (a damaged or truncated compressed file, or a failed read of a plain one).
int SkInputFile::read_source(char* dst, unsigned n) {
  if (plainFd >= 0) {
    for (;;) {
      const ssize_t got = ::read(plainFd, dst, n);
      if (got >= 0) return static_cast<int>(got);
      if (errno != EINTR) return -1;
    }
  }
  if (stream == nullptr) return -1;
  const int got = gzread(stream, dst, n);
  return got < 0 || (got == 0 && stream_failed(stream)) ? -1 : got;
}

// Reads the next block of the stream into the read-ahead buffer; false at the end of the data
// or on a read error.
bool SkInputFile::refill() {
  if (!has_source() || past || readError) return false;
  if (lent) {
    // The bytes of the buffer are still in use: read into the other block.
    std::swap(buffer, spare);
    lent = false;
  }
  ++fills;
  if (buffer == nullptr) {
    buffer = new_block(static_cast<std::size_t>(kLineChunk) + kAheadPad);
    if (buffer == nullptr) {
      readError = true;
      return false;
    }
  }
  const int got = read_source(buffer, kLineChunk);
  pos = 0;
  end = got > 0 ? got : 0;
  if (got < 0) readError = true;
  if (got == 0) past = true;
  if (atStart && end >= 3 && std::memcmp(buffer, "\xEF\xBB\xBF", 3) == 0) pos = 3;
  atStart = false;
  return got > 0;
}

int SkInputFile::read_bytes(char* dst, int n) {
  atStart = false;
  int done = 0;
  if (pos < end) {
    done = std::min(n, end - pos);
    std::memcpy(dst, buffer + pos, static_cast<std::size_t>(done));
    pos += done;
  }
  while (done < n && has_source() && !past && !readError) {
    const int got = read_source(dst + done, static_cast<unsigned>(n - done));
    if (got < 0) readError = true;
    if (got <= 0) {
      past = true;
      break;
    }
    done += got;
  }
  return done;
}

int SkInputFile::Read(char* out, int n) {
  if (!opened || !has_source() || out == nullptr || n <= 0) return 0;
  std::vector<char> scratch(static_cast<std::size_t>(n) + 1, '\0');
  const int got = read_bytes(scratch.data(), n);
  if (got <= 0) return 0;
  scratch[static_cast<std::size_t>(got)] = '\0';
  // The bytes up to the first NUL, with CR LF pairs joined.
  const std::size_t len = std::strlen(scratch.data());
  std::size_t o = 0;
  for (std::size_t i = 0; i < len; ++i) {
    if (scratch[i] == '\r' && i + 1 < len && scratch[i + 1] == '\n') continue;
    out[o++] = scratch[i];
  }
  out[o] = '\0';
  return static_cast<int>(o);
}

int SkInputFile::ReadLine(String& line, bool strip) {
  if (!opened) return 0;
  // The common case: the whole line, with its line feed, is already in the read-ahead buffer.
  if (pos < end) {
    char* start = buffer + pos;
    char* nl = static_cast<char*>(std::memchr(start, '\n', static_cast<std::size_t>(end - pos)));
    if (nl != nullptr && nl - start < kMaxLine) {
      int n = static_cast<int>(nl - start) + 1;
      pos += n;
      const bool cr = n >= 2 && nl[-1] == '\r';
      if (strip) {
        n -= cr ? 2 : 1;
      } else if (cr) {
        nl[-1] = '\n';  // CR LF reads as LF; these bytes are consumed
        --n;
      }
      if (n == 0)
        StringBuffer::clear(line);
      else
        StringBuffer::assign_again(line, start, n);
      return line.GetLength();
    }
  }
  return read_line_pieces(line, strip);
}

// ReadLine past its common case: the line is gathered from one or more refills of the buffer.
int SkInputFile::read_line_pieces(String& line, bool strip) {
  StringBuffer::clear(line);
  int len = 0;
  bool ended = false;
  while (!ended && len < kMaxLine) {
    if (pos == end && !refill()) break;
    const int avail = std::min(end - pos, kMaxLine - len);
    const char* start = buffer + pos;
    const char* nl = static_cast<const char*>(std::memchr(start, '\n', static_cast<std::size_t>(avail)));
    const int take = nl ? static_cast<int>(nl - start) + 1 : avail;
    char* dst = StringBuffer::extend(line, take);
    if (dst == nullptr) break;
    std::memcpy(dst, start, static_cast<std::size_t>(take));
    len += take;
    StringBuffer::commit(line, len);
    pos += take;
    ended = nl != nullptr;
  }
  if (ended) {
    // CR LF reads as LF; strip removes the line end.
    const bool cr = len >= 2 && line.c_str()[len - 2] == '\r';
    if (strip)
      StringBuffer::commit(line, len - (cr ? 2 : 1));
    else if (cr) {
      StringBuffer::commit(line, len - 2);
      StringBuffer::append(line, "\n", 1);
    }
  }
  return line.GetLength();
}

int SkInputFile::ReadRawBytes(char* out, int n) {
  if (!opened || !has_source() || out == nullptr || n <= 0) return 0;
  return read_bytes(out, n);
}

bool SkInputFile::ReadRawDouble(double& value) {
  unsigned char b[8];
  if (ReadRawBytes(reinterpret_cast<char*>(b), 8) != 8) return false;
  unsigned long long bits = 0;
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | b[i];
  std::memcpy(&value, &bits, 8);
  return true;
}

bool SkInputFile::ReadRawInt(int& value) {
  unsigned char b[4];
  if (ReadRawBytes(reinterpret_cast<char*>(b), 4) != 4) return false;
  const unsigned bits = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<unsigned>(b[3]) << 24);
  std::memcpy(&value, &bits, 4);
  return true;
}

// ---- SkOutputFile ----

SkOutputFile::SkOutputFile() : file(nullptr) {}

SkOutputFile::SkOutputFile(const SkOutputFile&) : file(nullptr) {}

SkOutputFile::~SkOutputFile() { Close(); }

bool SkOutputFile::Open(const char* path, bool compress, bool append) {
  Close();
  compressed = compress;
  file.SetFile(path);
  opened = false;
  if (compressed) {
    // "ab9" adds a new gzip member after the existing ones; readers take the members as one.
    stream = gzopen(file.DiskPath(), append ? "ab9" : "wb9");
    opened = stream != nullptr;
  } else {
    fp = std::fopen(file.DiskPath(), append ? "a+b" : "wb");
    opened = fp != nullptr;
  }
  return opened;
}

bool SkOutputFile::Close() {
  if (!opened) return false;
  opened = false;
  // The last buffered bytes go out here: a failure to write them fails the close.
  bool ok = true;
  if (stream != nullptr) ok = gzclose(stream) == Z_OK && ok;
  if (fp != nullptr) ok = std::fclose(fp) == 0 && ok;
  stream = nullptr;
  fp = nullptr;
  return ok;
}

int SkOutputFile::write_bytes(const char* bytes, std::size_t n) {
  if (!opened || bytes == nullptr) return 0;
  std::size_t done = 0;
  while (done < n) {
    const std::size_t step = std::min<std::size_t>(n - done, 1u << 30);
    std::size_t wrote = 0;
    if (compressed) {
      const int w = gzwrite(stream, bytes + done, static_cast<unsigned>(step));
      wrote = w > 0 ? static_cast<std::size_t>(w) : 0;
    } else {
      wrote = std::fwrite(bytes + done, 1, step, fp);
    }
    if (wrote == 0) break;
    done += wrote;
  }
  return static_cast<int>(std::min<std::size_t>(done, 0x7fffffff));
}

int SkOutputFile::write_text(const char* text, std::size_t n) {
  if (!opened) return 0;
  // Every bare LF becomes CR LF; an existing CR LF stays as it is.
  std::string out;
  out.reserve(n + n / 16 + 2);
  for (std::size_t i = 0; i < n; ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return write_bytes(out.data(), out.size());
}

int SkOutputFile::Write(String text) {
  return write_text(text.c_str(), static_cast<std::size_t>(text.GetLength()));
}

int SkOutputFile::WriteLine(String text) {
  if (!opened) return 0;
  std::string line(text.c_str(), static_cast<std::size_t>(text.GetLength()));
  line += '\n';
  return write_text(line.data(), line.size());
}

int SkOutputFile::WriteRawBytes(const char* bytes, int n) {
  if (n <= 0) return 0;
  return write_bytes(bytes, static_cast<std::size_t>(n));
}

bool SkOutputFile::WriteRawDouble(double value) {
  if (!opened) return false;
  unsigned long long bits;
  std::memcpy(&bits, &value, 8);
  char b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<char>((bits >> (8 * i)) & 0xff);
  return write_bytes(b, 8) == 8;
}

bool SkOutputFile::WriteRawInt(int value) {
  if (!opened) return false;
  unsigned bits;
  std::memcpy(&bits, &value, 4);
  char b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<char>((bits >> (8 * i)) & 0xff);
  return write_bytes(b, 4) == 4;
}

int SkOutputFile::Format(const char* format, ...) {
  if (!opened) return 0;
  char buf[8192] = "";
  if (format != nullptr) {
    va_list args;
    va_start(args, format);
    if (std::vsnprintf(buf, sizeof buf, format, args) < 0) buf[0] = '\0';
    va_end(args);
  }
  return write_text(buf, std::strlen(buf));
}

// ---- flat writer interface ----

extern "C" SkOutputFile* SkFileWriter_new() { return new (std::nothrow) SkOutputFile(); }
extern "C" void SkFileWriter_delete(SkOutputFile* h) { delete h; }
extern "C" int SkFileWriter_Open(SkOutputFile* h, const char* path) {
  return h ? oxu::flat_flag(h->Open(path, false, false)) : 0;
}
extern "C" int SkFileWriter_OpenForAppend(SkOutputFile* h, const char* path) {
  return h ? oxu::flat_flag(h->Open(path, false, true)) : 0;
}
extern "C" int SkFileWriter_OpenCompressed(SkOutputFile* h, const char* path) {
  return h ? oxu::flat_flag(h->Open(path, true, false)) : 0;
}
extern "C" int SkFileWriter_Close(SkOutputFile* h) { return h ? oxu::flat_flag(h->Close()) : 0; }
extern "C" int SkFileWriter_Filename(SkOutputFile* h, char* buffer, int length) {
  if (h == nullptr) {
    if (buffer != nullptr && length > 0) buffer[0] = '\0';
    return 0;
  }
  return oxu::flat_copy_text(h->Filename(), buffer, length);
}
extern "C" int SkFileWriter_Write(SkOutputFile* h, const char* text) {
  return h ? h->Write(String(text)) : 0;
}
extern "C" int SkFileWriter_WriteLine(SkOutputFile* h, const char* text) {
  return h ? h->WriteLine(String(text)) : 0;
}
