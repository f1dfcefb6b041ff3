/*
 * Turns key presses in the main window into integer writes on the object tree under OMinst_obj. A
 * shortcut runs its action, which looks its object up by path anew at that press, and then the
 * caller's callback. Ctrl+Q closes the window instead of writing.
 */
#include "player/shell/PlayerKeys.h"

#include <QKeySequence>
#include <QShortcut>
#include <QWidget>
#include <string>

#include "kit/kernel/om.h"

namespace {

const std::string kTop = "Application.Playback_TAVO.";
// Must stay below kTop: constants in one source file are initialised in order of definition.
const std::string kControls = kTop + "ViewUI.FlipbookControls.";

int int_at(const std::string& path, int fallback = 0) {
  int v = fallback;
  OMobj_id id = OMfind_str_subobj(OMinst_obj, path.c_str(), 0);
  // A missing object and a failed read both give the fallback, so by default they look like a real
  // 0.
  if (OMis_null_obj(id) || OMget_int_val(id, &v) != 1) return fallback;
  return v;
}

void set_at(const std::string& path, int value) {
  OMobj_id id = OMfind_str_subobj(OMinst_obj, path.c_str(), 0);
  // A path that leads nowhere is skipped silently.
  if (!OMis_null_obj(id)) OMset_int_val(id, value);
}

}  // namespace

void InstallPlayerKeys(QWidget* shell, std::function<void()> afterWrite) {
  if (shell == nullptr) return;
  auto bind = [shell, afterWrite](const QKeySequence& key, std::function<void()> act) {
    auto* shortcut = new QShortcut(key, shell);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, shell, [act, afterWrite] {
      act();
      // Runs even when the action wrote nothing, as for Esc outside full screen, and after
      // Ctrl+Q's close().
      if (afterWrite) afterWrite();
    });
  };
  bind(QKeySequence(Qt::Key_F11), [] { set_at(kTop + "window_fullscreen", int_at(kTop + "window_fullscreen") ? 0 : 1); });
  bind(QKeySequence(Qt::Key_Escape), [] {
    if (int_at(kTop + "window_fullscreen")) set_at(kTop + "window_fullscreen", 0);
  });
  bind(QKeySequence(Qt::CTRL | Qt::Key_O), [] { set_at(kControls + "OpenPlay_KDV.do", 1); });
  bind(QKeySequence(Qt::CTRL | Qt::Key_S), [] { set_at(kControls + "screen_capture_btn.do", 1); });
  bind(QKeySequence(Qt::Key_F1), [] { set_at(kControls + "help_btn.do", 1); });
  // Quitting is closing the main window: the same orderly end.
  bind(QKeySequence(Qt::CTRL | Qt::Key_Q), [shell] { shell->close(); });
  bind(QKeySequence(Qt::Key_Space), [] {
    // Playing is tested first; if it is 0 and Play_KDV is not visible either, Space writes
    // nothing.
    if (int_at(kControls + "isPlayingKDV"))
      set_at(kControls + "Stop_KDV.do", 1);
    else if (int_at(kControls + "Play_KDV.visible"))
      set_at(kControls + "Play_KDV.do", 1);
  });
  bind(QKeySequence(Qt::Key_Left), [] { set_at(kTop + "geom_player.georepParam.step_back", 1); });
  bind(QKeySequence(Qt::Key_Right), [] { set_at(kTop + "geom_player.georepParam.step", 1); });
}
