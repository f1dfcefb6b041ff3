#include "kit/ui/WidgetLayer.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QShortcut>
#include <QScrollBar>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyleOptionButton>
#include <QStyleOptionSpinBox>
#include <QStylePainter>
#include <QStyle>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValidator>
#include <QWindow>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <unordered_map>

#include "kit/kernel/om_kernel.h"

namespace kitui {

enum class Kind { Shell, Panel, Frame, Scrolled, Label, Button, Toggle, Command, Option, Radio, Slider, Dial, Text, Field, List, Info };

struct WidgetLayer::Bound {
  OMobj_id id;
  Kind kind;
  QWidget* widget = nullptr;
  QWidget* parent = nullptr;
  OMobj_id parent_id = OMnull_obj;
  std::vector<QRadioButton*> radios;
  double scale = 1.0;  // sliders: steps per unit
  std::string strings_key;
  std::string style_key;
  QRect last_rect;  // shells: the place last taken from the network
  QRect last_placed;  // shells: where that place put the window
  bool resized = false;  // shells: a new client size waits to be written
  Bound* up = nullptr;  // the widget object it is placed in (null for windows)
  bool opened = false;  // shown at least once: its children are made
  std::string pixmap_key;  // buttons: the picture shown, as "<name> <width>x<height>"
  int wheel = 0;  // panels with a wheel value: turns not yet written (eighths of a degree)
  std::string fit_key;  // labels, buttons and toggles: the text and width the font was fitted to
  QLabel* title = nullptr;  // option menus and sliders: their title, beside the control in its place
  std::string title_key;  // the title's text and width its font was fitted to
  QWidget* inner = nullptr;  // scrolled windows: the widget of the virtual size their children are placed in
  std::string texts_key;  // scrolled windows: the texts and widths their lines' height was measured for
  int texts_need = -1;  // that height (-1: no multi-line text in it)
  bool edited = false;  // text and number fields: the user changed what they show since it was last written
  bool applied = false;  // brought in step with its values at least once
  std::uint64_t seen = 0;  // the kernel's change sequence number when it was last brought in step
};

namespace {

// The room the networks leave for a scrolled window's scroll bar, in pixels.
constexpr int kScrollBarRoom = 13;

// A push button that draws its text across the whole face inside the bevel: the networks make
// buttons as small as 25 x 25 pixels for three or four digits, which the style's own margins
// leave no room for.
class KitButton : public QPushButton {
 public:
  using QPushButton::QPushButton;
  // The room of the text: the button less its bevel and one pixel on each side.
  int text_room() const { return std::max(0, width() - 2 * bevel() - 2); }

 protected:
  void paintEvent(QPaintEvent* event) override {
    if (!icon().isNull() || text().isEmpty()) {
      QPushButton::paintEvent(event);
      return;
    }
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    p.drawControl(QStyle::CE_PushButton, option);
    QRect room = rect().adjusted(bevel() + 1, bevel(), -bevel() - 1, -bevel());
    if (isDown() || isChecked())
      room.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                     style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
    style()->drawItemText(&p, room, Qt::AlignCenter | Qt::TextShowMnemonic, option.palette, isEnabled(), text(),
                          QPalette::ButtonText);
  }

 private:
  int bevel() const { return style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this); }
};

// A number field whose value is always shown whole: its font is made smaller when the value is
// wider than the field.
class KitField : public QDoubleSpinBox {
 public:
  explicit KitField(QWidget* parent) : QDoubleSpinBox(parent) {
    QObject::connect(lineEdit(), &QLineEdit::textEdited, this, [this] {
      if (edited) edited();
    });
  }
  std::function<void()> edited;  // the user typed into it, or stepped it by a key or the wheel
  void stepBy(int steps) override {
    QDoubleSpinBox::stepBy(steps);
    if (edited) edited();
  }
  // The room of the value: the edit part of the field less the edit's own margins.
  int text_room() const {
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    const QRect edit = style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, this);
    return edit.width() - 4;
  }

