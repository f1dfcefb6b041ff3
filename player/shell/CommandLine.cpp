#include "player/shell/CommandLine.h"

#include <cctype>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

namespace {

bool ends_word(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '"'; }

// Where `option` stands as a word of its own: outside double quotes, with an end of the text, a
// blank, tab, line end or quote on each side. An option's text inside a file name is no option.
std::vector<std::size_t> option_words(const std::string& text, const std::string& option) {
  std::vector<std::size_t> found;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') {
      quoted = !quoted;
      continue;
    }
    if (quoted || (i > 0 && !ends_word(text[i - 1])) || text.compare(i, option.size(), option) != 0) continue;
    const std::size_t end = i + option.size();
    if (end < text.size() && !ends_word(text[end])) continue;
    found.push_back(i);
    i = end - 1;
  }
  return found;
}

void remove_all(std::string& text, const std::string& option) {
  const std::vector<std::size_t> found = option_words(text, option);
  for (auto at = found.rbegin(); at != found.rend(); ++at) text.erase(*at, option.size());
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

bool has_option(const std::string& commandLine, const char* option) {
  return !option_words(commandLine, option).empty();
}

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
  if (has_option(text, "-showconsole") || has_option(text, "-showconsoleverbose")) {
    console = true;
    if (has_option(text, "-showconsoleverbose")) {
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

std::string absolute_path(const std::string& path, const std::string& folder) {
  if (path.empty() || path[0] == '/' || folder.empty()) return path;
  // The folder is the process's own (physical, no links): its leading "./" and "../" steps can be
  // taken on the text.
  std::string base = folder, rest = path;
  for (;;) {
    if (rest.compare(0, 2, "./") == 0) {
      rest.erase(0, rest.find_first_not_of('/', 1));
    } else if (rest.compare(0, 3, "../") == 0) {
      rest.erase(0, rest.find_first_not_of('/', 2));
      const std::size_t cut = base.find_last_of('/');
      base.erase(cut == std::string::npos || cut == 0 ? std::min<std::size_t>(base.size(), 1) : cut);
    } else {
      break;
    }
  }
  if (base.empty() || base.back() != '/') base += '/';
  return rest.empty() ? base + '.' : base + rest;
}

std::string hand_over_line(const std::string& commandLine, const std::string& folder) {
  std::string program;
  if (!commandLine.empty() && commandLine[0] == '"') {
    const std::size_t q = commandLine.find('"', 1);
    program = q == std::string::npos ? std::string("\"\"") : commandLine.substr(0, q + 1);
  } else {
    program.assign(1, '"').append(commandLine, 0, commandLine.find_first_of(" \t")).push_back('"');
  }
  const KitArguments kit = build_kit_arguments(commandLine, std::string());
  if (!kit.file_named) return program;
  return program + " \"" + absolute_path(kit.file, folder) + "\"";
}
