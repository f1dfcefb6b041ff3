// TextOut: the output stream of every converted text file. Lines are collected in memory and
// handed to an SkOutputFile in large blocks, plain or as one gzip member at level 9; every line
// ends in CR LF. Numbers are appended in the exact forms of the C conversions "%lf" (fixed, six
// decimals) and "%d", without going through printf.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "foundation/SkInputFile.h"

namespace oxu::formats {

// Longest "%lf" text of a double: 309 digits, the sign, the point and six decimals.
constexpr std::size_t kMaxLf = 320;
// Writes value as printf("%lf") writes it in the "C" locale into dst (room for kMaxLf bytes);
// returns the end of the text.
char* format_lf(char* dst, double value);
// Appends value as printf("%lf") writes it in the "C" locale.
void append_lf(std::string& out, double value);
// Appends value as printf("%d") writes it.
void append_d(std::string& out, int value);

class TextOut {
 public:
  TextOut();
  ~TextOut() { close(); }
  TextOut(const TextOut&) = delete;
  TextOut& operator=(const TextOut&) = delete;

  // Creates the file anew (never appends). Writing to a stream that failed to open is harmless:
  // the text is dropped.
  bool open(const std::string& path, bool compressed);
  bool is_open() const { return file_.isOpened(); }
  // The normalised (lower-case) name and path of the file last opened.
  std::string name() const;
  std::string path() const { return file_.Filename().c_str(); }
  // Flushes and closes; false when nothing was open.
  bool close();
  // True when bytes could not be written since the file was opened (a full disk, say).
  bool failed() const { return failed_; }

  // Text as it stands, every "\n" written as CR LF.
  TextOut& text(std::string_view s);
  // Text and a line end.
  TextOut& line(std::string_view s) { return text(s).end(); }
  TextOut& end() {
    room(2);
    buf_[pos_++] = '\r';
    buf_[pos_++] = '\n';
    return *this;
  }
  TextOut& blank() {
    room(1);
    buf_[pos_++] = ' ';
    return *this;
  }
  TextOut& lf(double v) {
    room(kMaxLf);
    pos_ = static_cast<std::size_t>(format_lf(buf_.get() + pos_, v) - buf_.get());
    return *this;
  }
  TextOut& d(int v);
  // "%lf " (the value and one blank) for each value.
  TextOut& lf_each(std::span<const double> values);
  // The values as "%lf", separated by single blanks.
  TextOut& lf_between(std::span<const double> values);
  // printf-style, for the rare lines that are not plain text and numbers; "\n" as in text().
  TextOut& format(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

 private:
  // Makes room for n more bytes, flushing the block when it is full.
  void room(std::size_t n) {
    if (pos_ + n > kCapacity) flush();
  }
  void flush();

  static constexpr std::size_t kBlock = 1 << 16;
  static constexpr std::size_t kCapacity = kBlock + 2 * kMaxLf;
  SkOutputFile file_;
  std::unique_ptr<char[]> buf_;
  std::size_t pos_ = 0;
  bool failed_ = false;
};

// The name of a file placed beside or below another: "..\GENERAL\<name>" (Windows form, as the
// files' readers expect) when prefixed, else the name alone.
std::string general_ref(std::string_view name, bool prefixed);

}  // namespace oxu::formats
