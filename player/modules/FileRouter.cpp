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

// The router's pending value for a file of the kind its name tells.
const char* pending_value_for(const char* file) {
  const char* value = file_value_for(file);
  if (std::strcmp(value, "_kdv_file") == 0) return "inKDV";
  if (std::strcmp(value, "akd_file") == 0) return "inAKD";
  return "inFile";
}

}  // namespace

int OXUhandleKDsystem(OMobj_id id, int mask, int seq) {
  ObjectHandle h(id, mask, seq);  // quiet
  // The Open dialog writes the chosen file's folder and name together once it is accepted.
  if (h.changed("chosenFolder") && h.get_int("chosen") != 0) {
    const String chosen = h.get_string("chosenFile");
    if (chosen.length() > 0) h.set_string(pending_value_for(chosen.c_str()), chosen.c_str());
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
  String file = h.get_string("inFile");
  if (file.length() > 0) {
    ConsolePrintf("Setting KD file to [%s]\n", file.c_str());
    h.set_string("inFile", "");
    FileRouterMovingFile(file.c_str());
    write_pushed(h, "outFile", file);
    FileRouterMovedFile();
    return 1;
  }
  file = h.get_string("inKDV");
  if (file.length() > 0) {
    ConsolePrintf("Setting KDV file to [%s]\n", file.c_str());
    h.set_string("inKDV", "");
    FileRouterMovingFile(file.c_str());
    write_pushed(h, "outKDV", file);
    FileRouterMovedFile();
    return 1;
  }
  file = h.get_string("inAKD");
  if (file.length() > 0) {
    ConsolePrintf("Setting AKD file to [%s]\n", file.c_str());
    h.set_string("inAKD", "");
    FileRouterMovingFile(file.c_str());
    write_pushed(h, "outAKD", file);
    h.set_int("startAKD", 1);
    FileRouterMovedFile();
  }
  return 1;
}

bool FileRouterHasWork(OMobj_id router) {
  const ObjectHandle h(router, 0, 0);  // quiet
  if (h.get_bool("inActivate")) return true;
  for (const char* pending : {"inTitle", "inFile", "inKDV", "inAKD"})
    if (h.get_string(pending).length() > 0) return true;
  return false;
}

int Exiter(OMobj_id id, int, int) {
  OMobj_id active = OMfind_subobj(id, OMstr_to_name("active"), 1);
  int value = 0;
  if (!OMis_null_obj(active) && OMget_int_val(active, &value) == 1 && value == 0) return 1;
  OMexit(0);
  return 1;
}
