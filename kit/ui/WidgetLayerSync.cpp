// Keeping widgets and values in step: the sync that brings the widgets in step with the values
// that changed, the edits of text and number fields, and the user's window actions written into
// the values.
#include <QCloseEvent>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>

#include "kit/ui/WidgetLayerParts.h"

namespace kitui {

namespace {

// Whether a text or number field may hold an edit: it has the keyboard of its window and is
// shown and active.
bool holds_edit(QWidget* field) {
  return field->isVisible() && field->isEnabled() && field->window()->focusWidget() == field;
}

}  // namespace

void WidgetLayer::wrote() {
  if (syncing_) return;
  // The widget the user worked shows what the user did, which the network may have refused.
  all_due_ = true;
  sync();
  if (after_write_) after_write_();
}

void WidgetLayer::sync() {
  if (syncing_) return;
  // Nothing inside a widget object changed since the last sync (the network's timers tick while
  // the player stands idle and change none of them), nothing came from outside and no field
  // holds an edit: no widget is to be looked at.
  if (!all_due_ && !edits_ && OMget_watched_change_number() <= synced_) return;
  // Placing shells resizes them; their new client sizes are written after the pass and the
  // widgets placed again (a few rounds at most).
  for (int round = 0; round < 4; ++round) {
    synced_ = OMget_change_number();
    const std::size_t made = made_;
    make_due();
    // Every widget after an event from outside or a user's write, and when widgets were made;
    // else only those whose values changed since they were last brought in step (the network's
    // timers tick while the player stands idle, and mostly change nothing a widget shows).
    const bool all = all_due_ || made_ != made;
    all_due_ = false;
    const std::uint64_t seq = OMget_change_number();
    std::vector<const Bound*> relabelled;  // parents of labels brought in step by a change
    syncing_ = true;
    for (auto& b : bound_) {
      if (b->widget == nullptr ||
          (!all && b->applied && OMchanged_after(b->id, b->seen) == 0))
        continue;
      apply(*b);
      b->applied = true;
      b->seen = seq;
      if (!all && b->kind == Kind::Label) relabelled.push_back(b->up);
    }
    // A slider shows no title of its own when a label beside it shows that text.
    if (!relabelled.empty())
      for (auto& b : bound_)
        if (b->widget != nullptr && b->kind == Kind::Slider && b->seen != seq &&
            std::find(relabelled.begin(), relabelled.end(), b->up) != relabelled.end()) {
          apply(*b);
          b->seen = seq;
        }
    // An edit lives only while its field has the keyboard and is shown and active: one that the
    // network's changes cut short (the field, its panel or its window made inactive or hidden)
    // was never confirmed and goes; the field shows the network's value.
    if (edits_) {
      edits_ = false;
      for (auto& b : bound_) {
        if (b->edited && !holds_edit(b->widget)) {
          b->edited = false;
          apply(*b);
        }
        edits_ = edits_ || b->edited;
      }
    }
    syncing_ = false;
    bool again = false;
    for (auto& b : bound_) {
      if (!b->resized) continue;
      b->resized = false;
      again = write_client_size(*b) || again;
    }
    if (!again) break;
  }
}

// A field's editing ends (Enter, or the keyboard went elsewhere): true when its edit is to be
// written. One that ends while the widgets are brought in step, or with the field hidden or
// inactive (its window closed), was cut short: it goes, and the field shows the network's value
// (the sync drops it once its own changes are made, else the next sync shows that value).
bool WidgetLayer::keep_edit(Bound& b) {
  if (!b.edited || syncing_) return false;
  b.edited = false;
  if (b.widget->isVisible() && b.widget->isEnabled()) return true;
  all_due_ = true;
  return false;
}

bool WidgetLayer::write_client_size(Bound& b) {
  QSize s = b.widget->size();
  if (int_of(b.id, "clientWidth") == s.width() && int_of(b.id, "clientHeight") == s.height()) return false;
  OMpush_ctx(b.id, 0, 0, 0);
  OMset_name_int_val(b.id, OMstr_to_name("clientWidth"), s.width());
  OMset_name_int_val(b.id, OMstr_to_name("clientHeight"), s.height());
  OMpop_ctx(b.id);
  return true;
}

bool WidgetLayer::eventFilter(QObject* watched, QEvent* event) {
  for (auto& b : bound_) {
    if (b->widget != watched) continue;
    OMobj_id id = b->id;
    if (event->type() == QEvent::Resize && b->kind == Kind::Shell) {
      b->resized = true;
      if (!syncing_) wrote();
      break;
    }
    if (syncing_) break;
    switch (event->type()) {
      case QEvent::Close:
        OMset_name_int_val(id, OMstr_to_name("visible"), 0);
        wrote();
        break;
      case QEvent::Show:
        if (int_of(id, "visible") == 0) {
          OMset_name_int_val(id, OMstr_to_name("visible"), 1);
          wrote();
        }
        break;
      case QEvent::Wheel: {
        if (b->kind != Kind::Panel) break;
        // One write of `vscroll` per notch (120 eighths of a degree, gathered from finer
        // wheels): 1 turned away from the user, 2 towards; every write counts, also a repeat.
        b->wheel += static_cast<QWheelEvent*>(event)->angleDelta().y();
        while (b->wheel >= 120 || b->wheel <= -120) {
          int step = b->wheel > 0 ? 1 : 2;
          b->wheel += b->wheel > 0 ? -120 : 120;
          OMset_name_int_val(id, OMstr_to_name("vscroll"), step);
          wrote();
        }
        return true;
      }
      default:
        break;
    }
    break;
  }
  return false;
}

}  // namespace kitui
