// From now on the test process's dialogs and message boxes close at once, unshown (their titles
// and texts printed on standard error).
#pragma once

#include "foundation/DialogHost.h"
#include "platform/MessageBox.h"

inline void close_dialogs_unshown() {
  oxudialogs::CloseDialogsUnshown(true);
  platform::close_message_boxes_unshown(true);
}
