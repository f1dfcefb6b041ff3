// Placing the widgets and showing their values: windows fitted to the screen, titles beside
// their controls, texts fitted to their controls, and each kind's own values.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QTextDocument>
#include <algorithm>
#include <cmath>

#include "kit/ui/KitWidgets.h"
#include "kit/ui/WidgetLayerParts.h"

namespace kitui {

namespace {

// A window's place fitted to the screen it is placed on (the primary screen when its place lies
// on none): its size held between the window's minimum and what the screen has room for with
// the frame (known once it has been shown), then moved only as far as it must be to lie on it.
QRect on_screen(const QWidget* window, QRect place) {
  QScreen* screen = QGuiApplication::screenAt(place.center());
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return place;
  QMargins frame;
  if (window->isVisible()) {
    const QRect outer = window->frameGeometry(), inner = window->geometry();
    frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                     outer.bottom() - inner.bottom());
  }
  const QRect room = screen->availableGeometry();
  const QSize least = window->minimumSize().expandedTo(QSize(1, 1));
  const int most_w = std::max(1, room.width() - frame.left() - frame.right());
  const int most_h = std::max(1, room.height() - frame.top() - frame.bottom());
  place.setWidth(std::max(std::min(least.width(), most_w), std::min(place.width(), most_w)));
  place.setHeight(std::max(std::min(least.height(), most_h), std::min(place.height(), most_h)));
  QRect outer = place.marginsAdded(frame);
  outer.moveLeft(std::max(room.left(), std::min(outer.left(), room.right() + 1 - outer.width())));
  outer.moveTop(std::max(room.top(), std::min(outer.top(), room.bottom() + 1 - outer.height())));
  return outer.marginsRemoved(frame);
}

// The parent's font, made smaller (down to 6 points) until `text` fits `room` pixels.
QFont fitted_font(QWidget* w, const QString& text, int room) {
  QFont font = w->parentWidget() != nullptr ? w->parentWidget()->font() : QGuiApplication::font();
  if (room > 0 && !text.contains('\n')) {
    while (QFontMetrics(font).horizontalAdvance(text) > room && font.pointSizeF() > 6.0)
      font.setPointSizeF(std::max(6.0, font.pointSizeF() - 0.5));
  }
  return font;
}

// The room a control's text has: its width less what the style draws beside the text.
int text_room(QWidget* w) {
  if (auto* button = dynamic_cast<KitButton*>(w)) return button->text_room();
  QStyle* style = w->style();
  if (auto* box = qobject_cast<QCheckBox*>(w))
    return box->width() - style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) -
           style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box) - 2;
  if (auto* radio = qobject_cast<QRadioButton*>(w))
    return radio->width() - style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, radio) -
           style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, radio) - 2;
  if (qobject_cast<QAbstractButton*>(w) != nullptr)
    return w->width() - 2 * style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, w) -
           2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, w);
  if (auto* label = qobject_cast<QLabel*>(w)) return label->contentsRect().width() - 2 * std::max(0, label->indent());
  return w->width();
}

// The networks size their controls for the font of the system they were made for: a text wider
// than its control is drawn in a smaller font (down to 6 points), and a text that still does not
// fit is cut with an ellipsis and shown whole as the tooltip.
QString fit_text(QWidget* w, const QString& text) {
  const int room = text_room(w);
  const bool one_line = !text.contains('\n');
  const QFont font = fitted_font(w, text, room);
  if (w->font() != font) w->setFont(font);
  if (!one_line || room <= 0 || QFontMetrics(font).horizontalAdvance(text) <= room) return text;
  w->setToolTip(text);
  return QFontMetrics(font).elidedText(text, Qt::ElideRight, room);
}

// The width a title takes beside its control: the text's own width at the parent's font and a
// small gap, at most half of the place, so that the control stays usable.
int title_width(QWidget* parent, const QString& title, int place) {
  const int natural = QFontMetrics(parent->font()).horizontalAdvance(title) + 6;
  return std::min(natural, place / 2);
}

// Whether `items` differ from the strings the widget of `b` shows; they are taken as shown.
bool new_strings(WidgetLayer::Bound& b, const std::vector<std::string>& items) {
  std::string key;
  for (const auto& s : items) key += s + '\n';
  if (key == b.strings_key) return false;
  b.strings_key = std::move(key);
  return true;
}

}  // namespace

