// The player's command line: the kit argument string, the file to open and the parse of a
// command line forwarded by a later start. Text only; nothing here touches the network.
#pragma once

#include <string>

struct KitArguments {
  std::string arguments;  // the quoted program path and the kit options
  std::string file;       // the file to open ("" when none)
  bool file_named = false;
};

// The quoted full path of the program, from the front of the command line.
std::string quoted_program_path(const std::string& commandLine);
// The kit argument string and the file to open, from the player's own command line.
KitArguments build_kit_arguments(const std::string& commandLine, const std::string& quotedProgramPath);
// The file named by a forwarded command line ("" when it names none).
std::string forwarded_file(const std::string& commandLine);
// Builds a command line of the system's shape from an argument vector.
std::string join_command_line(int argc, char** argv);
// The network value that receives a file: "_kdv_file", "akd_file" or "filename" by the last three
// characters of the path in any case; the path itself is opened as given.
const char* file_value_for(const std::string& path);
