// Sound through media-control command strings, as the player's soundtrack sends them, played with
// SDL2_mixer; and a monotonic millisecond clock. One device at a time, named by its alias:
//   open <file> type <device type> alias <alias>     (the file may hold blanks, or be quoted)
//   status <alias> length                            (milliseconds, as decimal text)
//   setaudio <alias> volume to <0..1000>
//   play <alias> [from <ms>] [to <ms>]               (returns at once; the sound plays on)
//   stop <alias>
//   close <alias>
// Words compare without case. The device is opened by "open" and released by "close".
#pragma once

#include <cstdint>
#include <string>

namespace platform {

enum MciError : unsigned {
  kMciOk = 0,
  kMciUnknownCommand = 1,
  kMciBadArguments = 2,
  kMciNoDevice = 3,       // the alias names no open device
  kMciAliasInUse = 4,
  kMciUnsupportedType = 5,
  kMciCannotOpen = 6,     // a file that cannot be read as sound
  kMciOutOfRange = 7,
  kMciNoOutput = 8,       // no audio output (no sound device, or none that can be opened)
};

// Runs one command; kMciOk or the error. A status answer is written to `answer` (at most
// answerSize bytes with the terminating NUL); answer may be null.
unsigned mci_send_string(const char* command, char* answer, unsigned answerSize);

// Milliseconds of a monotonic clock as an unsigned 32-bit count (it wraps after 49.7 days).
std::uint32_t milliseconds();

// What the device is doing, for diagnostics and tests.
struct SoundState {
  bool open = false;
  std::string alias;
  std::string type;
  std::string file;
  unsigned volume = 1000;  // 0..1000
  bool playing = false;
};
SoundState sound_state();

// Every command string is handed to `listener` before it runs (null: none).
void set_mci_listener(void (*listener)(const char* command));

}  // namespace platform
