// The open journal file lives behind the module's pointer value `filePtr`. Since command text
// can copy one pointer value into another, the module only ever uses a pointer that it opened
// itself for that module (kept in a table beside the network); any other value is not a file.
#include "player/modules/JournalPlayback.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "foundation/RuntimeType.h"
#include "foundation/SkFile.h"
#include "kit/kernel/err.h"
#include "platform/MessageBox.h"
#include "player/modules/Console.h"
#include "player/shell/Startup.h"

namespace {

// The longest piece of a line read at once: a 2047-byte buffer with its terminating NUL.
constexpr std::size_t kMaxPiece = 2046;
// The pause before a command is capped, so that a journal cannot hold the player for ever.
constexpr double kMaxDelaySeconds = 10.0;

// ---- the streams opened by each module

std::map<std::uint64_t, FILE*>& open_streams() {
  static std::map<std::uint64_t, FILE*> streams;
  return streams;
}

std::uint64_t key_of(OMobj_id id) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(id.proc_id)) << 32) |
         static_cast<std::uint32_t>(id.obj_id);
}

// The modules that have run.
std::set<std::uint64_t>& ran_modules() {
  static std::set<std::uint64_t> modules;
  return modules;
}

// The module's own stream when `p` is it, else null.
FILE* own_stream(OMobj_id id, void* p) {
  auto it = open_streams().find(key_of(id));
  return it != open_streams().end() && p != nullptr && it->second == p ? it->second : nullptr;
}

// ---- reading

// Reads one physical line, at most kMaxPiece characters of it (the rest comes as the next
// piece); its end (LF, CR LF or CR) comes back as one LF. False at the end of the file.
bool read_piece(FILE* f, std::string& line) {
  line.clear();
  while (line.size() < kMaxPiece) {
    const int c = std::getc(f);
    if (c == EOF) break;
    if (c == '\r') {
      const int next = std::getc(f);
      if (next != '\n' && next != EOF) std::ungetc(next, f);
      line += '\n';
      return true;
    }
    line += static_cast<char>(c);
    if (c == '\n') return true;
  }
  return !line.empty();
}

bool begins_with(const std::string& line, const char* word) { return line.compare(0, std::strlen(word), word) == 0; }

bool skipped(const std::string& line) { return (!line.empty() && line[0] == '\n') || begins_with(line, "//"); }

// ---- reports

// The error each module showed in a box since its journal was last named. A journal handed over
// is started twice (by its new name and by the router's start request), and fails twice alike:
// its box shows once, the repeat goes to the console.
std::map<std::uint64_t, std::string>& shown_errors() {
  static std::map<std::uint64_t, std::string> shown;
  return shown;
}

int report(const ObjectHandle& h, int ne, const char* text) {
  if (ne != 0) {
    ERRerror("OXUplayJournal", 1, 2, text);
    return 0;
  }
  std::string& shown = shown_errors()[key_of(h.object)];
  if (shown == text) {
    ConsolePrintf("Error: OXUplayJournal: %s\n", text);
    return 0;
  }
  shown = text;
  platform::message_box(text, "Error: OXUplayJournal");
  return 0;
}

int report_in_step(const ObjectHandle& h, int ne, const char* text) {
  h.set_int("isPlaying", 0);
  return report(h, ne, text);
}

// Opens the journal for reading: regular files only (a pipe or a device would hold the player).
// Null on failure, with the reason in `why`.
FILE* open_journal(const char* name, std::string& why) {
  const SkFile file(name);
  const int fd = ::open(file.DiskPath(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    why = std::strerror(errno);
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    why = S_ISDIR(st.st_mode) ? "It is a folder." : "It is not a regular file.";
    ::close(fd);
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  FILE* f = ::fdopen(fd, "r");
  if (f == nullptr) {
    why = std::strerror(errno);
    ::close(fd);
  }
  return f;
}

// Whether the journal holds a unit to play; the stream is back at its start after.
bool holds_commands(FILE* f) {
  int line = 0;
  String unit;
  const bool some = ReadJournalLine(f, line, unit) == 1 || unit.length() > 0;
  std::rewind(f);
  return some;
}

// The grandparent of the module (Playback_TAVO) and the objects a journal works on there.
bool inside_playback(OMobj_id grandparent) {
  if (OMis_null_obj(grandparent)) return false;
  for (const char* name : {"Uscene_editor", "Iscene", "AZ_ELcmds", "Scene_Select", "ViewCmds"})
    if (OMis_null_obj(OMfind_subobj(grandparent, OMstr_to_name(name), 1))) return false;
  return true;
}

void pause_before_command(double seconds) {
  if (!(seconds > 0.0)) return;  // also NaN
  if (seconds > kMaxDelaySeconds) seconds = kMaxDelaySeconds;
  std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<long long>(seconds * 1000.0)));
}

