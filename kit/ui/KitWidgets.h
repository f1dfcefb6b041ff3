// The kit's own Qt widgets: a push button whose text uses its whole face, a number field whose
// value is always shown whole, a scroll bar as narrow as the networks leave room for, a dial that
// points at its value, and the information dialog.
#pragma once

#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionSpinBox>
#include <QStylePainter>
#include <QValidator>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <functional>

namespace kitui {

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
    // The value is what the whole edit reads as, taken on Enter: not the last number on the way
    // to it ("0" of "0,5"), which an edit that is no number would leave behind.
    setKeyboardTracking(false);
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
  // and brought to the nearest limit when the field is left or Enter is pressed. A number with an
  // exponent ("1e9") is the number it writes, and one whose exponent is still being typed ("1e",
  // "2.5E-") waits for it.
  QValidator::State validate(QString& input, int& pos) const override {
    const QString t = input.trimmed();
    // A group separator is no part of a field's number ("0,5" where the comma groups is not 5):
    // the text stands as typed, and Enter keeps the value it had unless it reads as a number
    // (in the C locale, "0.5" where the point groups).
    if (t.contains(locale().groupSeparator())) {
      bool ok = false;
      const double v = number(t, &ok);
      return ok && v >= minimum() && v <= maximum() ? QValidator::Acceptable : QValidator::Intermediate;
    }
    const QValidator::State state = QDoubleSpinBox::validate(input, pos);
    if (state != QValidator::Invalid) return state;
    if (t == "-" || t == "+") return QValidator::Intermediate;
    bool ok = false;
    const double v = number(input, &ok);
    if (ok && (v < minimum() || v > maximum())) return QValidator::Intermediate;
    const bool exponent = t.contains(QLatin1Char('e'), Qt::CaseInsensitive);
    if (ok && exponent) return QValidator::Acceptable;
    if (!ok && exponent) {
      bool begun = false;
      number(t + QLatin1Char('1'), &begun);
      if (begun) return QValidator::Intermediate;
    }
    return state;
  }
  double valueFromText(const QString& text) const override {
    bool ok = false;
    const double v = number(text, &ok);
    return ok ? v : QDoubleSpinBox::valueFromText(text);
  }
  void fixup(QString& input) const override {
    bool ok = false;
    const double v = number(input, &ok);
    if (ok) input = textFromValue(std::clamp(v, minimum(), maximum()));
    // (The spin box's own would drop the group separators: "0,5" would become 5.)
    else if (!input.contains(locale().groupSeparator())) QDoubleSpinBox::fixup(input);
  }

 private:
  // The number the text is, in the field's locale or else the C locale, without group separators.
  double number(const QString& text, bool* ok) const {
    const QString t = text.trimmed();
    QLocale own = locale(), c = QLocale::c();
    own.setNumberOptions(own.numberOptions() | QLocale::RejectGroupSeparator);
    c.setNumberOptions(c.numberOptions() | QLocale::RejectGroupSeparator);
    double v = own.toDouble(t, ok);
    if (!*ok) v = c.toDouble(t, ok);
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

}  // namespace kitui