int WidgetLayer::texts_height(Bound& scrolled) const {
  // Measured again only when a text or its width changed.
  std::vector<const Bound*> texts;
  std::string key;
  for (const auto& c : bound_) {
    if (c->up != &scrolled || c->kind != Kind::Text || int_of(c->id, "multiLine") == 0) continue;
    texts.push_back(c.get());
    key += std::to_string(int_of(c->id, "y")) + ' ' + std::to_string(int_of(c->id, "width")) + ' ' +
           str_of(c->id, "text") + '\n';
  }
  if (key == scrolled.texts_key) return scrolled.texts_need;
  int need = -1;
  for (const Bound* c : texts) {
    QTextDocument doc;
    doc.setDefaultFont(c->widget != nullptr ? c->widget->font() : scrolled.widget->font());
    doc.setPlainText(QString::fromStdString(str_of(c->id, "text")));
    const int frame = c->widget != nullptr ? static_cast<QFrame*>(c->widget)->frameWidth() : 2;
    doc.setTextWidth(std::max(1, int_of(c->id, "width") - 2 * frame));
    const int line = QFontMetrics(doc.defaultFont()).lineSpacing();
    need = std::max(need, int_of(c->id, "y") + static_cast<int>(std::ceil(doc.size().height())) + 2 * frame + line);
  }
  scrolled.texts_key = key;
  scrolled.texts_need = need;
  return need;
}

