#include "player/modules/Soundtrack.h"

#include <cstdlib>

#include "foundation/SkFile.h"
#include "platform/MciSound.h"
#include "player/modules/Console.h"
#include "player/modules/ObjectHandle.h"

namespace {

unsigned send(const char* command, char* answer = nullptr, unsigned size = 0) {
  return platform::mci_send_string(command, answer, size);
}

// Whether the console has said that no sound output could be opened, since one last opened: said
// once while the output stays missing.
bool g_said_no_output = false;

void say_no_output() {
  if (g_said_no_output) return;
  g_said_no_output = true;
  ConsolePrintf("No sound output could be opened: the soundtrack is off.\n");
}

// value × 1000 truncated, held within the unsigned 32-bit range (negative and NaN give 0).
unsigned thousandths(double value) {
  const double v = value * 1000.0;
  if (!(v > 0.0)) return 0;
  if (v >= 4294967295.0) return 4294967295u;
  return static_cast<unsigned>(v);
}

struct TypeRow {
  const char* extensions[19];
  const char* type;
};

const TypeRow kTypes[] = {
    {{"mid", "midi", "rmi"}, "sequencer"},
    {{"avi"}, "avivideo"},
    {{"cda"}, "CDAudio"},
    {{"snd", "mp3", "qt", "dat", "mpg", "mpeg", "mpe", "mpa", "mp2", "mov", "au", "aif", "aiff", "aifc", "m1v", "vob"},
     "MPEGVideo"},
    {{"asf", "asx", "ivf", "ra", "ram", "rm", "rmm", "wax", "wm", "wma", "wmv", "wvx"}, "MPEGVideo2"},
};

}  // namespace

const char* SoundtrackDeviceType(const char* path) {
  String extension = SkFile(path).GetFileExtension();
  extension.MakeLower();
  for (const TypeRow& row : kTypes)
    for (const char* e : row.extensions)
      if (e != nullptr && extension == e) return row.type;
  return "waveaudio";
}

bool PlaySoundtrack(const char* path, double begin, double end, double volume, const char* asker) {
  send("stop sndtrkfile");
  send("close sndtrkfile");
  const char* type = SoundtrackDeviceType(path);
  const unsigned beginMs = thousandths(begin);
  unsigned endMs = thousandths(end);
  const unsigned level = thousandths(volume);

  String command;
  command.Format("open %s type %s alias sndtrkfile", path ? path : "", type);
  const unsigned opened = send(command.c_str());
  if (opened == platform::kMciNoOutput)
    say_no_output();
  else if (opened == platform::kMciOk)
    g_said_no_output = false;
  char answer[1024] = "";
  send("status sndtrkfile length", answer, sizeof answer);
  const unsigned length = static_cast<unsigned>(std::atoi(answer));
  if (asker != nullptr) {
    // What the stretch asked for comes to on this track, said when it is not played as asked.
    if (length > 0 && beginMs >= length)
      ConsolePrintf("%s: the start %g s lies past the soundtrack's end (%g s); nothing plays\n", asker, begin,
                    length / 1000.0);
    else if (endMs < beginMs)
      ConsolePrintf("%s: the end %g s comes before the start %g s; nothing plays\n", asker, end, begin);
    else if (length > 0 && endMs > length)
      ConsolePrintf("%s: the end %g s lies past the soundtrack's end; it plays to %g s\n", asker, end, length / 1000.0);
  }
  if (length < endMs) endMs = length;
  command.Format("setaudio sndtrkfile volume to %u", level);
  send(command.c_str());
  command.Format("play sndtrkfile from %u to %u", beginMs, endMs);
  send(command.c_str());
  return opened != platform::kMciNoOutput;
}

void SetSoundtrackVolume(double volume) {
  String command;
  command.Format("setaudio sndtrkfile volume to %u\n", thousandths(volume));
  send(command.c_str());
}

void StopSoundtrack() {
  send("stop sndtrkfile");
  send("close sndtrkfile");
}

int SetVolume(OMobj_id id, int mask, int seq) {
  ObjectHandle h(id, mask, seq);
  SetSoundtrackVolume(h.get_float("volume"));
  // Sound turned on again (by the user or the settings) is no longer off for want of an output.
  if (h.get_int("enable") != 0 && h.get_int("no_output") != 0) h.set_int("no_output", 0);
  return 1;
}