 protected:
  // A number out of the range is taken as typed (not cut to fewer digits, nor its sign dropped)
  // and brought to the nearest limit when the field is left or Enter is pressed.
  QValidator::State validate(QString& input, int& pos) const override {
    const QValidator::State state = QDoubleSpinBox::validate(input, pos);
    if (state != QValidator::Invalid) return state;
    const QString t = input.trimmed();
    if (t == "-" || t == "+") return QValidator::Intermediate;
    bool ok = false;
    const double v = number(input, &ok);
    return ok && (v < minimum() || v > maximum()) ? QValidator::Intermediate : state;
  }
  void fixup(QString& input) const override {
    bool ok = false;
    const double v = number(input, &ok);
    if (ok) input = textFromValue(std::clamp(v, minimum(), maximum()));
    else QDoubleSpinBox::fixup(input);
  }

 private:
  double number(const QString& text, bool* ok) const {
    QString t = text.trimmed();
    t.remove(locale().groupSeparator());
    double v = locale().toDouble(t, ok);
    if (!*ok) v = QLocale::c().toDouble(t, ok);
    if (*ok && !std::isfinite(v)) *ok = false;
    return v;
  }
};

// A scroll bar as wide (or high) as the room the networks leave for it.
class KitScrollBar : public QScrollBar {
 public:
  explicit KitScrollBar(Qt::Orientation o) : QScrollBar(o) {}
  QSize sizeHint() const override {
    const QSize natural = QScrollBar::sizeHint();
    return orientation() == Qt::Vertical ? QSize(kScrollBarRoom, natural.height()) : QSize(natural.width(), kScrollBarRoom);
  }
};

// A dial that points at its value: one turn of the knob is `per_turn` of the value, 0 at the top,
// turning clockwise as the value grows, without end (the value is not taken back into one turn).
// A press and drag turns it from where it stands, by the angle the pointer goes round the centre;
// the arrow keys turn it by a degree, Page Up and Down by a tick, the wheel by three degrees a notch.
class KitDial : public QWidget {
 public:
  explicit KitDial(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::WheelFocus); }
  double value() const { return value_; }
  // Shows a value without telling (the network's own change).
  void show_value(double v) {
    if (v == value_) return;
    value_ = v;
    update();
  }
  void set_per_turn(double per_turn) {
    per_turn = std::isfinite(per_turn) && per_turn > 0.0 ? per_turn : 360.0;
    if (per_turn == per_turn_) return;
    per_turn_ = per_turn;
    update();
  }
  void set_ticks(int ticks) {
    ticks = std::clamp(ticks, 0, 360);
    if (ticks == ticks_) return;
    ticks_ = ticks;
    update();
  }
  // Where the knob points: degrees clockwise from the top, in [0, 360).
  double angle() const {
    double a = std::fmod(value_ / per_turn_ * 360.0, 360.0);
    return a < 0.0 ? a + 360.0 : a;
  }
  std::function<void(double)> turned;  // the user turned it to this value

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(rect()).center();
    const double r = std::max(1.0, std::min(width(), height()) / 2.0 - 2.0);
    const QPalette& pal = palette();
    p.setPen(QPen(pal.color(QPalette::Shadow), 1.0));
    p.setBrush(pal.color(isEnabled() ? QPalette::Button : QPalette::Window));
    p.drawEllipse(c, r, r);
    const auto at = [&](double degrees, double radius) {
      const double a = degrees * M_PI / 180.0;
      return QPointF(c.x() + radius * std::sin(a), c.y() - radius * std::cos(a));
    };
    p.setPen(QPen(pal.color(QPalette::Dark), 1.0));
    for (int i = 0; i < ticks_; ++i) p.drawLine(at(360.0 * i / ticks_, r * 0.8), at(360.0 * i / ticks_, r));
    QPen pointer(pal.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText), std::max(2.0, r / 12.0));
    pointer.setCapStyle(Qt::RoundCap);
    p.setPen(pointer);
    p.drawLine(at(angle(), r * 0.15), at(angle(), r * 0.75));
    if (hasFocus()) {
      p.setPen(QPen(pal.color(QPalette::Highlight), 1.0, Qt::DotLine));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(c, r + 1.0, r + 1.0);
    }
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    dragging_ = pointer_angle(e->position(), &grab_);
    e->accept();
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    double a = 0.0;
    if (!dragging_ || !(e->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(e);
    e->accept();
    if (!pointer_angle(e->position(), &a)) return;
    double step = a - grab_;
    if (step > 180.0) step -= 360.0;
    if (step <= -180.0) step += 360.0;
    grab_ = a;
    turn_by(step);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) dragging_ = false;
    e->accept();
  }
  void keyPressEvent(QKeyEvent* e) override {
    const double tick = ticks_ > 0 ? 360.0 / ticks_ : 45.0;
    switch (e->key()) {
      case Qt::Key_Right:
      case Qt::Key_Up:
        turn_by(1.0);
        break;
      case Qt::Key_Left:
      case Qt::Key_Down:
        turn_by(-1.0);
        break;
      case Qt::Key_PageUp:
        turn_by(tick);
        break;
      case Qt::Key_PageDown:
        turn_by(-tick);
        break;
      default:
        return QWidget::keyPressEvent(e);
    }
    e->accept();
  }
  void wheelEvent(QWheelEvent* e) override {
    wheel_ += e->angleDelta().y();
    const int notches = wheel_ / 120;
    wheel_ -= notches * 120;
    if (notches != 0) turn_by(3.0 * notches);
    e->accept();
  }

 private:
  // The angle of a point round the centre, clockwise from the top; false too near the centre.
  bool pointer_angle(QPointF at, double* degrees) const {
    const QPointF d = at - QRectF(rect()).center();
    if (std::hypot(d.x(), d.y()) < 3.0) return false;
    *degrees = std::atan2(d.x(), -d.y()) * 180.0 / M_PI;
    return true;
  }
  void turn_by(double degrees) {
    if (degrees == 0.0) return;
    value_ += degrees / 360.0 * per_turn_;
    update();
    if (turned) turned(value_);
  }

  double value_ = 0.0;
  double per_turn_ = 360.0;
  int ticks_ = 8;
  bool dragging_ = false;
  double grab_ = 0.0;  // the pointer's angle at the last press or move
  int wheel_ = 0;  // eighths of a degree of the wheel not yet turned
};