// One step: reads and runs the next unit. 1 to go on with the other requests, 0 after a report,
// -1 when the journal ended (the method ends with 1).
int step(const ObjectHandle& h, int ne, double delay) {
  void* p = nullptr;
  if (OMget_name_ptr_val(h.object, OMstr_to_name("filePtr"), &p, 0) != 1)
    return report_in_step(h, ne, "Unable to get pointer value of filePtr");
  if (p == nullptr) return report_in_step(h, ne, "NULL file handle received in journal step");
  FILE* stream = own_stream(h.object, p);
  if (stream == nullptr) return report_in_step(h, ne, "Unable to get pointer value of filePtr");

  int line = h.get_int("curLine");
  String unit;
  if (ReadJournalLine(stream, line, unit) == -1) {
    ConsolePrintf("\a\nJournal playback complete.\n");
    std::fflush(stdout);
    CloseJournalFile(h);
    h.set_int("isPlaying", 0);
    h.set_int("curLine", line);
    return -1;
  }
  if (ne == 1 && RunsDODIZA()) {
    if (OMparse_buffer(OMinst_obj, unit.c_str(), 0) != 1)
      return report_in_step(h, ne, "Error in journal file.  Aborting.");
  } else {
    if (unit.Find("Application") >= 0)
      return report_in_step(h, ne, "Invalid commands in Animate_TAVO file.  Aborting");
    const OMobj_id grandparent = OMret_obj_parent(OMret_obj_parent(h.object));
    if (!inside_playback(grandparent)) return report_in_step(h, ne, "Running outside of Playback_TAVO.  Aborting");
    pause_before_command(delay);
    // Confined: the journal reaches only the objects below Playback_TAVO and can neither declare,
    // remove nor change methods.
    if (OMparse_buffer(grandparent, unit.c_str(), OM_PARSE_CONFINED) != 1)
      return report_in_step(h, ne, "Error in Animate_TAVO file.  Aborting.");
  }
  h.set_int("curLine", line);
  return 1;
}

// A new start: the journal named in `file` is opened.
int start_new(const ObjectHandle& h, int ne) {
  CloseJournalFile(h);
  char name[2047];
  h.get_string("file", name, sizeof name);
  std::string why;
  FILE* f = open_journal(name, why);
  if (f == nullptr) {
    FileRefused(name, why);
    why = std::string("Unable to open specified journal file.  Aborting.\n\n\"") + name + "\": " + why;
    if (why.back() != '.') why += '.';
    return report_in_step(h, ne, why.c_str());
  }
  if (!holds_commands(f)) {
    std::fclose(f);
    const std::string empty = std::string("The journal file \"") + name + "\" holds no commands: nothing to play.";
    return report_in_step(h, ne, empty.c_str());
  }
  if (OMset_name_ptr_val(h.object, OMstr_to_name("filePtr"), f, 0) != 1) {
    std::fclose(f);
    return report(h, ne, "Unable to set file pointer.  Aborting.");
  }
  open_streams()[key_of(h.object)] = f;
  h.set_int("isPlaying", 1);
  h.set_int("hasFilePtr", 1);
  h.set_int("curLine", 0);
  return 1;
}

}  // namespace

