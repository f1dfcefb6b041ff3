// The player's file and colour dialogs: network objects whose `visible` set to 1 shows the
// dialog modally; the answer is written back into the object (while it is still `valid`) and
// `visible` returns to 0.
#pragma once

#include "foundation/String.h"
#include "kit/kernel/om.h"

#include <QString>

class QWidget;

int FileDialogUpdate(OMobj_id id, int mask, int seq);
int ColourDialogUpdate(OMobj_id id, int mask, int seq);
// Removal method of the dialog objects: an answer still to come is dropped.
int SkDialogRemove(OMobj_id id, int mask, int seq);

// The dialog's filter of a search pattern. A pattern ending with a double quote or "||" is a
// filter already (trailing double quotes removed); any other gives
// "File Extension (<name>)|<name>|All Files (*.*)|*.*||", where <name> is the pattern's
// file-name part, and its folder part (path variables resolved), when it has one, goes to
// `directory`.
String FileDialogFilter(const String& pattern, String& directory);

// What the file dialogs' list calls a file of the player's own kinds, by its extension in any
// case: "TAVO model" (.kd), "View script" (.kdv), "Journal" (.akd); empty for any other.
QString PlayerFileKind(const QString& name);

// Hue, saturation and value (0 .. 1) of a colour. With `ask` set, a hue of 0 brings a question
// (owned by `owner`) whether to make it 1.0.
void RGBtoHSV(int ask, QWidget* owner, double red, double green, double blue, double* value, double* saturation,
              double* hue);