// The information dialog: its title as a heading (the window manager may draw no title bar), the
// message, and an OK button; the button, Esc and Enter close it.
class InfoBox : public QWidget {
 public:
  InfoBox() : QWidget(nullptr, Qt::Dialog) {
    auto* layout = new QVBoxLayout(this);
    heading_ = new QLabel(this);
    heading_->setObjectName("heading");
    heading_->setWordWrap(true);
    heading_->setAlignment(Qt::AlignHCenter);
    QFont bold = heading_->font();
    bold.setBold(true);
    heading_->setFont(bold);
    message_ = new QLabel(this);
    message_->setObjectName("message");
    message_->setWordWrap(true);
    message_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setObjectName("ok");
    ok_->setDefault(true);
    QObject::connect(ok_, &QPushButton::clicked, this, &QWidget::close);
    layout->addWidget(heading_);
    layout->addWidget(message_, 1);
    layout->addWidget(ok_, 0, Qt::AlignRight);
    setFocusProxy(ok_);
  }
  void show_texts(const QString& title, const QString& message) {
    if (windowTitle() != title) setWindowTitle(title);
    if (heading_->text() != title) heading_->setText(title);
    if (message_->text() != message) message_->setText(message);
  }

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    if (e->modifiers() & ~Qt::KeypadModifier) return QWidget::keyPressEvent(e);
    switch (e->key()) {
      case Qt::Key_Escape:
      case Qt::Key_Return:
      case Qt::Key_Enter:
        close();
        e->accept();
        return;
      default:
        QWidget::keyPressEvent(e);
    }
  }
  // Shown, it takes the keyboard (also without a window manager, which would give it), once
  // its window is on the screen.
  void showEvent(QShowEvent* e) override {
    QWidget::showEvent(e);
    ok_->setFocus(Qt::OtherFocusReason);
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (!isVisible()) return;
          raise();
          activateWindow();
        },
        Qt::QueuedConnection);
  }

 private:
  QLabel* heading_;
  QLabel* message_;
  QPushButton* ok_;
};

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

OMobj_id sub(OMobj_id g, const char* name) { return OMfind_subobj(g, OMstr_to_name(name), 0); }

// The width a title takes beside its control: the text's own width at the parent's font and a
// small gap, at most half of the place, so that the control stays usable.
int title_width(QWidget* parent, const QString& title, int place) {
  const int natural = QFontMetrics(parent->font()).horizontalAdvance(title) + 6;
  return std::min(natural, place / 2);
}

