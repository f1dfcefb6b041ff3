// Making the widgets: each widget object's Qt widget, made when it is due, with the user's
// actions on it written into the object's values.
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSlider>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "kit/ui/KitWidgets.h"
#include "kit/ui/WidgetLayerParts.h"

namespace kitui {

void WidgetLayer::make_due() {
  // A window's widgets are made when it is first to be shown, a panel's children when the panel
  // is first shown; widgets outside any window at once. Only the widgets still to be made or
  // opened are looked at, and each again only when its values changed, or widgets were made or
  // opened, since it was last: a tick of the network's timers that changes none of them walks
  // nothing.
  const std::uint64_t seq = OMget_change_number();
  bool done = false;  // some widget is made and opened: it leaves the pending ones
  for (Bound* b : pending_) {
    if (b->looked && b->looked_layer == layer_changes_ && OMchanged_after(b->id, b->looked_seq) == 0) continue;
    if (b->widget == nullptr) {
      bool due;
      if (b->up == nullptr)
        due = (b->kind != Kind::Shell && b->kind != Kind::Info) || int_of(b->id, "visible", 1) != 0;
      else
        due = b->up->widget != nullptr && b->up->opened;
      if (due) {
        b->parent = b->up == nullptr ? nullptr : b->up->inner != nullptr ? b->up->inner : b->up->widget;
        make(*b);
        ++layer_changes_;
      }
    }
    if (b->widget != nullptr && !b->opened && int_of(b->id, "visible", 1) != 0) {
      b->opened = true;
      ++layer_changes_;
    }
    b->looked = true;
    b->looked_seq = seq;
    b->looked_layer = layer_changes_;
    done = done || (b->widget != nullptr && b->opened);
  }
  if (done)
    pending_.erase(std::remove_if(pending_.begin(), pending_.end(), [](const Bound* b) { return b->widget != nullptr && b->opened; }),
                   pending_.end());
}

bool WidgetLayer::shows_window(OMobj_id value) const {
  for (const auto& b : bound_) {
    if ((b->kind != Kind::Shell && b->kind != Kind::Info) || b.get() == main_ || b->widget == nullptr ||
        !b->widget->isVisible())
      continue;
    OMobj_id ref = sub(b->id, "visible"), target;
    for (int hop = 0; hop < 16 && OMget_obj_val(ref, &target) == 1 && !OMequal_objs(target, ref); ++hop) {
      if (OMequal_objs(target, value)) return true;
      ref = target;
    }
  }
  return false;
}

void WidgetLayer::make(Bound& b) {
  QWidget* w = nullptr;
  OMobj_id id = b.id;
  switch (b.kind) {
    case Kind::Shell: {
      // Every window but the main window is a dialog: a window manager keeps it above the main
      // window it is transient for.
      w = new QWidget(nullptr, &b == main_ ? Qt::Window : Qt::Dialog);
      w->installEventFilter(this);
      // Tooltips also while another window (or none, without a window manager) is active.
      w->setAttribute(Qt::WA_AlwaysShowToolTips);
      // The window modules reach the shell's window through its handle.
      OMset_ptr_val(OMfind_str_subobj(id, "handle.window", 0), w, 0);
      // The main window is marked so that the helper library shows its flash messages inside it.
      if (&b == main_) w->setProperty("oxu_main_window", true);
      // Esc closes a dialog, also where no window manager gives it a frame to close it by.
      if (&b != main_) {
        auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), w);
        esc->setContext(Qt::WindowShortcut);
        QObject::connect(esc, &QShortcut::activated, w, &QWidget::close);
      }
      break;
    }
    case Kind::Info:
      w = new InfoBox;
      w->installEventFilter(this);
      break;
    case Kind::Panel:
      w = new QWidget(b.parent);
      w->setAutoFillBackground(true);
      // A panel with a wheel value (the 3-D view's place) takes the mouse wheel of what it holds,
      // and the keyboard by a click on what it holds: the window's keys are then its own.
      if (!OMis_null_obj(sub(id, "vscroll"))) {
        w->installEventFilter(this);
        w->setFocusPolicy(Qt::ClickFocus);
      }
      break;
    case Kind::Scrolled: {
      // Its children stand in a widget of its virtual size, scrolled by scroll bars as narrow
      // as the room the networks leave for them, and by the wheel.
      auto* area = new QScrollArea(b.parent);
      area->setFrameShape(QFrame::NoFrame);
      area->setAutoFillBackground(true);
      area->setWidgetResizable(false);
      area->setVerticalScrollBar(new KitScrollBar(Qt::Vertical));
      area->setHorizontalScrollBar(new KitScrollBar(Qt::Horizontal));
      b.inner = new QWidget;
      b.inner->setObjectName(QString::fromUtf8(OMret_obj_name(id)) + ".inner");
      b.inner->setAutoFillBackground(true);
      area->setWidget(b.inner);
      w = area;
      break;
    }
    case Kind::Frame: {
      auto* f = new QFrame(b.parent);
      f->setFrameShape(QFrame::StyledPanel);
      f->setAutoFillBackground(true);
      w = f;
      break;
    }
    case Kind::Label:
      w = new QLabel(b.parent);
      break;
    case Kind::Button:
    case Kind::Command: {
      auto* btn = new KitButton(b.parent);
      QObject::connect(btn, &QPushButton::clicked, this, [this, id] {
        // A button that shows a window closes it again when pressed while it is shown.
        OMset_name_int_val(id, OMstr_to_name("do"), shows_window(sub(id, "do")) ? 0 : 1);
        wrote();
      });
      w = btn;
      break;
    }
    case Kind::Toggle: {
      QAbstractButton* t;
      if (str_of(id, "pixmap").empty()) {
        t = new QCheckBox(b.parent);
      } else {
        auto* tb = new QToolButton(b.parent);
        tb->setCheckable(true);
        t = tb;
      }
      QObject::connect(t, &QAbstractButton::toggled, this, [this, id](bool on) {
        OMset_name_int_val(id, OMstr_to_name("set"), on ? 1 : 0);
        wrote();
      });
      w = t;
      break;
    }
    case Kind::Option: {
      auto* c = new QComboBox(b.parent);
      QObject::connect(c, qOverload<int>(&QComboBox::activated), this, [this, id](int i) {
        OMset_name_int_val(id, OMstr_to_name("selectedItem"), i);
        wrote();
      });
      w = c;
      break;
    }
    case Kind::Radio:
      w = new QWidget(b.parent);
      new QHBoxLayout(w);
      w->layout()->setContentsMargins(0, 0, 0, 0);
      break;
    case Kind::Slider: {
      auto* s = new QSlider(int_of(id, "vertical") ? Qt::Vertical : Qt::Horizontal, b.parent);
      b.scale = std::pow(10.0, int_of(id, "decimalPoints", 1));
      double scale = b.scale;
      QObject::connect(s, &QSlider::valueChanged, this, [this, id, scale](int v) {
        if (syncing_) return;
        OMset_name_real_val(id, OMstr_to_name("value"), v / scale);
        wrote();
      });
      w = s;
      break;
    }
    case Kind::Dial: {
      auto* d = new KitDial(b.parent);
      d->turned = [this, id](double v) {
        if (syncing_) return;
        OMset_name_real_val(id, OMstr_to_name("value"), v);
        wrote();
      };
      w = d;
      break;
    }
    case Kind::Text: {
      if (int_of(id, "multiLine")) {
        auto* t = new QPlainTextEdit(b.parent);
        t->setReadOnly(int_of(id, "outputOnly") != 0);
        w = t;
      } else {
        auto* t = new QLineEdit(b.parent);
        t->setReadOnly(int_of(id, "outputOnly") != 0);
        // What the user typed is written on Enter and when the field is left; a field left
        // without an edit writes nothing (it shows the network's text all along).
        Bound* at = &b;
        QObject::connect(t, &QLineEdit::textEdited, this, [this, at] { at->edited = edits_ = true; });
        QObject::connect(t, &QLineEdit::editingFinished, this, [this, id, t, at] {
          if (!keep_edit(*at)) return;
          OMset_name_str_val(id, OMstr_to_name("text"), t->text().toUtf8().constData());
          wrote();
        });
        w = t;
      }
      break;
    }
    case Kind::Field: {
      auto* f = new KitField(b.parent);
      f->setButtonSymbols(QAbstractSpinBox::NoButtons);
      f->setDecimals(int_of(id, "decimalPoints", 1));
      f->setRange(real_of(id, "min", -1e9), real_of(id, "max", 1e9));
      // As a text field: an edit (typed, or stepped by the keys or the wheel) is written on Enter
      // and when the field is left; the network's value is shown whenever there is none.
      Bound* at = &b;
      f->edited = [this, at] { at->edited = edits_ = true; };
      QObject::connect(f, &QDoubleSpinBox::editingFinished, this, [this, id, f, at] {
        if (!keep_edit(*at)) return;
        OMset_name_real_val(id, OMstr_to_name("value"), f->value());
        wrote();
      });
      w = f;
      break;
    }
    case Kind::List: {
      auto* l = new QListWidget(b.parent);
      QObject::connect(l, &QListWidget::currentRowChanged, this, [this, id](int row) {
        if (syncing_) return;
        OMset_name_int_val(id, OMstr_to_name("selectedItem"), row);
        wrote();
      });
      w = l;
      break;
    }
  }
  w->setObjectName(QString::fromUtf8(OMret_obj_name(id)));
  // Buttons and toggles take the focus only by the Tab key, never by a click: a clicked button
  // keeps no focus that would make Space press it again in place of the window's own keys.
  if (qobject_cast<QAbstractButton*>(w) != nullptr) w->setFocusPolicy(Qt::TabFocus);
  // Controls with keys of their own keep them before the window's shortcuts.
  if (b.kind == Kind::Slider || b.kind == Kind::Dial || b.kind == Kind::List || b.kind == Kind::Option ||
      b.kind == Kind::Text || b.kind == Kind::Field)
    w->installEventFilter(own_keys_.get());
  b.widget = w;
  ++made_;
  if (on_made_) on_made_(id, w);
}

}  // namespace kitui
