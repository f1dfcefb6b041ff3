/*
 * Works out the folder the program is installed in and offers C callers a numbered list of search
 * folders. The installation folder comes from the path of the running executable, with its binary
 * folder cut off. It also ends the search list, after the XP_PATH folders, so the list has at
 * least one entry. Both are function-local statics, built by the first call that needs them.
 */
#include "kit/kernel/om_paths.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace uruzuzu {

std::string install_directory_of(const std::string& executable) {
  std::string dir = executable;
  const auto slash = dir.find_last_of('/');
  if (slash == std::string::npos) return ".";
  dir.resize(slash);
  // Cuts the tail off only where it forms whole path components: /opt/sbin does not lose its
  // "bin".
  auto strip = [&dir](std::string_view tail) {
    const std::string_view d(dir);
    if (d.size() >= tail.size() && d.substr(d.size() - tail.size()) == tail &&
        (d.size() == tail.size() || d[d.size() - tail.size() - 1] == '/')) {
      std::size_t keep = d.size() - tail.size();
      while (keep > 1 && d[keep - 1] == '/') --keep;
      dir.resize(keep);
      return true;
    }
    return false;
  };
  // The longer tail is tried first: /opt/kit/bin/pc/app gives /opt/kit/bin/pc, then /opt/kit.
  if (!strip("bin/pc")) strip("bin");
  if (dir.empty()) dir.assign(1, '/');
  return dir;
}

const std::string& install_directory() {
  static const std::string dir = [] {
    std::vector<char> buf(PATH_MAX + 1, '\0');
    // readlink adds no terminating NUL, so the string is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), PATH_MAX);
    if (n <= 0) return std::string(".");
    return install_directory_of(std::string(buf.data(), static_cast<std::size_t>(n)));
  }();
  return dir;
}

namespace {
const std::vector<std::string>& search_paths() {
  static const std::vector<std::string> paths = [] {
    std::vector<std::string> list;
    if (const char* env = std::getenv("XP_PATH")) {
      std::string all(env);
      std::size_t start = 0;
      while (start <= all.size()) {
        std::size_t end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        // Empty entries are skipped, so "/a::/b" yields two folders.
        if (end > start) list.emplace_back(all.substr(start, end - start));
        start = end + 1;
      }
    }
    list.push_back(install_directory());
    return list;
  }();
  return paths;
}
}  // namespace

}  // namespace uruzuzu

extern "C" int OMget_num_paths(int /*flag*/) {
  return static_cast<int>(uruzuzu::search_paths().size());
}

extern "C" int OMget_path_index_n(int /*flag*/, int index, char* buffer, std::size_t size) {
  const auto& paths = uruzuzu::search_paths();
  if (buffer == nullptr || size == 0) return 0;
  buffer[0] = '\0';
  if (index < 0 || static_cast<std::size_t>(index) >= paths.size()) return 0;
  const std::string& p = paths[static_cast<std::size_t>(index)];
  // The extra 1 is the NUL: a path of 1023 characters just fits in 1024 bytes.
  if (p.size() + 1 > size) return 0;
  std::memcpy(buffer, p.c_str(), p.size() + 1);
  return 1;
}

extern "C" int OMget_path_index(int flag, int index, char* buffer) {
  return OMget_path_index_n(flag, index, buffer, 1024);
}