int ReadJournalLine(FILE* stream, int& line, String& unit) {
  std::string current;
  if (stream == nullptr || !read_piece(stream, current)) return -1;
  ++line;
  current.erase(0, current.find_first_not_of(" \t") == std::string::npos ? current.size()
                                                                            : current.find_first_not_of(" \t"));
  while (skipped(current)) {
    if (!read_piece(stream, current)) return -1;
    ++line;
  }
  std::string text;
  bool collected = false;
  const std::size_t open = current.find("/*");
  if (open != std::string::npos) {
    text = current;
    collected = true;
    // The comment closes after its opening on the first line, or on a later line.
    bool closed = current.find("*/", open + 2) != std::string::npos;
    while (!closed) {
      if (!read_piece(stream, current)) {
        unit = (text + "\n*/").c_str();
        return -1;
      }
      ++line;
      text += current;
      closed = current.find("*/") != std::string::npos;
    }
  }
  if (begins_with(current, "$push")) {
    if (!collected) text += current;
    for (;;) {
      if (!read_piece(stream, current)) {
        text += "$pop";
        break;
      }
      ++line;
      text += current;
      if (begins_with(current, "$pop")) break;
    }
  } else if (!collected) {
    text = current;  // a plain command line
  }
  unit = text.c_str();
  return 1;
}

void CloseJournalFile(const ObjectHandle& h) {
  void* p = nullptr;
  const bool read = OMget_name_ptr_val(h.object, OMstr_to_name("filePtr"), &p, 0) == 1;
  if (!read) ConsolePrintf("ERROR: Unable to get pointer value of filePtr in OXUjournal");
  // The module's own stream is closed whatever the value says now; a value that is not the
  // module's stream is never closed.
  auto it = open_streams().find(key_of(h.object));
  if (it != open_streams().end()) {
    std::fclose(it->second);
    open_streams().erase(it);
  }
  OMset_name_ptr_val(h.object, OMstr_to_name("filePtr"), nullptr, 0);
  h.set_int("hasFilePtr", 0);
}

int OXUplayJournal(OMobj_id id, int mask, int seq) {
  ObjectHandle h(id, mask, seq);  // quiet
  // The module cannot run before it has a file; on its first run the other requests tell only
  // what the network did while it started, and the journal is only started.
  const bool first = ran_modules().insert(key_of(id)).second;
  if (first) OXUinitJournal(id, mask, seq);  // its instancing ran without it
  if (h.changed("file")) shown_errors().erase(key_of(id));
  const bool wantStart = h.changed("startNew") != 0;
  const bool wantStop = !first && h.changed("stop") != 0;
  const bool wantPause = !first && h.changed("pause") != 0;
  const bool wantStep = !first && h.changed("step") != 0;
  const double delay = h.get_float("delay");
  const int ne = h.get_int("NE");
  const int playing = h.get_int("isPlaying");

  if (wantStep) {
    const int r = step(h, ne, delay);
    if (r == 0) return 0;
    if (r < 0) return 1;
  }
  bool start = wantStart;
  if (wantPause) {
    if (playing != 0) {
      h.set_int("isPlaying", 0);
      return 1;
    }
    void* p = nullptr;
    if (OMget_name_ptr_val(id, OMstr_to_name("filePtr"), &p, 0) != 1)
      return report(h, ne, "Unable to get pointer value of filePtr");
    if (own_stream(id, p) != nullptr) {
      h.set_int("isPlaying", 1);
      return 1;
    }
    start = true;
  }
  if (start && start_new(h, ne) == 0) return 0;
  if (wantStop) {
    CloseJournalFile(h);
    h.set_int("isPlaying", 0);
    h.set_int("curLine", 0);
  }
  return 1;
}

int OXUinitJournal(OMobj_id id, int, int) {
  if (OMset_name_ptr_val(id, OMstr_to_name("filePtr"), nullptr, 0) != 1) {
    ERRerror("OXUinitJournal", 1, 2, "Unable to set initial pointer value to NULL");
    return 0;
  }
  return 1;
}

int OXUdelJournal(OMobj_id id, int mask, int seq) {
  // A module that never ran never opened a file.
  shown_errors().erase(key_of(id));
  if (ran_modules().erase(key_of(id)) != 0) CloseJournalFile(ObjectHandle(id, mask, seq));
  return 1;
}
