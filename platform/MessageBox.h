// Message boxes: a modal box with one OK button. With OXU_DIALOGS_AUTOCLOSE set in the
// environment (tests) the box is only printed on standard error and closes at once.
#pragma once

namespace platform {

// Shows `text` under `caption`, on top of every window; returns when the user closed it.
void message_box(const char* text, const char* caption);

}  // namespace platform
