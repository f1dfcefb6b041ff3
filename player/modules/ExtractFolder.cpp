#include "player/modules/ExtractFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr char kPrefix[] = "tavo-";
constexpr char kOwnerFile[] = "owner";

std::string temp_base() {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base;
}

// The start time of process `pid` in clock ticks since boot (field 22 of its stat line), or an
// empty text when there is no such process.
std::string process_start(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return std::string();
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos) return std::string();
  std::istringstream fields(line.substr(close + 1));
  std::string field;
  for (int i = 3; i <= 22; ++i)
    if (!(fields >> field)) return std::string();
  return field;
}

// The owner record written into the folder: process id and its start time.
std::string owner_record() {
  const long pid = static_cast<long>(::getpid());
  return std::to_string(pid) + " " + process_start(pid) + "\n";
}

// True when the owner recorded in the open folder `dirfd` is still running, or when the folder
// holds no whole record (it is being made right now, or by something else).
bool owner_alive(int dirfd) {
  const int fd = ::openat(dirfd, kOwnerFile, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return true;
  char buffer[64] = {0};
  const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
  ::close(fd);
  // A record not written whole yet is taken as a live owner.
  long pid = 0;
  char start[32] = {0};
  if (n <= 0 || std::sscanf(buffer, "%ld %31s", &pid, start) != 2 || pid <= 0) return true;
  return process_start(pid) == start;
}

bool is_extracted(const char* name) {
  const std::size_t n = std::strlen(name);
  if (n >= 4 && std::strcmp(name + n - 4, ".kdv") == 0) return true;
  return std::strncmp(name, "soundtrack.", 11) == 0;
}

// Deletes the folder's entries that `pick` chooses, other than folders (symbolic links are
// removed as links, never followed).
template <typename Pick>
void delete_files(const std::string& folder, Pick pick) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    if (pick(e->d_name)) names.push_back(e->d_name);
  }
  ::closedir(dir);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  for (const std::string& name : names) {
    struct stat st;
    if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
      ::unlinkat(fd, name.c_str(), 0);
  }
  ::close(fd);
}

// Owns the folder for the life of the process.
class Folder {
 public:
  ~Folder() {
    if (path_.empty()) return;
    delete_files(path_, [](const char*) { return true; });
    ::rmdir(path_.c_str());
  }

  const std::string& get() {
    struct stat st;
    if (!path_.empty() && ::lstat(path_.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid())
      return path_;
    path_.clear();
    std::string pattern = temp_base() + "/" + kPrefix + "XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) return path_;
    path_ = buffer.data();
    // Who owns the folder, so that a later start can tell a folder left by an ended process.
    const std::string record = owner_record();
    const int fd = ::open((path_ + "/" + kOwnerFile).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      [[maybe_unused]] ssize_t n = ::write(fd, record.data(), record.size());
      ::close(fd);
    }
    return path_;
  }

  const std::string& current() const { return path_; }

 private:
  std::string path_;
};

Folder& folder() {
  static Folder f;
  return f;
}

}  // namespace

String ExtractFolder() {
  const std::string& path = folder().get();
  if (path.empty()) return String();
  return String((path + "/").c_str());
}

void DeleteExtractedFiles() {
  if (!folder().current().empty()) delete_files(folder().current(), is_extracted);
}

int RemoveStaleExtractFolders() {
  const std::string base = temp_base();
  DIR* dir = ::opendir(base.c_str());
  if (dir == nullptr) return 0;
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(dir)) {
    // Only the names mkdtemp gives the folder: the prefix and six characters.
    if (std::strncmp(e->d_name, kPrefix, sizeof kPrefix - 1) == 0 && std::strlen(e->d_name) == sizeof kPrefix - 1 + 6)
      names.push_back(e->d_name);
  }
  ::closedir(dir);
  int removed = 0;
  for (const std::string& name : names) {
    const std::string path = base + "/" + name;
    if (path == folder().current()) continue;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened;
    const bool same = ::fstat(fd, &opened) == 0 && opened.st_ino == st.st_ino && opened.st_dev == st.st_dev &&
                      opened.st_uid == ::geteuid();
    const bool stale = same && !owner_alive(fd);
    ::close(fd);
    if (!stale) continue;
    delete_files(path, [](const char*) { return true; });
    if (::rmdir(path.c_str()) == 0) ++removed;
  }
  return removed;
}

String ExtractedFileName(const String& text) {
  String name = text;
  for (int i = 0; i < name.length(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c == '/' || c == '\\' || c == '$' || c < 0x20 || c == 0x7f) name.SetAt(i, '_');
  }
  return name;
}
