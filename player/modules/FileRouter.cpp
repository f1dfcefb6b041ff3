// The file router: on each tick of the network's timer, while the main window is shown, moves
// one pending file name (model file, then view script, then journal) from the Application values
// to the module that handles it, and passes on the window-raise request and the title prefix. A
// file chosen in the Open dialog is made pending by its kind, as a file handed over is.
#include <cstdio>
#include <cstring>

#include "player/modules/Console.h"
#include "player/modules/ObjectHandle.h"
#include "player/modules/PlayerMethods.h"
#include "player/shell/CommandLine.h"
#include "player/shell/Startup.h"

namespace {

// Writes `text` to `sub` inside a change context on the router's own object.
void write_pushed(const ObjectHandle& h, const char* sub, const String& text) {
  OMpush_ctx(h.object, 0, 0, 0);
  h.set_string(sub, text.c_str());
  OMpop_ctx(h.object);
}

// The kinds of file the router moves, in the order it moves them (one per run): the Application
// value it reads (by the router's name for it), the value of the module that opens it, and what
// it prints.
struct Road {
  const char* application;  // the Application value a hand-over writes (file_value_for)
  const char* pending;
  const char* out;
  const char* kind;  // as the router prints it
  bool starts;       // the journal is started once its name has moved
};
constexpr Road kRoads[] = {
    {"filename", "inFile", "outFile", "KD", false},
    {"_kdv_file", "inKDV", "outKDV", "KDV", false},
    {"akd_file", "inAKD", "outAKD", "AKD", true},
};

// The router's pending value for a file of the kind its name tells.
const char* pending_value_for(const char* file) {
  const char* value = file_value_for(file);
  for (const Road& road : kRoads)
    if (std::strcmp(value, road.application) == 0) return road.pending;
  return kRoads[0].pending;
}

// Moves the file pending on `road`, if any, to its module; true when one moved.
bool move_file(const ObjectHandle& h, const Road& road) {
  const String file = h.get_string(road.pending);
  if (file.length() == 0) return false;
  ConsolePrintf("Setting %s file to [%s]\n", road.kind, terminal_text(file.c_str()).c_str());
  h.set_string(road.pending, "");
  FileRouterMovingFile(file.c_str());
  write_pushed(h, road.out, file);
  if (road.starts) h.set_int("startAKD", 1);
  FileRouterMovedFile();
  return true;
}

}  // namespace

int OXUhandleKDsystem(OMobj_id id, int mask, int seq) {
  ObjectHandle h(id, mask, seq);  // quiet
  // The Open dialog writes the chosen file's folder and name together once it is accepted.
  if (h.changed("chosenFolder") && h.get_int("chosen") != 0) {
    const String chosen = h.get_string("chosenFile");
    if (chosen.length() > 0) {
      const char* pending = pending_value_for(chosen.c_str());
      // A file waiting there gives way to the user's choice: it is never opened.
      if (const String waiting = h.get_string(pending); waiting.length() > 0) FileRouterReplacing(waiting.c_str());
      h.set_string(pending, chosen.c_str());
    }
  }
  int visible = 0;
  if (OMget_name_int_val(id, OMstr_to_name("visible"), &visible) != 1 || visible == 0) return 1;
  if (h.get_bool("inActivate")) {
    h.set_int("inActivate", 0);
    h.set_int("outActivate", 1);
  }
  String title = h.get_string("inTitle");
  if (title.length() > 0) {
    h.set_string("inTitle", "");
    write_pushed(h, "outTitle", title);
  }
  for (const Road& road : kRoads)
    if (move_file(h, road)) break;
  return 1;
}

bool FileRouterHasWork(OMobj_id router) {
  const ObjectHandle h(router, 0, 0);  // quiet
  if (h.get_bool("inActivate")) return true;
  if (h.get_string("inTitle").length() > 0) return true;
  for (const Road& road : kRoads)
    if (h.get_string(road.pending).length() > 0) return true;
  return false;
}

int Exiter(OMobj_id id, int, int) {
  OMobj_id active = OMfind_subobj(id, OMstr_to_name("active"), 1);
  int value = 0;
  if (!OMis_null_obj(active) && OMget_int_val(active, &value) == 1 && value == 0) return 1;
  OMexit(0);
  return 1;
}
