// The library's colour and font dialogs for programs that load it: a hue/saturation/value
// colour chooser of its own, the system colour dialog with red, green and blue, and a font-name
// chooser. Numbers cross as floats from 0 to 1, names as text in caller buffers. The window
// arguments give no owner: the dialogs run without one.
#pragma once

class QWidget;
class ChooseHSVColor;

extern "C" {

// A hue/saturation/value chooser starting at h, s, v (0 .. 1): hue int(h·360), saturation
// int(s·100), darkness int(100 − v·100), each kept in its range. Nothing is shown yet. Null when
// no dialog can be shown in this process (no window system, or not the user-interface thread).
ChooseHSVColor* OXUColorCreateWindow(QWidget* window, float h, float s, float v);
// Each shows the chooser modally once more, starting from the numbers the previous run left,
// then gives the colour chosen (OK) or, after Esc, the colour it started from. Outputs that are
// null, and all of them for a null handle, are left alone.
void OXUColorGetHSV(ChooseHSVColor* handle, float* h, float* s, float* v);
void OXUColorGetRGB(ChooseHSVColor* handle, float* r, float* g, float* b);
void OXUColorFreeWindow(ChooseHSVColor* handle);

// The system colour dialog starting at (int(r·255), int(g·255), int(b·255)), each masked to
// 8 bits. 1 after OK with r, g, b set to the chosen colour's bytes / 255; 0 after cancel with
// r, g, b left alone.
int OXUColorDialog(QWidget* window, float& r, float& g, float& b);

// The font-name chooser: the system's outline fonts, with `strokeFonts` also the kit's stroke
// font names and with `forwardFacing` "Forward Facing"; the entry named `initial` (in any case)
// is selected, else the second entry. `out` receives the chosen name after OK and `initial`
// otherwise, at most outSize − 1 bytes and a terminating NUL. `window`, when given, is repainted
// afterwards.
void OXUChooseFont(QWidget* window, const char* initial, char* out, int outSize, int strokeFonts, int forwardFacing);
}
