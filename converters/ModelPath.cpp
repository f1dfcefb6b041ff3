/*
 * Turns names read from model files into paths, opens those paths, and words the reason when that
 * fails. A name goes through ResolveModelPath to become an SkFile, whose DiskPath is then opened
 * as a stream or through a reader. The openers and the cause functions share OpenInput, so a
 * refusal and its explanation rest on the same test. Each probe that gets a descriptor closes it
 * again; only OpenModelPath hands one on, inside the returned stream.
 */
#include "converters/ModelPath.h"

#include "foundation/RegularFile.h"
#include "foundation/SkFileReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

namespace oxu {

SkFile ResolveModelPath(const String& folder, const char* name) {
  std::string n = name != nullptr ? name : "";
  for (char& c : n)
    if (c == '\\') c = '/';
  // The cast matters because isalpha is undefined for negative char values, which non-ASCII bytes
  // can give.
  const bool drive = n.size() >= 2 && std::isalpha(static_cast<unsigned char>(n[0])) && n[1] == ':';
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  const bool share = n.rfind("//", 0) == 0;
  if (drive || share) {
    // A name that merely looks like one ("a:b.jpg") is taken as it stands when it exists.
    SkFile literal(folder, String(n.c_str()));
    if (drive && literal.FileExists()) return literal;
    const auto slash = n.find_last_of('/');
    // "C:\tex\a.png" is now "C:/tex/a.png" and gives "a.png"; "C:a.png" has no slash, so only its
    // first two characters are dropped.
    const std::string base = slash == std::string::npos ? n.substr(drive ? 2 : 0) : n.substr(slash + 1);
    return SkFile(folder, String(base.c_str()));
  }
  if (!n.empty() && n[0] == '/') {
    SkFile absolute(n.c_str());
    // An existing absolute path wins; otherwise "/tex/a.png" is looked up as "a.png" in the
    // folder.
    if (absolute.FileExists()) return absolute;
    const auto slash = n.find_last_of('/');
    return SkFile(folder, String(n.substr(slash + 1).c_str()));
  }
  return SkFile(folder, String(n.c_str()));
}

FILE* OpenModelFile(const SkFile& file, bool binary, std::string* why) {
  if (why != nullptr) why->clear();
  if (file.GetFilePath().GetLength() == 0) return nullptr;
  return OpenModelPath(file.DiskPath(), binary, why);
}

FILE* OpenModelPath(const char* path, bool binary, std::string* why) {
  if (why != nullptr) why->clear();
  if (path == nullptr) return nullptr;
  const InputOpen input = OpenInput(path);
  if (!input.opened()) {
    if (why != nullptr) *why = InputKindText(input.kind);
    // Set after the string assignment, which could itself change errno, so the caller sees the
    // error of the open.
    errno = input.error;
    return nullptr;
  }
  FILE* stream = ::fdopen(input.fd, binary ? "rb" : "r");
  // fdopen takes over the descriptor only on success, so a failure must close it here.
  if (stream == nullptr) ::close(input.fd);
  return stream;
}

std::string NotRegularFile(const char* path) {
  const InputOpen input = OpenInput(path);
  if (input.opened()) ::close(input.fd);
  return InputKindText(input.kind);
}

std::string UnusableCause(const char* path) {
  if (path == nullptr || *path == '\0') return "no file is named";
  const InputOpen input = OpenInput(path);
  if (input.opened()) {
    ::close(input.fd);
    return std::string();
  }
  if (input.missing()) return "it does not exist";
  if (input.kind == InputKind::kFailed) return "it cannot be opened: " + input.cause();
  return input.cause();
}

std::string CauseText(const std::string& why, const char* path) {
  // An empty reason makes this probe the path again, so the answer reflects the disk now, not at
  // the failed open.
  const std::string cause = why.empty() ? UnusableCause(path) : why;
  return ": " + (cause.empty() ? std::string("it cannot be read") : cause);
}

std::string UnusableText(const char* message, const SkFile& file) {
  std::string text = message != nullptr ? message : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == '.')) text.pop_back();
  if (file.GetFilePath().GetLength() == 0) return text + ": the name file lists none.\n";
  std::string why = UnusableCause(file.DiskPath());
  // Reached when the probe opens the file although the caller could not use it.
  if (why.empty()) why = "it cannot be read";
  return text + " [" + file.DiskPath() + "]: " + why + ".\n";
}

bool OpenModelReader(SkFileReader& reader, const char* path, std::string* why) {
  const bool opened = reader.Open(path);
  if (why != nullptr) *why = opened ? std::string() : NotRegularFile(path);
  return opened;
}

// Without a slash, npos + 1 wraps to 0 and the whole path is returned.
std::string BaseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

String DiskFolder(const SkFile& file) { return String(FolderOf(file.DiskPath()).c_str()); }

std::string FolderOf(const std::string& path) {
  const auto at = path.find_last_of('/');
  if (at == std::string::npos) return ".";
  // "/a.obj" gives "/" rather than an empty folder.
  return at == 0 ? "/" : path.substr(0, at);
}

std::string LowerCase(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace oxu
