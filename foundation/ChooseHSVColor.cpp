/*
 * Lets the user set one colour through a field, a strip, three sliders and three edits that all
 * share hue, saturation and darkness. Every input handler changes those numbers first and then
 * calls UpdateControls, whose mode says which controls must catch up. The edits show value while
 * everything else works in darkness, so 100 - x is applied wherever an edit is read or written.
 * Mouse input on the field and strip arrives through eventFilter, which turns drags into
 * PickHueValue or PickSaturation. Run saves the numbers beforehand and restores them unless OK was
 * pressed.
 */
#include "foundation/ChooseHSVColor.h"

#include <QCursor>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/DialogHost.h"

namespace {

// Dialog units of the dialog's font in pixels: 1.5 across, 1.625 down.
QRect units(int x, int y, int w, int h) { return QRect(x * 3 / 2, y * 13 / 8, w * 3 / 2, h * 13 / 8); }

// Scales 0 .. 1 to 0 .. 255 and drops the fraction, so 0.5 gives 127.
QColor to_qcolor(float r, float g, float b) {
  return QColor(static_cast<int>(r * 255), static_cast<int>(g * 255), static_cast<int>(b * 255));
}

// strtol stops at the first character that is no digit, so "50%" reads as 50 and an empty edit as
// 0.
long read_number(const QLineEdit* edit) {
  const QByteArray text = edit->text().toLatin1();
  return std::strtol(text.constData(), nullptr, 10);
}

// The hue/value field: its bitmap and a white cross at the current hue and darkness.
class HueValueField : public QWidget {
 public:
  // Holds a reference to the dialog and reads hue and darkness at paint time, so an update() is
  // enough to move the cross. The dialog must outlive the field, which it does as its parent.
  HueValueField(ChooseHSVColor& dialog, QWidget* parent) : QWidget(parent), dialog_(dialog), image_(HueValueImage()) {
    setFixedSize(image_.size());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.drawImage(rect(), image_);
    const QRect r = rect();
    // QRect::right() and bottom() are one less than left + width and top + height, so the far
    // edges are computed here to match the scaling below.
    const int left = r.left(), top = r.top(), right = r.left() + r.width(), bottom = r.top() + r.height();
    // Hue 180 on the 320 pixel wide field puts the cross at x = 160, and darkness 50 on its 128
    // pixel height at y = 64.
    const int cx = left + static_cast<int>(dialog_.hue / 360.0 * r.width());
    const int cy = top + static_cast<int>(dialog_.darkness / 100.0 * r.height());
    p.setPen(QPen(Qt::white, 1, Qt::SolidLine));
    // Each arm is 10 pixels long and is cut off at the field's edge.
    p.drawLine(std::max(cx - 10, left), cy, std::min(cx + 10, right), cy);
    p.drawLine(cx, std::max(cy - 10, top), cx, std::min(cy + 10, bottom));
  }

 private:
  ChooseHSVColor& dialog_;
  QImage image_;
};

QSlider* make_slider(Qt::Orientation orientation, int maximum, QRect place, QWidget* parent) {
  auto* s = new QSlider(orientation, parent);
  s->setRange(0, maximum);
  s->setSingleStep(1);
  s->setPageStep(10);
  if (orientation == Qt::Vertical) s->setInvertedAppearance(true);  // 0 at the top
  s->setGeometry(place);
  return s;
}

}  // namespace

QImage HueValueImage() {
  QImage image(320, 128, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      float r, g, b;
      // Dividing x by 320 leaves the last column just short of the full circle, while dividing y
      // by 127 makes the last row exactly black.
      HSVtoRGB(x / 320.0f, 1.0f, 1.0f - y / 127.0f, &r, &g, &b);
      image.setPixelColor(x, y, to_qcolor(r, g, b));
    }
  return image;
}

QImage SaturationImage() {
  QImage image(8, 128, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y) {
    const int grey = static_cast<int>((1.0f - y / 127.0f) * 255);
    for (int x = 0; x < image.width(); ++x) image.setPixelColor(x, y, QColor(grey, grey, grey));
  }
  return image;
}

