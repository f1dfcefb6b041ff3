/*
 * Shows a flat background until the view yields draw items, then hands the area to a renderer
 * window. An empty view is watched through a changed listener, which queues realise() once;
 * realise() ends the listening and fills the layout with the window.
 */
#include "player/shell/ViewPlace.h"

#include <QPainter>
#include <QVBoxLayout>
#include <vector>

#include "kit/gd/gd_draw.h"
#include "kit/gd/gd_modules.h"
#include "kit/gd/gd_window.h"

namespace {

bool has_something_to_draw(GDview* view) {
  std::vector<gd::DrawItem> items;
  gd::collect_view(view, items);
  return !items.empty();
}

}  // namespace

ViewPlace::ViewPlace(GDview* view, QWidget* parent) : QWidget(parent), view_(view) {
  // Qt no longer erases the background, so paintEvent must fill the whole rectangle while there is
  // no window.
  setAttribute(Qt::WA_OpaquePaintEvent);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (view_ != nullptr && has_something_to_draw(view_)) {
    realise();
  } else if (view_ != nullptr) {
    GDview_add_changed_listener(&ViewPlace::changed, this);
    listening_ = true;
  }
}

ViewPlace::~ViewPlace() {
  stop_listening();
  delete window_;  // before its view goes
}

void ViewPlace::stop_listening() {
  if (!listening_) return;
  GDview_remove_changed_listener(&ViewPlace::changed, this);
  listening_ = false;
}

void ViewPlace::changed(GDview* view, void* data) {
  auto* self = static_cast<ViewPlace*>(data);
  // The listener is registered without naming a view, so changes of other views are filtered out
  // here.
  if (view != self->view_ || self->window_ != nullptr) return;
  self->update();  // the background colour may have changed
  if (self->realise_queued_ || !has_something_to_draw(view)) return;
  // The listeners are being called: the window (a listener itself) is made after them.
  self->realise_queued_ = true;
  // With self as context, Qt drops the queued call if the widget is destroyed first.
  QMetaObject::invokeMethod(self, [self] { self->realise(); }, Qt::QueuedConnection);
}

void ViewPlace::realise() {
  realise_queued_ = false;
  // A direct call may have made the window before the queued one arrives, which then does nothing.
  if (window_ != nullptr || view_ == nullptr) return;
  stop_listening();
  window_ = new gd::ViewWindow(view_, this);
  layout()->addWidget(window_);
  window_->show();
}

void ViewPlace::paintEvent(QPaintEvent*) {
  if (window_ != nullptr) return;
  QPainter p(this);
  QColor bg = view_ != nullptr ? QColor::fromRgbF(view_->back_col[0], view_->back_col[1], view_->back_col[2]) : Qt::black;
  p.fillRect(rect(), bg);
}