int int_of(OMobj_id g, const char* name, int fallback = 0) {
  int v;
  return OMget_int_val(sub(g, name), &v) == 1 ? v : fallback;
}
double real_of(OMobj_id g, const char* name, double fallback = 0.0) {
  double v;
  return OMget_real_val(sub(g, name), &v) == 1 ? v : fallback;
}
std::string str_of(OMobj_id g, const char* name) {
  char* p = nullptr;
  if (OMget_str_val(sub(g, name), &p, 0) != 1 || p == nullptr) return std::string();
  std::string s(p);
  std::free(p);
  return s;
}
std::vector<std::string> strings_of(OMobj_id g, const char* name) {
  std::vector<std::string> out;
  OMobj_id a = sub(g, name);
  int n = 0;
  if (OMget_array_size(a, &n) != 1) return out;
  for (int i = 0; i < n && i < 100000; ++i) {
    char* t = OMret_str_array_val(a, i, nullptr, 0);
    out.emplace_back(t ? t : "");
    std::free(t);
  }
  return out;
}

const std::unordered_map<std::string, Kind>& kinds() {
  static const std::unordered_map<std::string, Kind> k = {
      {"UIshell", Kind::Shell},   {"UIpanel", Kind::Panel},       {"UIframe", Kind::Frame},   {"UIscrolledWindow", Kind::Scrolled},
      {"UIlabel", Kind::Label},   {"UIbutton", Kind::Button},     {"UItoggle", Kind::Toggle}, {"UIcommand", Kind::Command},
      {"UIoptionMenu", Kind::Option}, {"UIradioBox", Kind::Radio}, {"UIslider", Kind::Slider}, {"UIdial", Kind::Dial},
      {"UItext", Kind::Text},     {"UIfield", Kind::Field},       {"UIlist", Kind::List},     {"UIinfoDialog", Kind::Info}};
  return k;
}

// Whether a value of the widget object `id` (its own or one of a group inside it) changed after
// the kernel's sequence number `seen`. The full numbers are compared: a widget that stands for
// any number of writes still sees its next change.
bool changed_after(OMobj_id id, std::uint64_t seen) {
  const auto& k = uruzuzu::Kernel::get();
  const uruzuzu::Object* top = k.obj(id);
  if (top == nullptr) return false;
  std::vector<uruzuzu::ObjIx> stack{top->ix};
  while (!stack.empty()) {
    const uruzuzu::Object* o = k.obj(stack.back());
    stack.pop_back();
    if (o == nullptr) continue;
    if (o->seq > seen) return true;
    if (o->kind != uruzuzu::Kind::Value && o->kind != uruzuzu::Kind::Method)
      stack.insert(stack.end(), o->children.begin(), o->children.end());
  }
  return false;
}

// Whether a text or number field may hold an edit: it has the keyboard of its window and is
// shown and active.
bool holds_edit(QWidget* field) {
  return field->isVisible() && field->isEnabled() && field->window()->focusWidget() == field;
}

// The kit widget template an object is made from, through the chain of templates it copies.
bool widget_kind(const uruzuzu::Object& o, Kind& kind) {
  auto& k = uruzuzu::Kernel::get();
  const uruzuzu::Object* at = &o;
  for (int depth = 0; at != nullptr && depth < 64; ++depth) {
    if (at->is_template || depth > 0) {
      auto it = kinds().find(k.name_text(at->name));
      if (it != kinds().end() && at->parent == k.templ_root()) {  // the kit's template area
        kind = it->second;
        return true;
      }
    }
    if (at->origin == 0 || at->origin == at->ix) break;
    at = k.obj(at->origin);
  }
  return false;
}

}  // namespace

