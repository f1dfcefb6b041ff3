// The kit's widget templates (shell, panel, frame, scrolled window, label, button, toggle,
// option menu, radio box, slider, dial, text, field, list, command, information dialog, colour)
// and the display values the networks place windows by. Kernel only: no Qt.
#pragma once

namespace kitui {

// Restores the widget templates into the kernel's template area (once per kernel).
void ui_templates_init();

}  // namespace kitui