ChooseHSVColor::ChooseHSVColor(int h, int s, int d) : QDialog(nullptr), hue(h), saturation(s), darkness(d) {
  setWindowTitle(QStringLiteral("Choose HSV Color"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);  // no system menu
  setFixedSize(units(0, 0, 278, 165).size());

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setGeometry(units(11, 138, 99, 16));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, [this] { OnOk(); });

  hueValueField = new HueValueField(*this, this);
  hueValueField->move(units(19, 13, 0, 0).topLeft());
  auto* strip = new QLabel(this);
  strip->setPixmap(QPixmap::fromImage(SaturationImage()));
  strip->setFixedSize(8, 128);
  strip->move(units(242, 13, 0, 0).topLeft());
  saturationStrip = strip;
  // The field and the strip have no mouse handlers of their own; the filter brings their events to
  // this dialog.
  hueValueField->installEventFilter(this);
  saturationStrip->installEventFilter(this);

  hueEdit = new QLineEdit(this);
  hueEdit->setGeometry(units(205, 139, 19, 13));
  saturationEdit = new QLineEdit(this);
  saturationEdit->setGeometry(units(226, 139, 19, 13));
  valueEdit = new QLineEdit(this);
  valueEdit->setGeometry(units(247, 139, 19, 13));
  // textEdited is sent for the user's typing but not for setText, so UpdateControls can rewrite
  // the edits without coming back here.
  connect(hueEdit, &QLineEdit::textEdited, this, [this] { OnUpdateHue(); });
  connect(saturationEdit, &QLineEdit::textEdited, this, [this] { OnUpdateSaturation(); });
  connect(valueEdit, &QLineEdit::textEdited, this, [this] { OnUpdateValue(); });

  (new QLabel(QStringLiteral("Hue/Saturation/Value:"), this))->setGeometry(units(121, 141, 80, 10));
  (new QLabel(QStringLiteral("Current Color:"), this))->setGeometry(units(15, 118, 54, 10));

  hueSlider = make_slider(Qt::Horizontal, 360, units(15, 103, 227, 11), this);
  saturationSlider = make_slider(Qt::Vertical, 100, units(255, 10, 12, 92), this);
  valueSlider = make_slider(Qt::Vertical, 100, units(7, 9, 12, 92), this);
  // valueChanged is also sent when code calls setValue, which is why UpdateControls blocks the
  // sliders' signals. Mode 0 is enough here, as the slider already shows its new position.
  connect(hueSlider, &QSlider::valueChanged, this, [this](int v) {
    hue = v;
    UpdateControls(0);
  });
  connect(saturationSlider, &QSlider::valueChanged, this, [this](int v) {
    saturation = v;
    UpdateControls(0);
  });
  connect(valueSlider, &QSlider::valueChanged, this, [this](int v) {
    darkness = v;
    UpdateControls(0);
  });

  preview = new QFrame(this);
  preview->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  preview->setAutoFillBackground(true);
  preview->setGeometry(units(72, 115, 193, 14));
}

void ChooseHSVColor::OnInitDialog() {
  // Clears a drag that an earlier run may have left unfinished, so that a plain mouse move picks
  // nothing.
  tracking = 0;
  UpdateControls(-1);
}

int ChooseHSVColor::Run() {
  const int before[3] = {hue, saturation, darkness};
  OnInitDialog();
  const int result = oxudialogs::RunModal(*this);
  if (result != QDialog::Accepted) {
    hue = before[0];
    saturation = before[1];
    darkness = before[2];
  }
  tracking = 0;
  return result;
}

// Takes the numbers from the edits once more, clamped to their ranges. A value of 130 counts as
// 100 and gives darkness 0; an empty edit counts as 0.
void ChooseHSVColor::OnOk() {
  hue = std::clamp<long>(read_number(hueEdit), 0, 360);
  saturation = std::clamp<long>(read_number(saturationEdit), 0, 100);
  darkness = 100 - std::clamp<long>(read_number(valueEdit), 0, 100);
  accept();
}

void ChooseHSVColor::CurrentColour(float* r, float* g, float* b) const {
  const float s = saturation / 100.0f;
  const float v = 1.0f - darkness / 100.0f;
  // Without saturation the hue has no effect, so the grey is set directly from v.
  if (s == 0.0f) {
    *r = *g = *b = v;
    return;
  }
  HSVtoRGB(hue / 360.0f, s, v, r, g, b);
}

void ChooseHSVColor::UpdateControls(int mode) {
  if (mode != 0) {
    // Without the blockers each setValue would run its slider's handler and call UpdateControls
    // again from inside this call.
    const QSignalBlocker b1(hueSlider), b2(saturationSlider), b3(valueSlider);
    hueSlider->setValue(hue);
    saturationSlider->setValue(saturation);
    valueSlider->setValue(darkness);
  }
  // Mode 1 leaves the edits alone, since setText would move the cursor and replace the text while
  // the user is typing.
  if (mode != 1) {
    hueEdit->setText(QString::number(hue));
    saturationEdit->setText(QString::number(saturation));
    valueEdit->setText(QString::number(100 - darkness));
  }
  float r, g, b;
  CurrentColour(&r, &g, &b);
  QPalette palette = preview->palette();
  palette.setColor(QPalette::Window, to_qcolor(r, g, b));
  preview->setPalette(palette);
  preview->update();
  hueValueField->update();
}

