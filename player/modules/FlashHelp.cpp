#include "player/modules/FlashHelp.h"

#include <cmath>
#include <string>

#include "platform/HelpViewer.h"
#include "player/modules/ObjectHandle.h"
#include "player/modules/WindowModules.h"
#include "player/shell/Oxu4AVBinding.h"

int OXUflash_message(OMobj_id id, int mask, int seq) {
  ObjectHandle h(id, mask, seq);
  int active = 0;
  if (OMget_name_int_val(id, OMstr_to_name("active"), &active) != 1 || active == 0) return 1;
  const String message = h.get_string("message");
  const double seconds = h.get_float("seconds");
  // Whole milliseconds toward zero; a duration beyond what an int holds is cut to it.
  const double ms = std::trunc(seconds * 1000.0);
  const int duration = std::isnan(ms) ? 0 : ms >= 2147483647.0 ? 2147483647 : ms <= -2147483648.0 ? -2147483647 - 1 : static_cast<int>(ms);
  // Centred on the 3-D view of the main window where it is now; without a window, where the
  // module's values say.
  const int width = h.get_int("width"), height = h.get_int("height");
  QPoint at(h.get_int("x"), h.get_int("y"));
  QRect now;
  if (ShellPlaceNow(h.child("shell", true, true), now)) at = CentredOnView(h.parent(), now, width, height);
  if (pFlashMessage != nullptr) pFlashMessage(at.x(), at.y(), width, height, duration, message.c_str());
  return 1;
}

int OpenWinHelp(OMobj_id id, int mask, int seq) {
  ObjectHandle h(id, mask, seq);
  const String file = h.get_filename("help_file");
  const String topic = h.get_string("help_topic");
  platform::help_display_topic(std::string(file.c_str()) + "::/" + topic.c_str());
  return 1;
}
