// The player's command line: the kit argument string, the file to open and the parse of a
// command line forwarded by a later start. Text only; nothing here touches the network.
#pragma once

#include <string>

struct KitArguments {
  std::string arguments;  // the quoted program path and the kit options
  std::string file;       // the file to open ("" when none)
  bool file_named = false;
};

// Whether `option` stands in the command line as a word of its own (outside double quotes,
// between blanks, tabs, line ends, quotes or the ends of the text): "-dev" in "site-development.kd"
// is no option.
bool has_option(const std::string& commandLine, const char* option);
// The quoted full path of the program, from the front of the command line.
std::string quoted_program_path(const std::string& commandLine);
// The kit argument string and the file to open, from the player's own command line.
KitArguments build_kit_arguments(const std::string& commandLine, const std::string& quotedProgramPath);
// The file named by a forwarded command line ("" when it names none).
std::string forwarded_file(const std::string& commandLine);
// `path` made absolute against `folder` (a process's current folder): its leading "./" and "../"
// steps are taken on the folder's text. An absolute path, or an empty folder, leaves it as it is.
std::string absolute_path(const std::string& path, const std::string& folder);
// The line a later start hands to the running player: the program word and the file that
// `commandLine` names, made absolute against `folder` (the later start's current folder), in
// double quotes; only the program word when the line names no file.
std::string hand_over_line(const std::string& commandLine, const std::string& folder);
// Builds a command line of the system's shape from an argument vector.
std::string join_command_line(int argc, char** argv);
// The network value that receives a file: "_kdv_file", "akd_file" or "filename" by the last three
// characters of the path in any case; the path itself is opened as given.
const char* file_value_for(const std::string& path);
