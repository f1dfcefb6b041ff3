// The player's command line: its words as the system gives them (argv), the kit argument string,
// the file to open, and the line a later start hands to the running player. Text only; nothing
// here touches the network.
#pragma once

#include <string>
#include <vector>

// The words of a command line. A word is an option only when it is the option's whole text and
// stands before a word "--", which ends the options; every other word names a file and is kept
// exactly as given (blanks, double quotes, a leading "-"), except a word that is empty or only
// blanks, which names nothing.
struct CommandWords {
  std::string program;             // the first word
  std::vector<std::string> files;  // the words that name a file, in order
  bool dev = false, new_window = false, console = false, verbose = false;
};

CommandWords read_command_words(const std::vector<std::string>& argv);
CommandWords read_command_words(int argc, char** argv);
// The usage error of words that name more than one file (each named in it); "" for one or none.
std::string file_count_fault(const CommandWords& words);

struct KitArguments {
  std::string arguments;  // the quoted program path and the kit options
  std::string file;       // the file to open ("" when none)
  bool file_named = false;
};

// The quoted full path of the program named by the first word.
std::string quoted_program_path(const std::string& program);
// The kit argument string (" -silent -novcp", in console mode " -silent -vcp" and " -verbose"
// with -showconsoleverbose, after the quoted program path) and the one file to open, made
// absolute against `folder` (the start's current folder) as a hand-over makes it. Callers refuse
// words that name more than one file before this.
KitArguments build_kit_arguments(const CommandWords& words, const std::string& quotedProgramPath,
                                 const std::string& folder);
// `path` made absolute against `folder` (a process's current folder): its leading "./" and "../"
// steps are taken on the folder's text. An absolute path, or an empty folder, leaves it as it is.
std::string absolute_path(const std::string& path, const std::string& folder);
// The line a later start hands to the running player: the program in double quotes, then, when a
// file is named, one blank and the file made absolute against `folder` (the later start's current
// folder), byte for byte.
std::string hand_over_line(const std::string& program, const std::string& file, const std::string& folder);
// The file that a handed-over line names ("" when it names none): everything after the quoted
// program and its blank, exactly; a line without the leading quote ends its program word at the
// first blank or tab.
std::string forwarded_file(const std::string& line);
// The network value that receives a file: "_kdv_file", "akd_file" or "filename" by the last three
// characters of the path in any case; the path itself is opened as given.
const char* file_value_for(const std::string& path);

// `text` as it may reach a terminal: every control character (C0, DEL, and C1 written in UTF-8)
// shown as an escape (\x1b, \u009b) rather than sent, so that a text from elsewhere (the shared
// block, a file name) cannot move the cursor, recolour or retitle the terminal. The rest, UTF-8
// included, stays as it is.
std::string terminal_text(const std::string& text);

// The file a later start without a file sends again: the last file named, or the model on show
// when one was opened since (by the Open dialog, a script or any other way).
class KeptFile {
 public:
  // Notes a file named on the command line or handed over, with the model on show at that time.
  void name(const std::string& file, const std::string& modelOnShow);
  // The file to send for a hand-over that names `file` ("" for none), given the model on show now.
  const std::string& hand_over(const std::string& file, const std::string& modelOnShow);
  const std::string& file() const { return file_; }

 private:
  void follow(const std::string& modelOnShow);
  std::string file_, seen_model_;
};
