// Message boxes: a modal box with one OK button. Its text is printed on standard error too.
#pragma once

namespace platform {

// Shows `text` under `caption`, on top of every window; returns when the user closed it.
void message_box(const char* text, const char* caption);
// The same box, not printed on standard error: a box that tells of success, which the program
// says on its own console when it has one.
void unprinted_message_box(const char* text, const char* caption);

// For test programs only (no user can reach it): while on, a message box is only printed on
// standard error and closes at once, unshown.
void close_message_boxes_unshown(bool on);

}  // namespace platform
