/*
 * Recognises the text area at the tail of a model file from its raw bytes and cuts the resulting
 * text into values and blocks. ReadTAVOTrailer checks the closing marker first, so a file without
 * one costs only small reads at its end. It then walks forward through a Window to the opening
 * marker and the soundtrack words, and last reads the text itself with read_at. The soundtrack is
 * reported as file offsets, which do not depend on where the text stops. FindKeyValue and
 * FindTaggedBlock need no file; the latter runs a fresh TaggedBlocks cursor on each call.
 */
#include "player/modules/ModelTrailer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "foundation/SkFile.h"

namespace {

constexpr int kMarkerLength = 32;
constexpr char kSoundStart[] = "SOUNDTRACK";
constexpr char kSoundEnd[] = "SOUNDTRACK_END";
constexpr std::size_t kPiece = 8192;

// A read-only file descriptor, closed with its owner.
class Descriptor {
 public:
  explicit Descriptor(const char* path) : fd_(::open(path, O_RDONLY | O_CLOEXEC)) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads up to n bytes at offset; the number read (short only at the end of the file or on an
// error).
std::size_t read_at(int fd, unsigned char* out, std::size_t n, std::int64_t offset) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got = ::pread(fd, out + done, n - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
    // A signal can interrupt the call before it has read a byte; that is no error and is tried
    // again. A result of 0 means the end of the file.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

// A window onto a file read forwards: the bytes from a position on, with a little look-ahead.
class Window {
 public:
  Window(int fd, std::int64_t size) : fd_(fd), size_(size), buffer_(1 << 16) {}

  // Makes [pos, pos + n) readable through at(); false when the file ends before.
  bool hold(std::int64_t pos, std::size_t n) {
    if (pos < 0 || pos + static_cast<std::int64_t>(n) > size_) return false;
    if (pos >= base_ && pos + static_cast<std::int64_t>(n) <= base_ + static_cast<std::int64_t>(length_)) return true;
    // Refilling overwrites the buffer from pos on, so a pointer from at() is valid only until the
    // next hold() that misses. A request for more than the buffer's 65536 bytes fails even inside
    // the file.
    base_ = pos;
    length_ = read_at(fd_, buffer_.data(), buffer_.size(), pos);
    return static_cast<std::int64_t>(length_) >= static_cast<std::int64_t>(n);
  }
  // Does no range check: pos must lie in a range that hold() has just confirmed.
  const unsigned char* at(std::int64_t pos) const { return buffer_.data() + (pos - base_); }
  // The end of what is held now.
  std::int64_t held_end() const { return base_ + static_cast<std::int64_t>(length_); }

  bool matches(std::int64_t pos, const char* word, std::size_t n) {
    return hold(pos, n) && std::memcmp(at(pos), word, n) == 0;
  }

 private:
  int fd_;
  std::int64_t size_;
  std::vector<unsigned char> buffer_;
  std::int64_t base_ = 0;
  std::size_t length_ = 0;
};

const char kStars[kMarkerLength + 1] = "********************************";

// The next offset in [pos, limit) whose byte is `c`, or limit.
std::int64_t next_byte(Window& w, std::int64_t pos, std::int64_t limit, unsigned char c) {
  while (pos < limit) {
    if (!w.hold(pos, 1)) return limit;
    // Searches only what is held, then goes on at its end. A marker that straddles this edge is
    // not lost, because matches() refills from the marker's first byte.
    const std::int64_t stop = std::min(limit, w.held_end());
    const void* hit = std::memchr(w.at(pos), c, static_cast<std::size_t>(stop - pos));
    if (hit != nullptr) return pos + (static_cast<const unsigned char*>(hit) - w.at(pos));
    pos = stop;
  }
  return limit;
}

}  // namespace

bool ReadTAVOTrailer(const char* path, String& text, std::int64_t& soundStart, std::int64_t& soundEnd) {
  text = "";
  soundStart = -1;
  soundEnd = -1;
  if (path == nullptr || *path == '\0') return false;
  SkFile file(path);
  Descriptor fd(file.DiskPath());
  struct stat st;
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const std::int64_t size = st.st_size;
  if (size < kMarkerLength + 2) return false;

  Window w(fd.get(), size);
  if (!w.hold(size - 1, 1)) return false;
  // Two bytes follow the closing asterisks, or two and a NUL. In a file of 1000 bytes the marker
  // must start at 966, or at 965 when the last byte is 0.
  const std::int64_t closing = size - (*w.at(size - 1) == 0 ? 35 : 34);
  if (closing <= 0 || !w.matches(closing, kStars, kMarkerLength)) return false;

  // The opening marker: the first run of 32 asterisks; then the soundtrack's words.
  std::int64_t textStart = -1;
  std::int64_t pos = 0;
  // Works in two phases: until textStart is set it looks for asterisks, afterwards for the
  // soundtrack's words, which therefore count only behind the opening marker.
  while (pos < closing) {
    if (textStart < 0) {
      pos = next_byte(w, pos, closing, '*');
      if (pos >= closing) break;
      if (w.matches(pos, kStars, kMarkerLength)) {
        textStart = pos + kMarkerLength;
        pos = textStart;
        continue;
      }
    } else {
      pos = next_byte(w, pos, closing, 'S');
      if (pos >= closing) break;
      if (soundStart < 0) {
        if (w.matches(pos, kSoundStart, sizeof kSoundStart - 1)) {
          soundStart = pos + static_cast<std::int64_t>(sizeof kSoundStart - 1);
          pos = soundStart;
          continue;
        }
      } else if (w.matches(pos, kSoundEnd, sizeof kSoundEnd - 1)) {
        // The offset of the end word's first byte, so the range from soundStart to soundEnd leaves
        // the word out.
        soundEnd = pos;
        break;
      }
    }
    // The byte found began no marker. Moving on by just one keeps the next candidate: in
    // "SSOUNDTRACK" the word starts at the second S.
    ++pos;
  }
  if (textStart < 0) {
    soundStart = soundEnd = -1;
    return false;
  }

  // The text, piece by piece, up to its first NUL byte (a String holds at most 2^31 - 2).
  unsigned char piece[kPiece + 1];
  for (std::int64_t at = textStart; at < closing && text.length() < 0x7ffffffe;) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(kPiece, closing - at));
    const std::size_t got = read_at(fd.get(), piece, want, at);
    if (got == 0) break;
    piece[got] = '\0';
    text += reinterpret_cast<const char*>(piece);  // stops at a NUL inside the piece
    if (std::memchr(piece, 0, got) != nullptr) break;
    at += static_cast<std::int64_t>(got);
  }
  return true;
}

bool FindKeyValue(const String& text, const char* key, String& value) {
  if (text.length() == 0 || key == nullptr || *key == '\0') {
    value = "";
    return false;
  }
  // Takes the first occurrence, wherever it stands in a line. For the key "NAME" in "NAME=Bolt\n"
  // at is 0, after 4, from 5 and to 9, which gives "Bolt".
  const int at = text.Find(key, 0);
  if (at < 0) {
    value = "";
    return false;
  }
  const int after = at + static_cast<int>(std::strlen(key));
  const char c = text[after];
  if (c == '_') return false;
  if (c == '\n' || after >= text.length()) {
    value = "";
    return true;
  }
  const int from = after + 1;
  int to = text.Find("\n", from);
  if (to < 0) to = text.length();
  // A value is cut off at 8192 characters.
  value = text.Mid(from, std::min(to - from, 8192));
  return true;
}

// Keeps a reference to the text and the bare tag pointers, so all three must outlive the object. A
// null tag becomes an empty one, with which advance() finds nothing.
TaggedBlocks::TaggedBlocks(const String& text, const char* startTag, const char* endTag)
    : text_(text), start_(startTag ? startTag : ""), end_(endTag ? endTag : "") {}

bool TaggedBlocks::advance() {
  if (text_.length() == 0 || *start_ == '\0' || *end_ == '\0') return false;
  const int startLength = static_cast<int>(std::strlen(start_));
  int s = text_.Find(start_, from_);
  while (s >= 0 && text_[s + startLength] == '_') s = text_.Find(start_, s + 1);
  if (s < 0) return false;
  // The search for the end tag begins at the start tag itself, so both may be found at one place.
  // from_ then stays there, and the next call finds the same pair; stalled_ records this.
  const int e = text_.Find(end_, s);
  if (e < 0) return false;
  stalled_ = s == at_start_;
  at_start_ = s;
  at_end_ = e;
  from_ = e;
  return true;
}

void TaggedBlocks::take(String& block, bool keepTags) const {
  block = "";
  if (at_start_ < 0) return;
  int from, to;
  if (keepTags) {
    from = at_start_;
    to = at_end_ + static_cast<int>(std::strlen(end_));
  } else {
    // With the tags NOTES and NOTES_END, the text "NOTES\nabc\nNOTES_END" gives from = 5 + 1 = 6
    // and to = 10, hence "abc\n" plus the line feed added below.
    from = at_start_ + static_cast<int>(std::strlen(start_)) + 1;
    to = at_end_;
  }
  if (to > from) block = text_.Mid(from, to - from);
  block += '\n';
}

bool FindTaggedBlock(const String& text, const char* startTag, const char* endTag, String& block, int n,
                     bool keepTags) {
  block = "";
  if (n < 0) return false;
  TaggedBlocks blocks(text, startTag, endTag);
  for (int k = 0; k <= n; ++k) {
    if (!blocks.advance()) return false;
    // A stalled cursor would give this same block for every higher k, so a large n need not be
    // counted out.
    if (blocks.stalled()) break;
  }
  blocks.take(block, keepTags);
  return true;
}