void WidgetLayer::apply(Bound& b) {
  QWidget* w = b.widget;
  OMobj_id id = b.id;
  QSignalBlocker block(w);
  int x = int_of(id, "x"), y = int_of(id, "y");
  int width = std::max(0, int_of(id, "width", 100)), height = std::max(0, int_of(id, "height", 24));
  bool visible = int_of(id, "visible", 1) != 0;
  std::string label = str_of(id, "label");
  std::string pixmap = str_of(id, "pixmap");
  std::string bg = str_of(id, "bgcolor");
  if (b.kind == Kind::Shell) {
    if (w->windowTitle().toStdString() != str_of(id, "title")) w->setWindowTitle(QString::fromStdString(str_of(id, "title")));
    // A shell may keep a least size of its own.
    const QSize least(std::max(0, int_of(id, "minWidth")), std::max(0, int_of(id, "minHeight")));
    if (w->minimumSize() != least) w->setMinimumSize(least);
    QRect rect(x, y, width, height);
    // Every window is fitted to the screen, again once its frame is known (after it was first
    // shown). A window in full screen keeps the screen until it leaves it.
    const QRect placed = on_screen(w, rect);
    const bool full_screen = (w->windowState() & Qt::WindowFullScreen) != 0;
    if (!full_screen && (rect != b.last_rect || placed != b.last_placed)) {
      b.last_rect = rect;
      b.last_placed = placed;
      w->setGeometry(placed);
    }
    if (w->isVisible() != visible) {
      w->setVisible(visible);
      // A dialog that opens takes the keyboard, also where no window manager gives it.
      if (visible && &b != main_) {
        w->raise();
        w->activateWindow();
      }
    }
    return;
  }
  if (b.kind == Kind::Info) {
    static_cast<InfoBox*>(w)->show_texts(QString::fromStdString(str_of(id, "title")),
                                         QString::fromStdString(str_of(id, "message")));
    // An information box is as high as its texts and button need at its width, whatever height
    // it is given: no empty room below the text, nor a text cut.
    const int fitted = w->heightForWidth(width);
    const QRect rect(x, y, width, fitted > 0 ? fitted : height);
    const QRect placed = on_screen(w, rect);
    if (rect != b.last_rect || placed != b.last_placed) {
      b.last_rect = rect;
      b.last_placed = placed;
      w->setGeometry(placed);
    }
    if (w->isVisible() != visible) w->setVisible(visible);
    return;
  }
  QRect place(x, y, width, height);
  if (b.kind == Kind::Option || b.kind == Kind::Slider) place = place_title(b, place, visible);
  if (w->geometry() != place) w->setGeometry(place);
  // A title follows its control's own state; both are greyed with their parent by Qt.
  const bool active = int_of(id, "active", 1) != 0;
  w->setEnabled(active);
  if (b.title != nullptr) b.title->setEnabled(active);
  std::string style = bg.empty() ? std::string() : "background-color: " + bg + ";";
  if (style != b.style_key) {
    b.style_key = style;
    if (!bg.empty()) {
      QPalette pal = w->palette();
      pal.setColor(QPalette::Window, QColor(QString::fromStdString(bg)));
      pal.setColor(QPalette::Base, QColor(QString::fromStdString(bg)));
      pal.setColor(QPalette::Button, QColor(QString::fromStdString(bg)));
      w->setPalette(pal);
    }
  }
  switch (b.kind) {
    case Kind::Label:
      if (std::string key = label + '\n' + std::to_string(width); key != b.fit_key) {
        b.fit_key = key;
        static_cast<QLabel*>(w)->setText(fit_text(w, QString::fromStdString(label)));
      }
      static_cast<QLabel*>(w)->setAlignment(int_of(id, "alignment") == 2 ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
      break;
    case Kind::Button:
    case Kind::Command:
    case Kind::Toggle: {
      auto* btn = static_cast<QAbstractButton*>(w);
      // The picture is read when it or the button's size changes.
      std::string key = pixmap.empty() ? std::string() : pixmap + ' ' + std::to_string(width) + 'x' + std::to_string(height);
      if (key != b.pixmap_key) {
        b.pixmap_key = key;
        QPixmap picture;
        if (!pixmap.empty()) {
          // The pictures are bitmaps: read as such, without asking every image plug-in.
          QImageReader reader(QString::fromStdString(pixmaps_ + "/" + pixmap), "bmp");
          reader.setAutoDetectImageFormat(false);
          picture = QPixmap::fromImage(reader.read());
        }
        btn->setIcon(picture.isNull() ? QIcon() : QIcon(picture));
        btn->setIconSize(QSize(std::max(1, width - 6), std::max(1, height - 6)));
      }
      if (!btn->icon().isNull()) {
        b.fit_key.clear();
        btn->setText(QString());
        btn->setToolTip(QString::fromStdString(label.empty() ? str_of(id, "message") : label));
      } else if (std::string message = str_of(id, "message"), fit = label + '\n' + message + '\n' + std::to_string(width);
                 fit != b.fit_key) {
        // A text control shows its message as its tip, else its text when it is cut.
        b.fit_key = fit;
        btn->setToolTip(QString());
        btn->setText(fit_text(btn, QString::fromStdString(label)));
        if (!message.empty()) btn->setToolTip(QString::fromStdString(message));
      }
      if (b.kind == Kind::Toggle) btn->setChecked(int_of(id, "set") != 0);
      break;
    }
    case Kind::Option: {
      auto* c = static_cast<QComboBox*>(w);
      const auto items = strings_of(id, "strings");
      if (new_strings(b, items)) {
        c->clear();
        for (auto& s : items) c->addItem(QString::fromStdString(s));
      }
      c->setCurrentIndex(int_of(id, "selectedItem"));
      break;
    }
    case Kind::Radio: {
      const auto items = strings_of(id, "strings");
      if (new_strings(b, items)) {
        for (QRadioButton* r : b.radios) delete r;
        b.radios.clear();
        for (std::size_t i = 0; i < items.size(); ++i) {
          auto* r = new QRadioButton(QString::fromStdString(items[i]), w);
          r->setFocusPolicy(Qt::TabFocus);
          w->layout()->addWidget(r);
          int index = static_cast<int>(i);
          QObject::connect(r, &QRadioButton::clicked, this, [this, id, index] {
            OMset_name_int_val(id, OMstr_to_name("selectedItem"), index);
            wrote();
          });
          b.radios.push_back(r);
        }
      }
      int sel = int_of(id, "selectedItem");
      for (std::size_t i = 0; i < b.radios.size(); ++i) {
        QSignalBlocker rb(b.radios[i]);
        b.radios[i]->setChecked(static_cast<int>(i) == sel);
      }
      break;
    }
    case Kind::Slider: {
      auto* s = static_cast<QSlider*>(w);
      double lo = real_of(id, "min"), hi = real_of(id, "max");
      s->setRange(static_cast<int>(std::lround(lo * b.scale)), static_cast<int>(std::lround(std::max(lo, hi) * b.scale)));
      s->setValue(static_cast<int>(std::lround(real_of(id, "value") * b.scale)));
      break;
    }
    case Kind::Dial: {
      auto* d = static_cast<KitDial*>(w);
      d->set_per_turn(real_of(id, "valuePerRev", 360.0));
      d->set_ticks(int_of(id, "numTicks", 8));
      d->show_value(real_of(id, "value"));
      break;
    }
    case Kind::Scrolled: {
      QSize size(std::max(0, int_of(id, "virtualWidth", width)), std::max(0, int_of(id, "virtualHeight", height)));
      // A multi-line text in it is scrolled no further than its last line: the virtual height is
      // held to what the texts' lines take (at least the window's own height).
      if (const int need = texts_height(b); need >= 0) size.setHeight(std::min(size.height(), std::max(need, height)));
      if (b.inner->size() != size) b.inner->resize(size);
      break;
    }
    case Kind::Text: {
      QString text = QString::fromStdString(str_of(id, "text"));
      if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
        if (p->toPlainText() != text) p->setPlainText(text);
      } else if (auto* l = qobject_cast<QLineEdit*>(w)) {
        if (!b.edited && l->text() != text) l->setText(text);
      }
      break;
    }
    case Kind::Field: {
      auto* f = static_cast<KitField*>(w);
      // Set only when what it shows changes: setting a field repaints it, and this runs at
      // every pass of the kernel.
      const double value = std::clamp(real_of(id, "value"), f->minimum(), f->maximum());
      if (!b.edited && f->textFromValue(value) != f->text()) f->setValue(value);
      // The font is fitted to the widest text the field shows: its value and its limits.
      const QString shown = f->textFromValue(f->value());
      if (std::string key = shown.toStdString() + '\n' + std::to_string(width); key != b.fit_key) {
        b.fit_key = key;
        QString widest = shown;
        for (double limit : {f->minimum(), f->maximum()})
          if (const QString t = f->textFromValue(limit); t.size() > widest.size() && t.size() <= 8) widest = t;
        if (!f->hasFrame()) f->setFrame(true);
        QFont font = fitted_font(f, widest, f->text_room());
        // A value that does not fit even the smallest font gets the room of the frame too.
        if (QFontMetrics(font).horizontalAdvance(widest) > f->text_room()) {
          f->setFrame(false);
          font = fitted_font(f, widest, f->text_room());
        }
        if (f->font() != font) f->setFont(font);
      }
      break;
    }
    case Kind::List: {
      auto* l = static_cast<QListWidget*>(w);
      const auto items = strings_of(id, "strings");
      if (new_strings(b, items)) {
        l->clear();
        for (auto& s : items) l->addItem(QString::fromStdString(s));
      }
      l->setCurrentRow(int_of(id, "selectedItem", -1));
      break;
    }
    default:
      break;
  }
  w->setVisible(visible);
}

