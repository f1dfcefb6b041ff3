#include "converters/ModelPath.h"

#include <cctype>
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

FILE* OpenModelFile(const SkFile& file, bool binary) {
  if (file.GetFilePath().GetLength() == 0) return nullptr;
  return std::fopen(file.DiskPath(), binary ? "rb" : "r");
}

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
