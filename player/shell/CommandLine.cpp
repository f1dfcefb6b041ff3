/*
 * Turns the words of a start into options and a file, and carries that file as text to a player
 * that is already running. The reading functions sort the words, file_count_fault words the
 * refusal of several files, and build_kit_arguments makes the kit string and the absolute file. A
 * later start writes its file with hand_over_line and the running player takes it out with
 * forwarded_file, so these two must agree on the quotes and the single blank. KeptFile remembers
 * which file to send when a start names none.
 */
#include "player/shell/CommandLine.h"

#include <cctype>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

CommandWords read_command_words(const std::vector<std::string>& argv) {
  CommandWords out;
  bool options = true;  // until "--": after it every word names a file
  for (std::size_t i = 0; i < argv.size(); ++i) {
    const std::string& word = argv[i];
    // The program word is taken before the option tests, so a program that happens to be called
    // like an option is still the program.
    if (i == 0) {
      out.program = word;
    } else if (options && word == "--") {
      options = false;
    } else if (options && word == "-dev") {
      out.dev = true;
    } else if (options && word == "-newwindow") {
      out.new_window = true;
    } else if (options && word == "-showconsole") {
      out.console = true;
    } else if (options && word == "-showconsoleverbose") {
      // Verbose output needs the console, so this option turns on both.
      out.console = out.verbose = true;
    } else if (word.find_first_not_of(" \t\n\r") != std::string::npos) {
      out.files.push_back(word);
    }
  }
  return out;
}

CommandWords read_command_words(int argc, char** argv) {
  std::vector<std::string> words;
  // A null entry becomes an empty word: it keeps the positions of the others, and the reader then
  // drops it as naming nothing.
  for (int i = 0; i < argc; ++i) words.emplace_back(argv[i] != nullptr ? argv[i] : "");
  return read_command_words(words);
}

std::string file_count_fault(const CommandWords& words) {
  if (words.files.size() <= 1) return std::string();
  std::string named;
  for (const std::string& f : words.files) named += (named.empty() ? "\"" : ", \"") + f + "\"";
  return "oxu_ikv: one file at a time, not " + std::to_string(words.files.size()) + ": " + named;
}

std::string quoted_program_path(const std::string& program) {
  std::string path = program;
  // realpath follows links and fails when the word is not a path that exists from the current
  // folder, as with a bare name found through PATH; the word is then kept as given. The buffer it
  // allocates is the caller's to free.
  if (char* full = realpath(program.c_str(), nullptr); full != nullptr) {
    path = full;
    std::free(full);
  }
  return "\"" + path + "\"";
}

KitArguments build_kit_arguments(const CommandWords& words, const std::string& quotedProgramPath,
                                 const std::string& folder) {
  KitArguments out;
  if (!words.files.empty()) {
    out.file_named = true;
    // The first file is taken and others would be dropped silently, hence the check with
    // file_count_fault beforehand.
    out.file = absolute_path(words.files.front(), folder);
  }
  out.arguments = quotedProgramPath + (words.console ? " -silent -vcp" : " -silent -novcp");
  if (words.verbose) out.arguments += " -verbose";
  return out;
}

const char* file_value_for(const std::string& path) {
  // No dot is looked for: "Tour.KDV" gives "kdv", and so does a name that merely ends in those
  // letters.
  std::string last = path.size() >= 3 ? path.substr(path.size() - 3) : path;
  // tolower is undefined for negative values other than EOF, which bytes of UTF-8 names can be as
  // plain char.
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
  // Takes one leading step per round: "../../a.kd" in "/home/u" goes through "/home" and then "/",
  // and ends as "/a.kd".
  for (;;) {
    if (rest.compare(0, 2, "./") == 0) {
      // Repeated slashes go with the step, so ".//a.kd" leaves "a.kd" and not a rest that looks
      // absolute. When nothing else follows, the search gives npos and the rest becomes empty.
      rest.erase(0, rest.find_first_not_of('/', 1));
    } else if (rest.compare(0, 3, "../") == 0) {
      rest.erase(0, rest.find_first_not_of('/', 2));
      const std::size_t cut = base.find_last_of('/');
      // Going up from "/home" finds the slash at 0 and keeps that one character; going up from "/"
      // stays there.
      base.erase(cut == std::string::npos || cut == 0 ? std::min<std::size_t>(base.size(), 1) : cut);
    } else {
      break;
    }
  }
  // At the root the base already ends in a slash, and a second one would give "//a.kd".
  if (base.empty() || base.back() != '/') base += '/';
  // A path of steps alone, such as "./", names the folder itself and ends in "/.".
  return rest.empty() ? base + '.' : base + rest;
}

std::string hand_over_line(const std::string& program, const std::string& file, const std::string& folder) {
  // The program word is only a marker for the reader; a quote inside it would end it early.
  std::string line = "\"";
  for (char c : program)
    if (c != '"') line += c;
  line += '"';
  if (!file.empty()) {
    line += ' ';
    line += absolute_path(file, folder);
  }
  return line;
}

std::string forwarded_file(const std::string& line) {
  std::size_t start;
  if (!line.empty() && line[0] == '"') {
    const std::size_t q = line.find('"', 1);
    // The search starts after the opening quote. Without a closing one the end of the program word
    // is unknown, so the line counts as naming no file.
    if (q == std::string::npos) return std::string();
    start = q + 1;
  } else {
    start = line.find_first_of(" \t");
    if (start == std::string::npos) return std::string();
  }
  // Exactly one blank is skipped, the one hand_over_line writes; a further blank belongs to the
  // file's name.
  if (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
  return start < line.size() ? line.substr(start) : std::string();
}

std::string terminal_text(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  char escape[16];
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0u;
    if (c < 0x20 || c == 0x7f) {
      std::snprintf(escape, sizeof escape, "\\x%02x", c);
      // The byte form serves C0 and DEL: an escape character comes out as the four characters
      // \x1b.
      out += escape;
    } else if (c == 0xc2 && next >= 0x80 && next <= 0x9f) {
      std::snprintf(escape, sizeof escape, "\\u%04x", next);
      out += escape;
      // The second byte is already part of the escape and must not be copied on its own.
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

void KeptFile::follow(const std::string& modelOnShow) {
  // A model that has not changed since the last call does not displace a named file. After
  // name("b.kdv", "a.kd"), a follow with "a.kd" keeps "b.kdv", and one with "c.kd" replaces it.
  if (modelOnShow == seen_model_) return;
  seen_model_ = modelOnShow;
  // An empty model name is remembered as seen but leaves the kept file in place.
  if (!modelOnShow.empty()) file_ = modelOnShow;
}

void KeptFile::name(const std::string& file, const std::string& modelOnShow) {
  // Recording the model of this moment keeps follow from taking it for a newer choice than the
  // file just named.
  seen_model_ = modelOnShow;
  file_ = file;
}

const std::string& KeptFile::hand_over(const std::string& file, const std::string& modelOnShow) {
  if (file.empty()) {
    follow(modelOnShow);
  } else {
    name(file, modelOnShow);
  }
  return file_;
}
