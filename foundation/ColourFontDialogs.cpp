/*
 * Turns the callers' 0-to-1 floats and C strings into what the Qt dialogs take, runs a dialog and
 * converts the answer back. The hue, saturation and value chooser is a handle: create it, read it
 * with either getter, which runs it each time, then free it. The colour and font functions do
 * everything in one call. CanShowDialogs comes before a dialog is built, because a widget needs an
 * application object.
 */
#include "foundation/ColourFontDialogs.h"

#include <QColorDialog>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "foundation/ChooseFontDlg.h"
#include "foundation/ChooseHSVColor.h"
#include "foundation/DialogHost.h"

namespace {

// int(x) truncated; NaN counts as 0 and the result stays inside the int range.
int truncated(double x) {
  if (!std::isfinite(x)) return x > 0 ? 1 << 30 : (x < 0 ? -(1 << 30) : 0);
  // Clamping comes first because converting a double outside the int range is undefined.
  return static_cast<int>(std::clamp(x, -1e9, 1e9));
}

// A colour component 0 .. 1 as the dialog's byte: int(c·255), masked to 8 bits.
int byte_of(float c) { return truncated(c * 255) & 0xff; }

}  // namespace

extern "C" ChooseHSVColor* OXUColorCreateWindow(QWidget* /*window*/, float h, float s, float v) {
  if (!oxudialogs::CanShowDialogs("OXUColorCreateWindow")) return nullptr;
  const int hue = std::clamp(truncated(h * 360), 0, 360);
  const int saturation = std::clamp(truncated(s * 100), 0, 100);
  // Darkness is the complement of value: v = 0.25 gives 75, which OXUColorGetHSV turns back into
  // 0.25.
  const int darkness = std::clamp(truncated(100 - v * 100), 0, 100);
  return new ChooseHSVColor(hue, saturation, darkness);
}

extern "C" void OXUColorGetHSV(ChooseHSVColor* handle, float* h, float* s, float* v) {
  if (handle == nullptr) return;
  handle->Run();
  if (h != nullptr) *h = handle->hue / 360.0f;
  if (s != nullptr) *s = handle->saturation / 100.0f;
  if (v != nullptr) *v = 1.0f - handle->darkness / 100.0f;
}

extern "C" void OXUColorGetRGB(ChooseHSVColor* handle, float* r, float* g, float* b) {
  if (handle == nullptr) return;
  handle->Run();
  float rgb[3];
  handle->CurrentColour(&rgb[0], &rgb[1], &rgb[2]);
  if (r != nullptr) *r = rgb[0];
  if (g != nullptr) *g = rgb[1];
  if (b != nullptr) *b = rgb[2];
}

extern "C" void OXUColorFreeWindow(ChooseHSVColor* handle) { delete handle; }

extern "C" int OXUColorDialog(QWidget* /*window*/, float& r, float& g, float& b) {
  if (!oxudialogs::CanShowDialogs("OXUColorDialog")) return 0;
  // The mask wraps instead of saturating: 1.5 becomes 382 and then 126.
  QColorDialog dialog(QColor(byte_of(r), byte_of(g), byte_of(b)), nullptr);
  dialog.setOption(QColorDialog::DontUseNativeDialog, true);
  if (oxudialogs::RunModal(dialog) != QDialog::Accepted) return 0;
  const QColor chosen = dialog.currentColor();
  // The result moves in steps of 1/255: 0.5 goes in as 127 and comes back as about 0.498, so OK
  // without a change can still alter the numbers.
  r = chosen.red() / 255.0f;
  g = chosen.green() / 255.0f;
  b = chosen.blue() / 255.0f;
  return 1;
}

extern "C" void OXUChooseFont(QWidget* window, const char* initial, char* out, int outSize, int strokeFonts,
                              int forwardFacing) {
  const std::string start = initial != nullptr ? initial : "";
  // The result is a separate copy, so `out` may be the same buffer as `initial`.
  std::string result = start;
  if (oxudialogs::CanShowDialogs("OXUChooseFont")) {
    try {
      ChooseFontDlg dialog(QString::fromUtf8(start.c_str()), strokeFonts, forwardFacing);
      if (dialog.Run() == QDialog::Accepted) result = dialog.chosenName.toUtf8().toStdString();
    } catch (...) {
      // No exception may leave through the C interface, so a failure counts as a cancel.
      result = start;
    }
  }
  if (out != nullptr && outSize > 0) {
    const std::size_t n = std::min(result.size(), static_cast<std::size_t>(outSize - 1));
    std::memcpy(out, result.data(), n);
    out[n] = '\0';
  }
  if (window != nullptr) window->update();
}