// Keeps the keys of the controls that have their own (sliders, dials, lists, menus, text and
// number fields) with them while they have the focus: the arrows, Page Up and Down, Home and End,
// and Space in lists and text; Left and Right not in option menus and lists that run down.
class WidgetLayer::OwnKeys : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::ShortcutOverride) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) != Qt::NoModifier) return false;
    switch (key->key()) {
      case Qt::Key_Left:
      case Qt::Key_Right:
        // Option menus and lists that run down have no use for them: they stay the window's.
        if (qobject_cast<QComboBox*>(watched) != nullptr) return false;
        if (auto* list = qobject_cast<QListView*>(watched); list != nullptr && list->flow() == QListView::TopToBottom)
          return false;
        key->accept();
        return true;
      case Qt::Key_Up:
      case Qt::Key_Down:
      case Qt::Key_PageUp:
      case Qt::Key_PageDown:
      case Qt::Key_Home:
      case Qt::Key_End:
        key->accept();
        return true;
      case Qt::Key_Space:
        if (qobject_cast<QAbstractSlider*>(watched) != nullptr || qobject_cast<QComboBox*>(watched) != nullptr) return false;
        key->accept();
        return true;
      default:
        return false;
    }
  }
};

// Keeps the windows of the application above the main window and gives the keyboard back when
// the window that had it goes away and leaves none active (as without a window manager).
// Every other window the application shows (dialogs of its own, message boxes, file and colour
// dialogs) is made transient for the main window unless it has a transient parent already, so
// that a window manager keeps it above the main window. When a window goes, the window it
// belonged to (its transient parent, else the main window) is made active, and only when no
// window of the application is active then.
class WidgetLayer::KeyboardBack : public QObject {
 public:
  explicit KeyboardBack(const WidgetLayer& layer) : layer_(layer) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if ((type != QEvent::Hide && type != QEvent::Show && type != QEvent::WindowActivate) || !watched->isWidgetType())
      return false;
    auto* window = static_cast<QWidget*>(watched);
    if (!window->isWindow()) return false;
    if (type == QEvent::WindowActivate) {
      last_active_ = window;
      return false;
    }
    QWidget* main = layer_.main_window();
    if (type == QEvent::Show) {
      keep_above(window, main);
      return false;
    }
    // Only a modal dialog or the window of the application that had the keyboard last: one that
    // goes without having had it (a message that closes by itself) takes nothing from another
    // application.
    QWidget* gone = window;
    if (gone != last_active_ && !gone->isModal()) return false;
    if (main == nullptr || gone == main) return false;
    QPointer<QWidget> back = owner_of(gone, main);
    QMetaObject::invokeMethod(
        this,
        [back] {
          if (back.isNull() || !back->isVisible() || back->isMinimized()) return;
          QWidget* active = QApplication::activeWindow();
          if (active != nullptr && active->isVisible()) return;
          if (QApplication::activeModalWidget() != nullptr) return;
          back->activateWindow();
        },
        Qt::QueuedConnection);
    return false;
  }

 private:
  // Makes a window about to be shown transient for the main window, unless it is the main window,
  // a popup or a tip, or has a transient parent already.
  static void keep_above(QWidget* window, QWidget* main) {
    if (main == nullptr || window == main) return;
    const Qt::WindowType kind = window->windowType();
    if (kind != Qt::Window && kind != Qt::Dialog && kind != Qt::Tool && kind != Qt::Sheet) return;
    QWindow* handle = window->windowHandle();
    QWindow* above = main->windowHandle();
    if (handle == nullptr || above == nullptr || handle->transientParent() != nullptr || handle == above) return;
    handle->setTransientParent(above);
  }
  // The visible window a window belongs to: its transient parent's, else the main window.
  static QWidget* owner_of(QWidget* gone, QWidget* main) {
    QWindow* parent = gone->windowHandle() != nullptr ? gone->windowHandle()->transientParent() : nullptr;
    for (int hop = 0; parent != nullptr && hop < 16; ++hop) {
      for (QWidget* top : QApplication::topLevelWidgets())
        if (top != gone && top->windowHandle() == parent && top->isVisible()) return top;
      parent = parent->transientParent();
    }
    return main;
  }

  const WidgetLayer& layer_;
  QPointer<QWidget> last_active_;
};

QWidget* WidgetLayer::main_window() const { return main_ != nullptr ? main_->widget : nullptr; }

// Notes every event that comes from outside the application (the user's input, the window
// system's moves, resizes, closes and focus changes): what the widgets show may then differ from
// their values in ways the network does not see, and the next sync brings every widget in step.
class WidgetLayer::OutsideEvents : public QObject {
 public:
  explicit OutsideEvents(bool& seen) : seen_(seen) {}

