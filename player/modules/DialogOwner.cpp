/*
 * Finds a dialog's owner by following the object's `parent` reference to a widget through a
 * replaceable lookup, with Qt's active window as the fallback when a link of that chain fails.
 */
#include "player/modules/DialogOwner.h"

#include <QApplication>
#include <QWidget>

namespace {

std::function<QWidget*(OMobj_id)>& lookup() {
  static std::function<QWidget*(OMobj_id)> f;
  return f;
}

}  // namespace

void SetDialogOwnerLookup(std::function<QWidget*(OMobj_id)> f) { lookup() = std::move(f); }

QWidget* UIparent_cwnd(OMobj_id object) {
  if (lookup()) {
    OMobj_id parent = OMfind_subobj(object, OMstr_to_name("parent"), 0);
    OMobj_id target = OMnull_obj;
    if (!OMis_null_obj(parent) && OMget_obj_val(parent, &target) == 1 && !OMis_null_obj(target) &&
        !OMequal_objs(target, parent)) {
      if (QWidget* w = lookup()(target)) return w->window();
    }
  }
  // Without a QApplication (a program with no widgets) the answer is null.
  return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr ? QApplication::activeWindow() : nullptr;
}
