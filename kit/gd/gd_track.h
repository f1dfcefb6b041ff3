// The view's track interactor: pointer drags on a view turn, move and scale the transform that
// the view's track editor edits (its transform editor's `xform`), always through that transform
// editor; a press that ends within a few pixels of where it began is a click, which the caller
// turns into a pick. Bindings (kit/gd/README.md): left turns (a virtual trackball about the
// transform's centre; along the rim it rolls), middle or Shift+left moves in the screen plane,
// right or Ctrl+left scales (up is larger). Runs on the kernel's thread; no window is needed.
#pragma once

#include "kit/gd/gd.h"

namespace gd {

enum TrackButton { TRACK_NONE = 0, TRACK_LEFT = 1, TRACK_MIDDLE = 2, TRACK_RIGHT = 3 };
enum TrackModifier { TRACK_SHIFT = 1, TRACK_CTRL = 2 };

class TrackInteractor {
 public:
  explicit TrackInteractor(GDview* view) : view_(view) {}

  // A button goes down at (x, y) (pixels from the window's upper left corner): nothing changes.
  void press(int x, int y, int button, int modifiers);
  // The pointer is at (x, y) of a w x h window while the button is down. Once it has left the
  // click distance, the drag applies the motion since the last point; true when it changed the
  // transform (the view has then been asked to draw again).
  bool move(int x, int y, int w, int h);
  // The button comes up at (x, y): the last motion is applied; true when the press was a click.
  // The end of a drag is counted in the track editor's `track_end`.
  bool release(int x, int y, int w, int h);
  bool dragging() const { return mode_ != Mode::None && started_; }

  // Pixels the pointer may move between press and release for the press to stay a click.
  static constexpr int kClickDistance = 4;

 private:
  enum class Mode { None, Turn, Move, Scale };
  bool apply(int x, int y, int w, int h);

  GDview* view_;
  Mode mode_ = Mode::None;
  bool started_ = false;
  int press_x_ = 0, press_y_ = 0, last_x_ = 0, last_y_ = 0;
};

}  // namespace gd