// An option menu's title stands left of its menu, a slider's left of a horizontal slider or
// above a vertical one, both inside the object's place; answers the control's part of the place.
// A slider whose title a label beside it already shows gets no title of its own.
QRect WidgetLayer::place_title(Bound& b, const QRect& place, bool visible) {
  std::string text = str_of(b.id, "title");
  if (b.kind == Kind::Slider && !text.empty() && labelled_beside(b, text)) text.clear();
  if (text.empty() || b.parent == nullptr) {
    if (b.title != nullptr) b.title->hide();
    return place;
  }
  if (b.title == nullptr) {
    b.title = new QLabel(b.parent);
    b.title->setObjectName(b.widget->objectName() + ".title");
  }
  const QString title = QString::fromStdString(text);
  const bool vertical = b.kind == Kind::Slider && int_of(b.id, "vertical") != 0;
  QRect label = place, control = place;
  if (vertical) {
    const int line = std::min(QFontMetrics(b.parent->font()).height() + 2, place.height() / 2);
    label.setHeight(line);
    control.setTop(place.top() + line);
    b.title->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
  } else {
    const int room = title_width(b.parent, title, place.width());
    label.setWidth(std::max(0, room - 4));
    control.setLeft(place.left() + room);
    b.title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  }
  if (b.title->geometry() != label) b.title->setGeometry(label);
  if (std::string key = text + '\n' + std::to_string(label.width()); key != b.title_key) {
    b.title_key = key;
    b.title->setToolTip(QString());
    b.title->setText(fit_text(b.title, title));
  }
  b.title->setVisible(visible);
  return control;
}

// Whether a label of the same parent shows `title` (its text begins with it, a final colon and
// spaces aside), as the networks place one beside most of their sliders.
bool WidgetLayer::labelled_beside(const Bound& b, std::string title) const {
  while (!title.empty() && (title.back() == ' ' || title.back() == ':')) title.pop_back();
  if (title.empty()) return true;
  for (const auto& other : bound_)
    if (other->kind == Kind::Label && other->up == b.up && str_of(other->id, "label").rfind(title, 0) == 0) return true;
  return false;
}

}  // namespace kitui
