#include "project/formats/TextOut.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace oxu::formats {

void append_lf(std::string& out, double value) {
  if (!std::isfinite(value)) {
    // printf spells these "nan", "-nan", "inf" and "-inf".
    if (std::signbit(value)) out += '-';
    out += std::isnan(value) ? "nan" : "inf";
    return;
  }
  char tmp[400];  // the largest double has 309 digits before the point
  const auto res = std::to_chars(tmp, tmp + sizeof tmp, value, std::chars_format::fixed, 6);
  out.append(tmp, res.ptr);
}

void append_d(std::string& out, int value) {
  char tmp[16];
  const auto res = std::to_chars(tmp, tmp + sizeof tmp, value);
  out.append(tmp, res.ptr);
}

bool TextOut::open(const std::string& path, bool compressed) {
  close();
  buf_.clear();
  return file_.Open(path.c_str(), compressed, false);
}

std::string TextOut::name() const {
  const std::string p = path();
  const auto at = p.find_last_of('/');
  return at == std::string::npos ? p : p.substr(at + 1);
}

void TextOut::flush() {
  if (!buf_.empty() && file_.isOpened()) {
    std::size_t done = 0;
    while (done < buf_.size()) {
      const std::size_t step = std::min<std::size_t>(buf_.size() - done, 1u << 30);
      const int wrote = file_.WriteRawBytes(buf_.data() + done, static_cast<int>(step));
      if (wrote <= 0) break;
      done += static_cast<std::size_t>(wrote);
    }
  }
  buf_.clear();
}

bool TextOut::close() {
  flush();
  return file_.Close();
}

TextOut& TextOut::text(std::string_view s) {
  std::size_t from = 0;
  for (std::size_t at = s.find('\n'); at != std::string_view::npos; at = s.find('\n', from)) {
    buf_.append(s.data() + from, at - from);
    buf_ += "\r\n";
    from = at + 1;
  }
  buf_.append(s.data() + from, s.size() - from);
  return maybe_flush();
}

TextOut& TextOut::lf_each(std::span<const double> values) {
  for (double v : values) {
    append_lf(buf_, v);
    buf_ += ' ';
  }
  return *this;
}

TextOut& TextOut::lf_between(std::span<const double> values) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) buf_ += ' ';
    append_lf(buf_, values[i]);
  }
  return *this;
}

TextOut& TextOut::format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list again;
  va_copy(again, args);
  char small[512];
  const int n = std::vsnprintf(small, sizeof small, fmt, args);
  va_end(args);
  if (n < 0) {
    va_end(again);
    return *this;
  }
  if (static_cast<std::size_t>(n) < sizeof small) {
    va_end(again);
    return text(std::string_view(small, static_cast<std::size_t>(n)));
  }
  std::vector<char> big(static_cast<std::size_t>(n) + 1);
  std::vsnprintf(big.data(), big.size(), fmt, again);
  va_end(again);
  return text(std::string_view(big.data(), static_cast<std::size_t>(n)));
}

std::string general_ref(std::string_view name, bool prefixed) {
  std::string ref = prefixed ? "..\\GENERAL\\" : "";
  ref += name;
  return ref;
}

}  // namespace oxu::formats
