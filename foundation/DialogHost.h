// What the library's dialogs share (Qt, inside the library and the player): a user-interface
// thread to run on, a modal run that test programs can close at once, and the translation of
// Windows-style filter texts and default extensions into the file dialog's forms.
#pragma once

#include <QString>
#include <QStringList>

class QDialog;
class QWidget;

namespace oxudialogs {

// Whether a dialog can be shown now. Without an application object the library makes its own
// when a window system is reachable (QT_QPA_PLATFORM, DISPLAY or WAYLAND_DISPLAY); it is never
// destroyed. Dialogs are shown only on the application's thread. Prints why not on standard
// error and answers false otherwise.
bool CanShowDialogs(const char* what);

// Shows `dialog` on top and runs it modally; answers what its exec() answers (QDialog::Accepted
// or Rejected; a message box's button). A window of the dialog's own that closes while it runs
// (its question before a file is replaced) gives the keyboard back to it. While dialogs close
// unshown (below) the dialog is not shown: its title is printed on standard error and the answer
// is QDialog::Rejected (0, no button).
int RunModal(QDialog& dialog);
// For test programs only (no user can reach it): while on, RunModal shows no dialog.
void CloseDialogsUnshown(bool on);
// The number of dialogs that RunModal is running now (a program's outer loop may hold its own
// work while one is open).
int OpenModalDialogs();

// The file dialog's name filters of a Windows-style filter text: pairs of a description and
// its patterns separated by '|' ("Images|*.bmp;*.png|All Files (*.*)|*.*||"). Each becomes
// "<description> (<patterns>)" with the patterns separated by blanks and "*.*" read as "*"; a
// description without patterns is its own pattern. Shown with hidden details, the dialog lists
// the descriptions as they were written.
QStringList NameFilters(const char* filter);

// The suffix added to a typed name without one: "kd" of "kd", ".kd" or "*.kd"; empty for a
// wildcard such as "*.*" or "*".
QString DefaultSuffix(const char* extension);

}  // namespace oxudialogs
