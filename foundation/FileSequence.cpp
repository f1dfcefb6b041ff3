#include "foundation/FileSequence.h"

#include <cstdio>
#include <string>

#include "foundation/DiskPath.h"

namespace {

// Longest digit run read as a number: 18 digits and the numbers after them fit in 64 bits.
constexpr std::size_t kMaxDigits = 18;
constexpr long long kMaxNumber = 999999999999999999LL;

// The pieces of a numbered file name found on disk.
struct Numbered {
  std::string folder;  // up to and including the last separator
  std::string stem;
  std::size_t digits = 0;
  long long next = 0;  // the number after the file's own
  std::string extension;

  std::string member(long long k) const {
    char number[64];
    std::snprintf(number, sizeof number, "%.*lld", static_cast<int>(digits), next + k);
    return folder + stem + number + "." + extension;
  }
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads `path` as a numbered name of an existing file; false when it is none.
bool parse(const String& path, Numbered& out) {
  std::string text = path.c_str();
  for (char& c : text)
    if (c == '\\') c = '/';
  const oxu::DiskEntry entry = oxu::FindOnDisk(text);
  if (!entry.found) return false;
  const std::string& full = entry.path;
  const std::size_t slash = full.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = full.rfind('.');
  if (dot == std::string::npos || dot < nameStart) return false;  // no extension
  const std::string title = full.substr(nameStart, dot - nameStart);
  std::size_t n = 0;
  while (n < title.size() && is_digit(title[title.size() - 1 - n])) ++n;
  if (n == 0 || n > kMaxDigits) return false;
  out.folder = full.substr(0, nameStart);
  out.stem = title.substr(0, title.size() - n);
  out.digits = n;
  out.next = std::stoll(title.substr(title.size() - n)) + 1;
  out.extension = full.substr(dot + 1);
  return true;
}

}  // namespace

int CountSequenceFiles(const String& path) {
  Numbered seq;
  if (!parse(path, seq)) return 0;
  int count = 0;
  while (count < 0x7fffffff && seq.next + count <= kMaxNumber && oxu::FindOnDisk(seq.member(count)).found) ++count;
  return count;
}

void GetSequenceFileName(const String& path, int k, String& out) {
  Numbered seq;
  if (k < 0 || !parse(path, seq) || seq.next + k > kMaxNumber) return;
  const std::string name = seq.member(k);
  const oxu::DiskEntry entry = oxu::FindOnDisk(name);
  out = (entry.found ? entry.path : name).c_str();
}
