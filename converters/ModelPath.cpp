#include "converters/ModelPath.h"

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
  const bool drive = n.size() >= 2 && std::isalpha(static_cast<unsigned char>(n[0])) && n[1] == ':';
  const bool share = n.rfind("//", 0) == 0;
  if (drive || share) {
    // A name that merely looks like one ("a:b.jpg") is taken as it stands when it exists.
    SkFile literal(folder, String(n.c_str()));
    if (drive && literal.FileExists()) return literal;
    const auto slash = n.find_last_of('/');
    const std::string base = slash == std::string::npos ? n.substr(drive ? 2 : 0) : n.substr(slash + 1);
    return SkFile(folder, String(base.c_str()));
  }
  if (!n.empty() && n[0] == '/') {
    SkFile absolute(n.c_str());
    if (absolute.FileExists()) return absolute;
    const auto slash = n.find_last_of('/');
    return SkFile(folder, String(n.substr(slash + 1).c_str()));
  }
  return SkFile(folder, String(n.c_str()));
}

namespace {

// What a file of mode `mode` is, when it is no regular file.
std::string kind_text(mode_t mode) {
  if (S_ISREG(mode)) return std::string();
  const char* kind = S_ISDIR(mode)    ? "a folder"
                     : S_ISFIFO(mode) ? "a named pipe"
                     : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                     : S_ISSOCK(mode) ? "a socket"
                                      : "something else";
  return std::string("it is ") + kind + ", not a regular file";
}

}  // namespace

FILE* OpenModelFile(const SkFile& file, bool binary, std::string* why) {
  if (why != nullptr) why->clear();
  if (file.GetFilePath().GetLength() == 0) return nullptr;
  return OpenModelPath(file.DiskPath(), binary, why);
}

FILE* OpenModelPath(const char* path, bool binary, std::string* why) {
  if (why != nullptr) why->clear();
  if (path == nullptr) return nullptr;
  // Opened without waiting (a pipe without a writer would hold the open for ever), then looked
  // at: only a regular file is read, and read as usual.
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return nullptr;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (why != nullptr) *why = ::fstat(fd, &st) == 0 ? kind_text(st.st_mode) : std::string("it cannot be read");
    ::close(fd);
    return nullptr;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
    ::close(fd);
    return nullptr;
  }
  FILE* stream = ::fdopen(fd, binary ? "rb" : "r");
  if (stream == nullptr) ::close(fd);
  return stream;
}

std::string NotRegularFile(const char* path) {
  struct stat st;
  if (path == nullptr || ::stat(path, &st) != 0) return std::string();
  return kind_text(st.st_mode);
}

std::string UnusableCause(const char* path) {
  struct stat st;
  if (path == nullptr || *path == '\0') return "no file is named";
  if (::stat(path, &st) != 0)
    return errno == ENOENT || errno == ENOTDIR ? std::string("it does not exist")
                                               : std::string("it cannot be read: ") + std::strerror(errno);
  const std::string kind = kind_text(st.st_mode);
  if (!kind.empty()) return kind;
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::string("it cannot be opened: ") + std::strerror(errno);
  ::close(fd);
  return std::string();
}

std::string CauseText(const std::string& why, const char* path) {
  const std::string cause = why.empty() ? UnusableCause(path) : why;
  return ": " + (cause.empty() ? std::string("it cannot be read") : cause);
}

std::string UnusableText(const char* message, const SkFile& file) {
  std::string text = message != nullptr ? message : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == '.')) text.pop_back();
  if (file.GetFilePath().GetLength() == 0) return text + ": the name file lists none.\n";
  std::string why = UnusableCause(file.DiskPath());
  if (why.empty()) why = "it cannot be read";
  return text + " [" + file.DiskPath() + "]: " + why + ".\n";
}

bool OpenModelReader(SkFileReader& reader, const char* path, std::string* why) {
  const std::string problem = NotRegularFile(path);
  if (why != nullptr) *why = problem;
  return problem.empty() && reader.Open(path);
}

std::string BaseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

String DiskFolder(const SkFile& file) { return String(FolderOf(file.DiskPath()).c_str()); }

std::string FolderOf(const std::string& path) {
  const auto at = path.find_last_of('/');
  if (at == std::string::npos) return ".";
  return at == 0 ? "/" : path.substr(0, at);
}

std::string LowerCase(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace oxu
