/*
 * Works on texts and files by way of std::string and C buffers, handing results back as String or
 * in the caller's memory. Reading and writing share MakeFilename, so both resolve a name the same
 * way before opening it. The existence test and the backup instead turn backslashes into slashes
 * and look the path up through oxu::FindOnDisk. Backups are moved by rename, with a copy as the
 * fallback. StrToWords trims its input and leaves the splitting to StrToWordsDelim.
 */
#include "foundation/TextHelpers.h"

#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/DiskPath.h"
#include "foundation/PathVariables.h"
#include "foundation/SkFile.h"
#include "foundation/SkInputFile.h"

namespace {


bool is_blank(char c) { return c == '\n' || c == '\r' || c == '\t' || c == ' '; }

std::string trimmed(const std::string& s) {
  std::size_t a = 0, b = s.size();
  while (a < b && is_blank(s[a])) ++a;
  while (b > a && is_blank(s[b - 1])) --b;
  return s.substr(a, b - a);
}

}  // namespace

// An empty line and a used-up text both give "" when keepNewline is false, so a loop has to test
// text, not the result. A last line without a line feed comes back without one, whatever
// keepNewline says.
String StripLineFromString(String& text, bool keepNewline) {
  const int p = text.Find("\n", 0);
  if (p < 0) {
    String line = text;
    text = "";
    return line;
  }
  String line = text.Left(p);
  if (keepNewline) line += '\n';
  text = text.Mid(p + 1, text.GetLength());
  return line;
}

// Lines are trimmed before the test for '#', so indented comments go too. " a\n\n #b\nc" becomes
// "a\nc\n", or "a\n\nc\n" with keepEmptyLines; the last kept line gains a line feed if it had
// none.
void RemoveCommentLinesFromString(String& text, bool keepEmptyLines) {
  // One pass over the text, line by line.
  const char* t = text.c_str();
  const std::size_t len = static_cast<std::size_t>(text.GetLength());
  std::string out;
  std::size_t i = 0;
  while (i < len) {
    const char* nl = static_cast<const char*>(std::memchr(t + i, '\n', len - i));
    const std::size_t stop = nl ? static_cast<std::size_t>(nl - t) : len;
    const std::string line = trimmed(std::string(t + i, stop - i));
    if (!line.empty()) {
      if (line[0] != '#') {
        out += line;
        out += '\n';
      }
    } else if (keepEmptyLines) {
      out += '\n';
    }
    i = nl ? stop + 1 : len;
  }
  text = out.c_str();
}

String MakeFilename(const char* name) {
  if (name == nullptr) return String();
  // The length scan stops at 8192 bytes, so a longer name is cut there.
  const std::string resolved = ResolveFilename(std::string_view(name, ::strnlen(name, 8192)));
  // Trimming comes after resolving, so blanks brought in by a variable's value at either end go as
  // well.
  return String(trimmed(resolved).c_str());
}

String ReadStringFromFile(const char* path) {
  const String name = MakeFilename(path);
  SkInputFile in;
  if (!in.Open(name.c_str())) return String();
  std::string raw;
  // One byte more than a read can fill: as the block is cleared each round, strlen finds a NUL
  // even after a full 8192 bytes.
  char block[8193];
  for (;;) {
    std::memset(block, 0, sizeof block);
    const int got = in.ReadRawBytes(block, 8192);
    if (got <= 0) break;  // the end, or a read error in a damaged stream
    raw.append(block, std::strlen(block));  // a NUL byte ends this block's part of the text
  }
  in.Close();
  // Text mode: CR LF reads as LF.
  std::string text;
  text.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // Runs over the joined blocks, so a CR LF pair split between two reads is still recognised. A
    // CR without a following LF stays.
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    text += raw[i];
  }
  return String(text.c_str());
}

void WriteStringToFile(const char* text, const char* path, bool textMode) {
  const String name = MakeFilename(path);
  const SkFile file(name.c_str());
  // Binary mode, so that the line ends written are exactly those built below. Opening empties an
  // existing file; if it fails, the call returns without a report.
  FILE* fp = std::fopen(file.DiskPath(), "wb");
  if (fp == nullptr) return;
  const char* t = text ? text : "";
  std::string out;
  for (std::size_t i = 0; t[i] != '\0'; ++i) {
    // An LF already preceded by CR gets no second one: "a\nb\r\n" becomes "a\r\nb\r\n".
    if (textMode && t[i] == '\n' && (i == 0 || t[i - 1] != '\r')) out += '\r';
    out += t[i];
  }
  std::fwrite(out.data(), 1, out.size(), fp);
  std::fclose(fp);
}