 protected:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->spontaneous()) seen_ = true;
    return false;
  }

 private:
  bool& seen_;
};

WidgetLayer::WidgetLayer()
    : own_keys_(std::make_unique<OwnKeys>()),
      keyboard_back_(std::make_unique<KeyboardBack>(*this)),
      outside_events_(std::make_unique<OutsideEvents>(all_due_)) {
  if (QCoreApplication::instance() != nullptr) {
    QCoreApplication::instance()->installEventFilter(keyboard_back_.get());
    QCoreApplication::instance()->installEventFilter(outside_events_.get());
  }
}
WidgetLayer::~WidgetLayer() {
  if (QCoreApplication::instance() != nullptr) {
    QCoreApplication::instance()->removeEventFilter(outside_events_.get());
    QCoreApplication::instance()->removeEventFilter(keyboard_back_.get());
  }
  // Top-level widgets own their children; a shell's handle no longer names its window.
  for (auto& b : bound_) {
    if (b->widget == nullptr || b->parent != nullptr) continue;
    if (b->kind == Kind::Shell) OMset_ptr_val(OMfind_str_subobj(b->id, "handle.window", 0), nullptr, 0);
    delete b->widget;
  }
}

void WidgetLayer::wrote() {
  if (syncing_) return;
  // The widget the user worked shows what the user did, which the network may have refused.
  all_due_ = true;
  sync();
  if (after_write_) after_write_();
}

QWidget* WidgetLayer::widget_of(OMobj_id id) const {
  for (auto& b : bound_)
    if (OMequal_objs(b->id, id)) return b->widget;
  return nullptr;
}

QWidget* WidgetLayer::widget_of(const char* path) const { return widget_of(OMfind_str_subobj(OMinst_obj, path, 0)); }

void WidgetLayer::raise(OMobj_id shell) {
  if (QWidget* w = widget_of(shell)) {
    w->raise();
    w->activateWindow();
  }
}

void WidgetLayer::build(OMobj_id root, const std::string& pixmaps) {
  pixmaps_ = pixmaps;
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    OMobj_id display = OMfind_str_subobj(OMinst_obj, "UIdisplay", 0);
    QRect g = screen->geometry();
    OMset_name_int_val(display, OMstr_to_name("width"), g.width());
    OMset_name_int_val(display, OMstr_to_name("height"), g.height());
  }
  auto& k = uruzuzu::Kernel::get();
  uruzuzu::Object* top = k.obj(root);
  if (top == nullptr) return;
  // Every widget object, in network order.
  std::vector<uruzuzu::ObjIx> stack{top->ix};
  std::vector<uruzuzu::ObjIx> order;
  while (!stack.empty()) {
    uruzuzu::ObjIx ix = stack.back();
    stack.pop_back();
    const uruzuzu::Object* o = k.obj(ix);
    if (o == nullptr || o->is_template || o->kind == uruzuzu::Kind::Library) continue;
    order.push_back(ix);
    for (auto c = o->children.rbegin(); c != o->children.rend(); ++c) stack.push_back(*c);
  }
  std::unordered_map<uruzuzu::ObjIx, Bound*> by_ix;
  for (uruzuzu::ObjIx ix : order) {
    const uruzuzu::Object* o = k.obj(ix);
    Kind kind;
    if (o->kind == uruzuzu::Kind::Value || !widget_kind(*o, kind)) continue;
    auto b = std::make_unique<Bound>();
    b->id = uruzuzu::Kernel::id_of(ix);
    b->kind = kind;
    by_ix[ix] = b.get();
    bound_.push_back(std::move(b));
  }
  // Parents: the object that `parent` refers to, else the nearest widget above.
  for (auto& b : bound_) {
    if (b->kind == Kind::Shell || b->kind == Kind::Info) continue;
    OMobj_id target;
    uruzuzu::ObjIx pix = 0;
    // A parent given through a macro's own parent reference is followed to the widget.
    OMobj_id ref = sub(b->id, "parent");
    for (int hop = 0; hop < 16 && OMget_obj_val(ref, &target) == 1 && !OMis_null_obj(target) && !OMequal_objs(target, ref);
         ++hop) {
      if (const uruzuzu::Object* t = k.obj(target)) {
        pix = t->ix;
        if (by_ix.count(pix)) break;
      }
      ref = target;
    }
    if (pix == 0 || by_ix.find(pix) == by_ix.end()) {
      const uruzuzu::Object* o = k.obj(b->id);
      for (uruzuzu::ObjIx up = o->parent; up != 0; up = k.obj(up)->parent) {
        if (by_ix.count(up)) {
          pix = up;
          break;
        }
      }
    }
    if (pix != 0 && by_ix.count(pix)) b->parent_id = uruzuzu::Kernel::id_of(pix);
  }
  // Each widget's parent widget object, and an order with parents first (a widget whose parents
  // refer to each other in a ring is never made).
  for (auto& b : bound_) {
    if (OMis_null_obj(b->parent_id)) continue;
    auto it = by_ix.find(k.obj(b->parent_id)->ix);
    if (it != by_ix.end()) b->up = it->second;
  }
  std::vector<std::pair<int, Bound*>> by_depth;
  for (auto& b : bound_) {
    int depth = 0;
    const Bound* at = b.get();
    while (at->up != nullptr && depth <= static_cast<int>(bound_.size())) {
      at = at->up;
      ++depth;
    }
    if (depth <= static_cast<int>(bound_.size())) by_depth.emplace_back(depth, b.get());
  }
  std::stable_sort(by_depth.begin(), by_depth.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  for (auto& [depth, b] : by_depth) order_.push_back(b);
  for (auto& b : bound_)
    if (b->kind == Kind::Shell) {
      main_ = b.get();
      break;
    }
  sync();
}