void ChooseHSVColor::PickHueValue(QPoint point) {
  const QRect r = hueValueField->rect();
  // A drag can go on outside the field, so the fractions are clamped. A point at x = 80 of 320
  // gives 0.25 and hue 90; y = 32 of 128 gives darkness 25.
  const double fx = std::clamp(double(point.x() - r.left()) / r.width(), 0.0, 1.0);
  const double fy = std::clamp(double(point.y() - r.top()) / r.height(), 0.0, 1.0);
  hue = static_cast<int>(fx * 360);
  darkness = static_cast<int>(fy * 100);
  // No slider or edit has been touched by a pick, so both sets are brought up to date.
  UpdateControls(-1);
}

void ChooseHSVColor::PickSaturation(QPoint point) {
  const QRect r = saturationStrip->rect();
  const double fy = std::clamp(double(point.y() - r.top()) / r.height(), 0.0, 1.0);
  saturation = static_cast<int>(fy * 100);
  UpdateControls(-1);
}

bool ChooseHSVColor::eventFilter(QObject* watched, QEvent* event) {
  if (watched != hueValueField && watched != saturationStrip) return QDialog::eventFilter(watched, event);
  auto* widget = static_cast<QWidget*>(watched);
  // Goes by the widget recorded at the press, so a whole drag keeps changing the same numbers.
  auto pick = [this](QPoint p) {
    if (dragTarget == 0)
      PickHueValue(p);
    else
      PickSaturation(p);
  };
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(event);
      // Other buttons start no drag and go on to the base class.
      if (e->button() != Qt::LeftButton) break;
      dragTarget = watched == hueValueField ? 0 : 1;
      tracking = 1;
      widget->setCursor(Qt::CrossCursor);
      pick(e->position().toPoint());
      return true;
    }
    case QEvent::MouseMove:
      // Qt gives every move to the widget pressed on, inside it or not.
      if (tracking) {
        pick(static_cast<QMouseEvent*>(event)->position().toPoint());
        return true;
      }
      break;
    case QEvent::MouseButtonRelease:
      // Only the left button ends the drag; releasing another one while dragging leaves tracking
      // set.
      if (tracking && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        tracking = 0;
        widget->unsetCursor();
        return true;
      }
      break;
    default:
      break;
  }
  return QDialog::eventFilter(watched, event);
}

void ChooseHSVColor::OnUpdateHue() {
  const long typed = read_number(hueEdit);
  hue = std::clamp<long>(typed, 0, 360);
  // A number in range, such as 45, moves only the sliders. Typing 400 is clamped to 360, which
  // differs from what was typed, so the edit is rewritten as well.
  UpdateControls(typed == hue ? 1 : -1);
}

void ChooseHSVColor::OnUpdateSaturation() {
  const long typed = read_number(saturationEdit);
  saturation = std::clamp<long>(typed, 0, 100);
  UpdateControls(typed == saturation ? 1 : -1);
}

void ChooseHSVColor::OnUpdateValue() {
  const long typed = read_number(valueEdit);
  darkness = 100 - std::clamp<long>(typed, 0, 100);
  // Compares in terms of value: typing 30 stores darkness 70, and 100 - 70 matches, so the edit is
  // left as typed.
  UpdateControls(typed == 100 - darkness ? 1 : -1);
}

// Splits the circle into six sectors, with i the sector and f the position within it; p is the
// lowest channel, q a falling one and t a rising one. For h = 0.25 with s and v at 1, x is 1.5, so
// sector 1 gives red q = 0.5, green 1 and blue 0.
void HSVtoRGB(float h, float s, float v, float* r, float* g, float* b) {
  const float x = h * 360 / 60;
  const float i = std::floor(x);
  const float f = x - i;
  const float p = v * (1 - s);
  const float q = v * (1 - s * f);
  const float t = v * (1 - s * (1 - f));
  // Converting a non-finite or too large float to int is undefined, so such values are replaced or
  // clamped first.
  const int sector = std::isfinite(i) ? static_cast<int>(std::clamp(i, -1e9f, 1e9f)) : 0;
  switch (sector) {
    case 1: *r = q, *g = v, *b = p; break;
    case 2: *r = p, *g = v, *b = t; break;
    case 3: *r = p, *g = q, *b = v; break;
    case 4: *r = t, *g = p, *b = v; break;
    case 5: *r = v, *g = p, *b = q; break;
    // Takes sector 0 and also 6, which h = 1 gives: f is 0 there, so t equals p and the result is
    // the same red as for h = 0.
    default: *r = v, *g = t, *b = p; break;
  }
}
