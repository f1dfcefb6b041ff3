#include "player/modules/ExtractFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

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
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    std::string pattern = base + "/tavo-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) != nullptr) path_ = buffer.data();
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

String ExtractedFileName(const String& text) {
  String name = text;
  for (int i = 0; i < name.length(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c == '/' || c == '\\' || c == '$' || c < 0x20 || c == 0x7f) name.SetAt(i, '_');
  }
  return name;
}