void WidgetLayer::make_due() {
  // A window's widgets are made when it is first to be shown, a panel's children when the panel
  // is first shown; widgets outside any window at once.
  for (Bound* b : order_) {
    if (b->widget == nullptr) {
      bool due;
      if (b->up == nullptr)
        due = (b->kind != Kind::Shell && b->kind != Kind::Info) || int_of(b->id, "visible", 1) != 0;
      else
        due = b->up->widget != nullptr && b->up->opened;
      if (!due) continue;
      b->parent = b->up == nullptr ? nullptr : b->up->inner != nullptr ? b->up->inner : b->up->widget;
      make(*b);
    }
    if (!b->opened) b->opened = int_of(b->id, "visible", 1) != 0;
  }
}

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

bool WidgetLayer::made(OMobj_id id) const { return widget_of(id) != nullptr; }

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
        QObject::connect(t, &QLineEdit::textEdited, this, [at] { at->edited = true; });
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
      f->edited = [at] { at->edited = true; };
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
    const QRect rect(x, y, width, height);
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
      auto items = strings_of(id, "strings");
      std::string key;
      for (auto& s : items) key += s + '\n';
      if (key != b.strings_key) {
        b.strings_key = key;
        c->clear();
        for (auto& s : items) c->addItem(QString::fromStdString(s));
      }
      c->setCurrentIndex(int_of(id, "selectedItem"));
      break;
    }
    case Kind::Radio: {
      auto items = strings_of(id, "strings");
      std::string key;
      for (auto& s : items) key += s + '\n';
      if (key != b.strings_key) {
        b.strings_key = key;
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
      auto items = strings_of(id, "strings");
      std::string key;
      for (auto& s : items) key += s + '\n';
      if (key != b.strings_key) {
        b.strings_key = key;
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

void WidgetLayer::sync() {
  if (syncing_) return;
  // Placing shells resizes them; their new client sizes are written after the pass and the
  // widgets placed again (a few rounds at most).
  for (int round = 0; round < 4; ++round) {
    const std::size_t made = made_;
    make_due();
    // Every widget after an event from outside or a user's write, and when widgets were made;
    // else only those whose values changed since they were last brought in step (the network's
    // timers tick while the player stands idle, and mostly change nothing a widget shows).
    const bool all = all_due_ || made_ != made;
    all_due_ = false;
    const std::uint64_t seq = uruzuzu::Kernel::get().seq();
    std::vector<const Bound*> relabelled;  // parents of labels brought in step by a change
    syncing_ = true;
    for (auto& b : bound_) {
      if (b->widget == nullptr ||
          (!all && b->applied && !changed_after(b->id, b->seen)))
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
    for (auto& b : bound_)
      if (b->edited && !holds_edit(b->widget)) {
        b->edited = false;
        apply(*b);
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
