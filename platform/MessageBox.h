// Message boxes: a modal box with one OK button. Its text is printed on standard error too.
#pragma once

namespace platform {

// Shows `text` under `caption`, on top of every window; returns when the user closed it.
void message_box(const char* text, const char* caption);
// A box that tells of success: shown on top, but not modal, so the program goes on at once (also
// with work that waits meanwhile) and the user closes it when they like; a later notice takes the
// place of one still shown. Not printed on standard error: the program says it on its own console
// when it has one.
void notice_box(const char* text, const char* caption);

// For test programs only (no user can reach it): while on, a message box is only printed on
// standard error and closes at once, unshown (a notice is not shown at all).
void close_message_boxes_unshown(bool on);

}  // namespace platform
