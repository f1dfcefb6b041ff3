// What the widget layer's files share: the kinds of widget objects, what the layer keeps of each
// bound object, and the reading of a widget object's values by name.
#pragma once

#include <QObject>
#include <QRect>
#include <cstdint>
#include <string>
#include <vector>

#include "kit/kernel/om.h"
#include "kit/ui/WidgetLayer.h"

class QLabel;
class QRadioButton;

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
  // Still to be made or opened: whether, and when (the kernel's change number and the layer's count
  // of widgets made and opened), it was last looked at.
  bool looked = false;
  std::uint64_t looked_seq = 0;
  std::uint64_t looked_layer = 0;
};

// Keeps the keys of the controls that have their own (sliders, dials, lists, menus, text and
// number fields) with them while they have the focus: the arrows, Page Up and Down, Home and End,
// and Space in lists and text; Left and Right not in option menus and lists that run down.
class WidgetLayer::OwnKeys : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// A subobject of a widget object, and its values: the fallback when it is missing or empty.
OMobj_id sub(OMobj_id g, const char* name);
int int_of(OMobj_id g, const char* name, int fallback = 0);
double real_of(OMobj_id g, const char* name, double fallback = 0.0);
std::string str_of(OMobj_id g, const char* name);
std::vector<std::string> strings_of(OMobj_id g, const char* name);

}  // namespace kitui
