// The window that owns a network object's dialog: the top-level window of the widget that the
// object's `parent` names, as the program's widget layer finds it; else the active window.
#pragma once

#include <functional>

#include "kit/kernel/om.h"

class QWidget;

// The owner of the dialog of `object` (null when there is no window).
QWidget* UIparent_cwnd(OMobj_id object);

// The program's widget layer answers which widget a widget object has (null: none); an empty
// function leaves only the active window.
void SetDialogOwnerLookup(std::function<QWidget*(OMobj_id)> lookup);
