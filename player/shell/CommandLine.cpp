#include "player/shell/CommandLine.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <vector>

namespace {

void remove_all(std::string& text, const std::string& word) {
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at)) text.erase(at, word.size());
}

void trim(std::string& text, const char* set) {
  std::size_t first = text.find_first_not_of(set);
  if (first == std::string::npos) {
    text.clear();
    return;
  }
  text = text.substr(first, text.find_last_not_of(set) - first + 1);
}

void remove_quotes(std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '"') out += c;
  text = out;
}

}  // namespace

std::string quoted_program_path(const std::string& commandLine) {
  std::string path;
  if (!commandLine.empty() && commandLine[0] == '"') {
    std::size_t end = commandLine.find('"', 1);
    path = commandLine.substr(1, end == std::string::npos ? std::string::npos : end - 1);
  } else {
    path = commandLine.substr(0, commandLine.find_first_of(" \"\t\n\r"));
  }
  char* full = realpath(path.c_str(), nullptr);
  if (full != nullptr) {
    path = full;
    std::free(full);
  }
  return "\"" + path + "\"";
}

KitArguments build_kit_arguments(const std::string& commandLine, const std::string& quotedProgramPath) {
  KitArguments out;
  std::string text = commandLine;
  remove_all(text, "-dev");
  remove_all(text, "-newwindow");
  bool console = false, verbose = false;
  if (text.find("-showconsole") != std::string::npos) {
    console = true;
    if (text.find("-showconsoleverbose") != std::string::npos) {
      verbose = true;
      remove_all(text, "-showconsoleverbose");
    } else {
      remove_all(text, "-showconsole");
    }
  }
  if (!text.empty() && text[0] == '"') {
    text.erase(0, 1);
    std::size_t q = text.find('"');
    if (q != std::string::npos) text.erase(0, q + 1);
  } else {
    std::size_t blank = text.find(' ');
    text = blank == std::string::npos ? std::string() : text.substr(blank + 1);
  }
  trim(text, "\n\r\t ");
  if (!text.empty()) {
    out.file_named = true;
    remove_quotes(text);
    out.file = text;
  }
  out.arguments = quotedProgramPath + (console ? " -silent -vcp" : " -silent -novcp");
  if (console && verbose) out.arguments += " -verbose";
  return out;
}

std::string forwarded_file(const std::string& commandLine) {
  std::string text = commandLine;
  if (!text.empty() && text[0] == '"') {
    text.erase(0, 1);
    std::size_t q = text.find('"');
    if (q != std::string::npos) text.erase(0, q + 1);
  } else {
    std::size_t cut = text.find(' ');
    if (cut == std::string::npos) cut = text.find('\t');
    if (cut == std::string::npos) return std::string();
    text.erase(0, cut + 1);
  }
  remove_all(text, "-dev");
  remove_all(text, "-newwindow");
  remove_all(text, "-showconsoleverbose");
  remove_all(text, "-showconsole");
  trim(text, "\n\r\t ");
  remove_quotes(text);
  return text;
}

std::string join_command_line(int argc, char** argv) {
  std::string line;
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i] ? argv[i] : "";
    if (i > 0) line += ' ';
    bool quote = i == 0 || arg.find_first_of(" \t") != std::string::npos;
    line += quote ? "\"" + arg + "\"" : arg;
  }
  return line;
}

const char* file_value_for(const std::string& path) {
  std::string last = path.size() >= 3 ? path.substr(path.size() - 3) : path;
  for (char& c : last) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (last == "kdv") return "_kdv_file";
  if (last == "akd") return "akd_file";
  return "filename";
}
