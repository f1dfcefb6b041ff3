#include "kit/ui/ui_templates.h"

#include "kit/kernel/om.h"

namespace kitui {

namespace {

// Every widget has a place, a size, visibility, an active state, a label and an optional
// parent reference (else the nearest widget above it in the network is its parent). Colours are
// texts "#RRGGBB"; an empty colour keeps the widget's default.
const char* const kTemplates = R"(
group UIwidget {
  group &parent;
  int x = 0;
  int y = 0;
  int width = 100;
  int height = 24;
  int visible = 1;
  int active = 1;
  string label = "";
  string message = "";
  string color;
  string bgcolor;
  string pixmap = "";
};
UIwidget UIshell {
  width = 400;
  height = 300;
  visible = 0;
  string title = "";
  int clientWidth = 400;
  int clientHeight = 300;
  int showStatusBar = 1;
  group handle { ptr window; };
};
UIwidget UIpanel { };
UIwidget UIframe { };
UIwidget UIscrolledWindow {
  int virtualWidth = 100;
  int virtualHeight = 100;
};
UIwidget UIlabel { int alignment = 0; };
UIwidget UIbutton { int do = 0; };
UIwidget UItoggle { int set = 0; };
UIwidget UIcommand { int do = 0; };
UIwidget UIoptionMenu {
  string title = "";
  string strings[];
  int selectedItem = 0;
};
UIwidget UIradioBox {
  string title = "";
  string strings[];
  int selectedItem = 0;
  int itemWidth = 0;
  int horizontal = 0;
};
UIwidget UIslider {
  string title = "";
  double min = 0.0;
  double max = 10.0;
  double value = 0.0;
  int decimalPoints = 1;
  double increment = 1.0;
  int immediateMode = 0;
  int showValue = 1;
  int vertical = 0;
};
UIwidget UIdial {
  string title = "";
  double value = 0.0;
  double valuePerRev = 360.0;
  int numTicks = 8;
  int showValue = 0;
};
UIwidget UItext {
  string text = "";
  int outputOnly = 0;
  int multiLine = 0;
};
UIwidget UIfield {
  double value = 0.0;
  double min;
  double max;
  int decimalPoints = 1;
  int alignment = 0;
  int mode = 0;
};
UIwidget UIlist {
  string strings[];
  int selectedItem = -1;
};
UIwidget UIinfoDialog {
  visible = 0;
  string title = "";
};
)";

}  // namespace

void ui_templates_init() {
  if (OMis_null_obj(OMfind_subobj(OMtempl_obj, OMstr_to_name("UIwidget"), 0))) OMbrestore_mem(OMtempl_obj, kTemplates, 0);
}

}  // namespace kitui
