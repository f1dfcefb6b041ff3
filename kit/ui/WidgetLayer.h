// The widget layer: makes a Qt widget for every object of a network made from one of the kit's
// widget templates, places it by its x, y, width and height inside its parent widget, shows it by
// its visible and active values and in its colours, and keeps widget and values in step: a user's
// action writes the bound value, a changed value updates the widget at the next sync. A text or
// number field shows its value whenever the user is not editing it, also while it has the focus,
// and writes an edit on Enter and when it is left (a field left without an edit writes nothing);
// an edit lasts only while its field has the keyboard and is shown and active, and one cut short
// (the field, its panel or its window made inactive or hidden) is dropped unwritten.
// A scrolled window holds its children in a widget of its virtual size, with scroll bars and the
// wheel; a multi-line text in it is scrolled no further than its last line. A dial points at its
// value (`valuePerRev` a turn, 0 at the top, clockwise) and a drag turns it from where it
// stands. An option menu shows its title left of the menu, a slider its
// title beside it unless a label of the same parent already shows that text. A panel with an int
// `vscroll` takes the mouse wheel of what it holds (each notch writes 1, turned away from the
// user, or 2, towards) and the keyboard by a click on it. The first shell is the main window;
// every window is fitted to the screen (its size within the screen, then moved as far as it must
// be to lie on it), and every other window (shell or information dialog) is a dialog transient
// for it that Esc closes; the information dialog also closes by its button and Enter. Esc in the
// main window closes the application's dialog window shown last that stands open, if any. A button
// that shows a window closes it when pressed again while it is shown. A shell's int `minWidth`
// and `minHeight` (when it has them) are its least client size.
// Keys: buttons and toggles take no focus by a click; sliders, dials, lists, menus and fields keep
// their own keys before the window's shortcuts (not Left and Right in option menus and lists that
// run down); when a window of the application goes away and leaves none active, the window it
// belonged to (else the main window) is made active again.
#pragma once

#include <QObject>
#include <QRect>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/kernel/om.h"

class QWidget;

namespace kitui {

class WidgetLayer : public QObject {

 public:
  WidgetLayer();
  ~WidgetLayer() override;

  // Writes the first display's size into UIdisplay and binds every widget object below `root`;
  // `pixmaps` is the folder of the button pictures. Widgets are made as they are due: a window's
  // (shell or dialog) when it is first to be shown, a panel's children when the panel is first
  // shown, widgets outside any window at once.
  void build(OMobj_id root, const std::string& pixmaps);
  // Whether the widget of a widget object has been made.
  bool made(OMobj_id id) const;
  // Brings every widget in step with its values: after an event from outside the application
  // (input, the window system) or a user's write every widget, else those whose values changed.
  void sync();
  // Called after a user's action wrote into the network (the kernel may have work to do).
  void set_after_write(std::function<void()> after) { after_write_ = std::move(after); }
  // Called with each widget as it is made, before it is first shown (null: no call).
  void set_on_made(std::function<void(OMobj_id, QWidget*)> made) { on_made_ = std::move(made); }
  // The widget of a widget object (null when it has none).
  QWidget* widget_of(OMobj_id id) const;
  QWidget* widget_of(const char* path) const;
  // Brings the top-level window of `shell` to the front.
  void raise(OMobj_id shell);
  // The main window (the first shell's), null until it is made.
  QWidget* main_window() const;

  struct Bound;
  class OwnKeys;
  class KeyboardBack;
  class OutsideEvents;
  class EscapeFirst;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void make(Bound& b);
  void make_due();
  void apply(Bound& b);
  void wrote();
  bool keep_edit(Bound& b);
  bool write_client_size(Bound& b);
  QRect place_title(Bound& b, const QRect& place, bool visible);
  bool labelled_beside(const Bound& b, std::string title) const;
  // Whether a shown window (not the main window) has its visible value bound to `value`.
  bool shows_window(OMobj_id value) const;
  // The height the multi-line texts in a scrolled window take with their lines (-1: none there).
  int texts_height(Bound& scrolled) const;

  std::vector<std::unique_ptr<Bound>> bound_;
  std::vector<Bound*> order_;  // parents first
  const Bound* main_ = nullptr;  // the first shell: the main window; every other window is a dialog
  std::function<void()> after_write_;
  std::function<void(OMobj_id, QWidget*)> on_made_;
  std::string pixmaps_;
  bool syncing_ = false;
  bool all_due_ = true;  // the next sync brings every widget in step, not only those whose values changed
  std::size_t made_ = 0;  // widgets made so far
  std::uint64_t layer_changes_ = 0;  // widgets made or opened so far
  std::vector<Bound*> pending_;  // the widgets still to be made or opened, parents first
  // The kernel's change number when the last sync began its last round: a sync with no change
  // inside a widget object after it, no event and no edit has nothing to do.
  std::uint64_t synced_ = 0;
  bool edits_ = false;  // some text or number field may hold an edit
  std::unique_ptr<OwnKeys> own_keys_;
  std::unique_ptr<KeyboardBack> keyboard_back_;
  std::unique_ptr<OutsideEvents> outside_events_;
  std::unique_ptr<EscapeFirst> escape_first_;
};

}  // namespace kitui