// Word k starts at words + k * wordLength. The table is cleared first and at most wordLength - 1
// bytes are copied, so each slot ends in NUL. A longer word is cut but consumed whole: with
// wordLength 4, "abcdef" is stored as "abc".
extern "C" int StrToWordsDelim(const char* delimiters, const char* text, char* words, int maxWords,
                               int wordLength) {
  if (words == nullptr || maxWords <= 0 || wordLength <= 0) return 0;
  std::memset(words, 0, static_cast<std::size_t>(maxWords) * static_cast<std::size_t>(wordLength));
  if (text == nullptr) return 0;
  const char* delims = delimiters ? delimiters : "";
  // strchr also matches the terminating NUL, so that is excluded; otherwise the skipping loops
  // would run past the end of the text.
  auto is_delim = [delims](char c) { return c != '\0' && std::strchr(delims, c) != nullptr; };
  const char* rest = text;
  int count = 0;
  bool lastEmpty = false;
  while (count < maxWords && *rest != '\0') {
    const char* word;
    std::size_t n;
    if (*rest != '"') {
      while (is_delim(*rest)) ++rest;
      word = rest;
      while (*rest != '\0' && !is_delim(*rest)) ++rest;
      n = static_cast<std::size_t>(rest - word);
      while (is_delim(*rest)) ++rest;
    } else {
      // A quoted word runs to the next double quote, delimiters and all; that closing quote
      // opens the next word by the same rule.
      while (*rest == '"') ++rest;
      word = rest;
      while (*rest != '\0' && *rest != '"') ++rest;
      n = static_cast<std::size_t>(rest - word);
    }
    const std::size_t keep = std::min<std::size_t>(n, static_cast<std::size_t>(wordLength) - 1);
    std::memcpy(words + static_cast<std::size_t>(count) * static_cast<std::size_t>(wordLength), word, keep);
    lastEmpty = n == 0;
    ++count;
  }
  // A word is empty only when the text ends right after skipped delimiters or quotes, so only the
  // last can be. For "\"b c\"" the closing quote opens such a word, and the count drops from 2 to
  // 1.
  if (count > 0 && lastEmpty) --count;
  return count;
}

// Outer delimiters are removed first so that a quote behind leading blanks is the first character
// and starts a quoted word. Null text is passed on as "", which still clears the table.
extern "C" int StrToWords(const char* text, char* words, int maxWords, int wordLength) {
  static const char* const kDelims = ", \t\n\r";
  if (text == nullptr) return StrToWordsDelim(kDelims, "", words, maxWords, wordLength);
  std::size_t a = 0, b = std::strlen(text);
  while (a < b && std::strchr(kDelims, text[a])) ++a;
  while (b > a && std::strchr(kDelims, text[b - 1])) --b;
  const std::string inner(text + a, b - a);
  return StrToWordsDelim(kDelims, inner.c_str(), words, maxWords, wordLength);
}

extern "C" int FileExists(const char* path) {
  if (path == nullptr || *path == '\0') return 0;
  std::string p(path);
  for (char& c : p)
    if (c == '\\') c = '/';
  if (p.find_first_of("*?[") == std::string::npos) return oxu::FindOnDisk(p).found ? 1 : 0;
  glob_t g{};
  const int rc = ::glob(p.c_str(), GLOB_NOSORT, nullptr, &g);
  // A pattern without a match makes glob return non-zero, which gives 0 here like any other glob
  // failure.
  const int found = rc == 0 && g.gl_pathc > 0 ? 1 : 0;
  ::globfree(&g);
  return found;
}

namespace {

// lstat does not follow links, so a dangling symbolic link still counts as a name in use.
bool exists(const std::string& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

// Moves a file, replacing the target; across file systems by copying.
bool move_file(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  // Only a move between file systems is worth a copy; any other rename error ends the move.
  if (errno != EXDEV) return false;
  FILE* in = std::fopen(from.c_str(), "rb");
  if (in == nullptr) return false;
  FILE* out = std::fopen(to.c_str(), "wb");
  if (out == nullptr) {
    std::fclose(in);
    return false;
  }
  char buf[1 << 16];
  bool ok = true;
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, in)) > 0;)
    if (std::fwrite(buf, 1, n, out) != n) ok = false;
  ok = !std::ferror(in) && ok;
  std::fclose(in);
  // Buffered bytes may fail to reach the disk as late as fclose, so its result counts before the
  // source is removed.
  ok = std::fclose(out) == 0 && ok;
  if (ok) ::unlink(from.c_str());
  return ok;
}

}  // namespace

extern "C" int BackupFile(const char* path) {
  if (path == nullptr || *path == '\0') return 0;
  std::string p(path);
  for (char& c : p)
    if (c == '\\') c = '/';
  const oxu::DiskEntry file = oxu::FindOnDisk(p);
  if (!file.found) return 0;  // nothing to back up: the older generations stay as they are
  const std::string base = file.path + ".backup";
  auto generation = [&base](int g) { return g == 0 ? base : base + std::to_string(g); };
  // Finds the first free generation, at most 10. With ".backup" and ".backup1" present n is 2: 1
  // moves to 2, then 0 to 1, so nothing is overwritten. When 0 to 9 are all taken, 9 replaces 10.
  // Generations beyond a gap are not touched.
  int n = 0;
  while (n < 10 && exists(generation(n))) ++n;
  for (int g = n; g >= 1; --g) move_file(generation(g - 1), generation(g));
  return move_file(file.path, base) ? 1 : 0;
}

// Changes ASCII letters in place and leaves other bytes alone; null is accepted.
extern "C" void l2u(char* text) {
  for (; text && *text; ++text)
    if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 'a' + 'A');
}

extern "C" void u2l(char* text) {
  for (; text && *text; ++text)
    if (*text >= 'A' && *text <= 'Z') *text = static_cast<char>(*text - 'A' + 'a');
}
