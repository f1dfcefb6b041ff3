// Path variables and file tags: "$XP_PATH<n>" and "$TAG" in a file name become folders. This
// file and String.cpp call each other on purpose: String::GetFilename resolves a name through
// ResolveFilename, and the tag table is read with the library's own line reader and kept as
// Strings (the tag file's own name is resolved the same way, with the table still empty). The
// kernel's search paths (OMget_path_index) sit beneath both and call neither.
#include "foundation/PathVariables.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "foundation/Sk1DArray.h"
#include "foundation/SkFileReader.h"
#include "foundation/String.h"
#include "kit/kernel/om_paths.h"

namespace {

constexpr const char* kTagFile = "$XP_PATH<0>/data/special/file_tags.txt";
constexpr int kTagSlots = 20;
// Resolution stops after this many replacements or once the name grows past this length, so
// that a tag whose folder holds its own token cannot loop or grow without end.
constexpr int kMaxReplacements = 64;
constexpr std::size_t kMaxResolvedLength = 1 << 16;

// The process-wide tag table and kit path table. Loading the tag file resolves file names
// again (on the same thread): the recursive lock lets that through, and the loaded flag is set
// before the load starts so that the nested calls see an empty table.
struct TagTable {
  std::recursive_mutex lock;
  bool loaded = false;
  Sk1DArray<String> tags;
  Sk1DArray<String> directories;
  bool pathsBuilt = false;
  std::vector<std::string> kitPaths;  // the kit's search paths, in reverse order
};

TagTable& table() {
  static TagTable t;
  return t;
}

void grow(TagTable& t) {
  const int n = t.tags.size + kTagSlots;
  t.tags.resize(n, String(""));
  t.directories.resize(n, String(""));
}

void load_file_tags(TagTable& t, const char* path = kTagFile) {
  t.loaded = true;
  t.tags.set_size(kTagSlots, String(""));
  t.directories.set_size(kTagSlots, String(""));
  SkFileReader reader;
  if (!reader.Open(path)) return;
  int slot = 0;
  while (reader.ReadLine("\r\n\t ,", true, true, false) != -1) {
    if (reader.WordsFound() < 2)
      std::printf("ERROR: Project Tag file (file_tags.txt) has an error on line %d\n",
                  reader.CurrentLineNumber());
    if (slot >= t.tags.size) grow(t);
    t.tags[slot] = reader.GetWord(0);
    t.directories[slot] = reader.GetWord(1);
    ++slot;
  }
  reader.Close();
}

void ensure_loaded(TagTable& t) {
  if (!t.loaded) load_file_tags(t);
}

std::string kit_path(TagTable& t, int n) {
  if (!t.pathsBuilt) {
    t.pathsBuilt = true;
    const int count = OMget_num_paths(0);
    char buf[4096];
    for (int i = 0; i < count; ++i) {
      if (OMget_path_index_n(0, count - 1 - i, buf, sizeof buf))
        t.kitPaths.emplace_back(buf);
      else
        t.kitPaths.emplace_back();
    }
  }
  if (t.kitPaths.empty()) return uruzuzu::install_directory();
  if (n < 0 || static_cast<std::size_t>(n) >= t.kitPaths.size()) return t.kitPaths[0];
  return t.kitPaths[static_cast<std::size_t>(n)];
}

bool starts_with_xp_path(const std::string& token) {
  return token.size() >= 9 && ::strncasecmp(token.c_str(), "$XP_PATH<", 9) == 0;
}

void replace_all(std::string& text, const std::string& from, const std::string& to) {
  std::string out;
  std::size_t pos = 0;
  for (std::size_t hit; (hit = text.find(from, pos)) != std::string::npos; pos = hit + from.size()) {
    out.append(text, pos, hit - pos);
    out += to;
  }
  out.append(text, pos, std::string::npos);
  text.swap(out);
}

}  // namespace

std::string ResolveFilename(std::string_view name) {
  TagTable& t = table();
  std::lock_guard<std::recursive_mutex> guard(t.lock);
  ensure_loaded(t);
  std::string text(name);
  // A token runs from a "$" to the first ">" after the scan position. Tokens that cannot be
  // resolved are stepped over; a replacement is scanned again, so tokens in it resolve in turn.
  std::size_t from = 0;
  for (int replacements = 0; replacements < kMaxReplacements;) {
    const std::size_t s = text.find('$', from);
    const std::size_t e = text.find('>', from);
    if (s == std::string::npos || e == std::string::npos || e < s) break;
    const std::string token = text.substr(s, e - s + 1);
    std::string replacement;
    if (starts_with_xp_path(token)) {
      if (token.size() < 10 || token[9] < '0' || token[9] > '9') {
        from = s + 1;  // "$XP_PATH<" without a digit: left as it is
        continue;
      }
      const int d = token[9] - '0';
      replacement = d == 0 ? uruzuzu::install_directory() : kit_path(t, d);
    } else {
      for (int i = 0; i < t.tags.size; ++i) {
        const String& tag = t.tags.data[i];
        if (tag.GetLength() > 0 && ::strcasecmp(tag.c_str(), token.c_str()) == 0) {
          replacement = t.directories.data[i].c_str();
          break;
        }
      }
    }
    replace_all(text, token, replacement);
    ++replacements;
    if (text.size() > kMaxResolvedLength) break;
  }
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

void ReloadFileTags(const char* tagFile) {
  TagTable& t = table();
  std::lock_guard<std::recursive_mutex> guard(t.lock);
  load_file_tags(t, tagFile != nullptr ? tagFile : kTagFile);
}

extern "C" void FixFilenameString_n(char* name, std::size_t size) {
  if (name == nullptr || size == 0) return;
  const std::string text = ResolveFilename(std::string_view(name, ::strnlen(name, size)));
  const std::size_t n = std::min(text.size(), size - 1);
  std::memcpy(name, text.data(), n);
  name[n] = '\0';
}

extern "C" void FixFilenameString(char* name) {
  if (name == nullptr) {
    TagTable& t = table();
    std::lock_guard<std::recursive_mutex> guard(t.lock);
    ensure_loaded(t);
    return;
  }
  FixFilenameString_n(name, 1024);
}

extern "C" void SetFileTag(const char* tag, const char* directory) {
  TagTable& t = table();
  std::lock_guard<std::recursive_mutex> guard(t.lock);
  ensure_loaded(t);
  if (tag == nullptr || *tag == '\0') return;  // an empty tag marks a free slot
  const String key = tag;
  const String dir = directory ? directory : "";
  int empty = -1;
  for (int i = 0; i < t.tags.size; ++i) {
    if (t.tags.data[i] == key) {
      t.directories.data[i] = dir;
      return;
    }
    if (empty < 0 && t.tags.data[i].GetLength() == 0) empty = i;
  }
  if (empty < 0) {
    empty = t.tags.size;
    grow(t);
  }
  t.tags[empty] = key;
  t.directories[empty] = dir;
}

extern "C" void SetExtension_n(const char* name, char* out, std::size_t size) {
  if (out == nullptr || size == 0) return;
  out[0] = '\0';
  if (name == nullptr) return;
  const std::string resolved = ResolveFilename(std::string_view(name, ::strnlen(name, 1024)));
  const std::size_t cut = resolved.find_last_of("./");
  if (cut == std::string::npos || resolved[cut] != '.') return;
  std::string ext = resolved.substr(cut + 1);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  const std::size_t n = std::min(ext.size(), size - 1);
  std::memcpy(out, ext.data(), n);
  out[n] = '\0';
}

extern "C" void SetExtension(const char* name, char* out) { SetExtension_n(name, out, 1024); }
