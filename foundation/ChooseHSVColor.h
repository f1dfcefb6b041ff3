// ChooseHSVColor: the library's hue/saturation/value colour chooser. A hue/value field (hue
// across, value down) and a saturation strip that take mouse drags, a slider and an edit for
// each of hue (0 .. 360), saturation (0 .. 100) and value (0 .. 100), and a preview of the
// colour. `darkness` is 100 − value throughout.
#pragma once

#include <QDialog>
#include <QImage>

class QFrame;
class QLabel;
class QLineEdit;
class QSlider;

// Red, green and blue (0 .. 1) of hue h (a fraction of the full circle), saturation s and value
// v, by sixths of the circle.
void HSVtoRGB(float h, float s, float v, float* r, float* g, float* b);

class ChooseHSVColor : public QDialog {
 public:
  ChooseHSVColor(int hue, int saturation, int darkness);

  // Shows the dialog modally from the current numbers. After OK they hold the edits' numbers;
  // after Esc they are put back as they were before the run. Answers QDialog::Accepted or
  // QDialog::Rejected.
  int Run();
  // The colour the numbers stand for: grey when saturation is 0.
  void CurrentColour(float* r, float* g, float* b) const;

  // Mode −1: sliders and edits; 0: the edits (a slider moved); 1: the sliders (an edit was
  // typed in range). The preview and the field are redrawn every time.
  void UpdateControls(int mode);
  // A point in the field's or the strip's own coordinates; outside points count at the limits.
  void PickHueValue(QPoint point);
  void PickSaturation(QPoint point);
  void OnUpdateHue();
  void OnUpdateSaturation();
  void OnUpdateValue();

  int dragTarget = 0;  // 0 the hue/value field, 1 the saturation strip
  QWidget* saturationStrip = nullptr;
  QWidget* hueValueField = nullptr;
  QFrame* preview = nullptr;
  QSlider* valueSlider = nullptr;       // darkness
  QSlider* saturationSlider = nullptr;
  QSlider* hueSlider = nullptr;
  int hue = 0;
  int saturation = 0;
  int darkness = 0;
  QLineEdit* hueEdit = nullptr;
  QLineEdit* saturationEdit = nullptr;
  QLineEdit* valueEdit = nullptr;
  int tracking = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnInitDialog();
  void OnOk();
};

// The field's bitmap (320 × 128): hue across, red at both ends and cyan in the middle; value
// down, full at the top and black at the bottom; full saturation.
QImage HueValueImage();
// The strip's bitmap (8 × 128): white at the top to black at the bottom.
QImage SaturationImage();
