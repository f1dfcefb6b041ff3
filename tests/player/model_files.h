// Model files for the tests: a private temporary folder, a gzip flipbook body, that body
// followed by a trailer between its two star markers, and a small WAV soundtrack.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "tools/gfa/gfa_fixture.h"

namespace modelfiles {

const std::string kStars(32, '*');

// A folder made with mkdtemp under $TMPDIR, removed with everything in it.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "model") {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
    path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // Writes a file into the folder; its path.
  std::string file(const std::string& name, const std::string& bytes) const {
    const std::string p = path_ + "/" + name;
    EXPECT_TRUE(gfafix::write_file(p, bytes)) << p;
    return p;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

inline const std::string& flipbook_body() {
  static const std::string b = gfafix::gzip(gfafix::flipbook(gfafix::FlipbookShape{}));
  return b;
}

// The body, the opening marker, the text, the closing marker, CR LF and a final NUL when asked.
inline std::string model(const std::string& text, bool finalNul = false) {
  std::string m = flipbook_body() + kStars + text + kStars + "\r\n";
  if (finalNul) m += '\0';
  return m;
}

inline std::string little_endian(unsigned v, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
  return s;
}

// A mono 8-bit WAV file of `ms` milliseconds of silence at 8000 Hz.
inline std::string wav(unsigned ms) {
  const unsigned rate = 8000, n = rate * ms / 1000;
  auto le = little_endian;
  return "RIFF" + le(36 + n, 4) + "WAVE" + "fmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(rate, 4) + le(rate, 4) +
         le(1, 2) + le(8, 2) + "data" + le(n, 4) + std::string(n, '\x80');
}

}  // namespace modelfiles
