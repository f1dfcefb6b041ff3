// Titles of option menus and sliders in a small network, offscreen: the title stands in the
// object's place beside its control (left, or above a vertical slider), follows a changed title,
// the object's visibility and active state, and is not shown for a slider whose title a label of
// the same parent already shows.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <memory>

#include "kernel/om_fixture.h"
#include "kit/ui/WidgetLayer.h"
#include "kit/ui/ui_templates.h"
#include "offscreen_app.h"

namespace {

// The window stands away from the offscreen pointer at (0, 0): a pointer entering it would make
// Qt's pointing device, which does not survive the end of the test process.
const char* const kNet = R"(
UIshell win { x = 200; y = 150; width = 400; height = 300; visible = 1; };
UIpanel panel { parent => win; x = 0; y = 0; width = 400; height = 300; };
UIoptionMenu mode { parent => panel; x = 10; y = 10; width = 240; height = 24; title = "Mode:"; strings = {"One", "Two"}; };
UIoptionMenu plain { parent => panel; x = 10; y = 40; width = 240; height = 24; strings = {"One", "Two"}; };
UIslider speed { parent => panel; x = 10; y = 70; width = 240; height = 16; title = "Speed"; };
UIlabel depth_lbl { parent => panel; x = 10; y = 90; width = 240; height = 15; label = "Depth:  0.50"; };
UIslider depth { parent => panel; x = 10; y = 106; width = 240; height = 16; title = "Depth:"; };
UIslider tilt { parent => panel; x = 300; y = 10; width = 30; height = 150; vertical = 1; title = "Tilt"; };
)";

class WidgetTitles : public kt::Net {
 protected:
  void SetUp() override {
    offscreen_app();
    kt::Net::SetUp();
    kitui::ui_templates_init();
    restore(kNet);
    ui = std::make_unique<kitui::WidgetLayer>();
    ui->build(OMinst_obj, std::string());
    QApplication::processEvents();
  }
  void TearDown() override {
    ui.reset();
    kt::Net::TearDown();
  }
  QWidget* w(const char* name) { return ui->widget_of(name); }
  QLabel* title_of(const char* name) { return w("panel")->findChild<QLabel*>(QString(name) + ".title"); }
  std::unique_ptr<kitui::WidgetLayer> ui;
};

TEST_F(WidgetTitles, AnOptionMenuShowsItsTitleLeftOfTheMenuAndFollowsIt) {
  auto* menu = qobject_cast<QComboBox*>(w("mode"));
  ASSERT_NE(menu, nullptr);
  QLabel* title = title_of("mode");
  ASSERT_NE(title, nullptr);
  EXPECT_TRUE(title->isVisible());
  EXPECT_EQ(title->text().toStdString(), "Mode:");
  const QRect place(10, 10, 240, 24);
  EXPECT_TRUE(place.contains(title->geometry()) && place.contains(menu->geometry()));
  EXPECT_EQ(title->geometry().left(), 10);
  EXPECT_EQ(menu->geometry().right(), place.right());
  EXPECT_LT(title->geometry().right(), menu->geometry().left());
  EXPECT_GE(title->contentsRect().width(), title->fontMetrics().horizontalAdvance(title->text()));

  // A longer title: the menu keeps at least half of the place and the text is fitted.
  OMset_str_val(kt::at("mode.title"), "A much longer title than this menu has room for at all:");
  ui->sync();
  EXPECT_GE(menu->width(), 120);
  EXPECT_LE(title->fontMetrics().horizontalAdvance(title->text()), title->contentsRect().width());
  EXPECT_FALSE(title->toolTip().isEmpty()) << "a cut title is shown whole as the tooltip";

  OMset_int_val(kt::at("mode.active"), 0);
  ui->sync();
  EXPECT_FALSE(title->isEnabled());
  OMset_int_val(kt::at("mode.visible"), 0);
  ui->sync();
  EXPECT_FALSE(title->isVisible());
  EXPECT_FALSE(menu->isVisible());

  // Without a title the menu fills its place.
  EXPECT_EQ(title_of("plain"), nullptr);
  EXPECT_EQ(w("plain")->geometry(), QRect(10, 40, 240, 24));
}

TEST_F(WidgetTitles, ASliderShowsItsTitleOnlyWhereNoLabelBesideItDoes) {
  QLabel* speed = title_of("speed");
  ASSERT_NE(speed, nullptr);
  EXPECT_TRUE(speed->isVisible());
  EXPECT_EQ(speed->text().toStdString(), "Speed");
  EXPECT_LT(speed->geometry().right(), w("speed")->geometry().left());
  EXPECT_EQ(w("speed")->geometry().right(), 249);

  // "Depth:" is the beginning of the label above its slider.
  QLabel* depth = title_of("depth");
  EXPECT_TRUE(depth == nullptr || !depth->isVisible());
  EXPECT_EQ(w("depth")->geometry(), QRect(10, 106, 240, 16));

  // A vertical slider's title stands above it.
  QLabel* tilt = title_of("tilt");
  ASSERT_NE(tilt, nullptr);
  EXPECT_EQ(tilt->text().toStdString(), "Tilt");
  EXPECT_EQ(tilt->geometry().top(), 10);
  EXPECT_LT(tilt->geometry().bottom(), w("tilt")->geometry().top());
  EXPECT_EQ(w("tilt")->geometry().bottom(), 159);

  // A title taken away hides the label and gives the slider its whole place.
  OMset_str_val(kt::at("speed.title"), "");
  ui->sync();
  EXPECT_FALSE(speed->isVisible());
  EXPECT_EQ(w("speed")->geometry(), QRect(10, 70, 240, 16));

  // The label beside changes: the slider shows its own title while the label does not show it.
  OMset_str_val(kt::at("depth_lbl.label"), "Level: 3");
  ui->sync();
  depth = title_of("depth");
  ASSERT_NE(depth, nullptr);
  EXPECT_TRUE(depth->isVisible());
  EXPECT_EQ(depth->text().toStdString(), "Depth:");
  OMset_str_val(kt::at("depth_lbl.label"), "Depth:  0.75");
  ui->sync();
  EXPECT_FALSE(depth->isVisible());
}

}  // namespace

// A title follows its own control: one brought in step while its parent was inactive is not
// left grey once the parent is active again, though nothing changes the control itself then.
TEST_F(WidgetTitles, ATitleIsNotLeftGreyOnceItsParentIsActiveAgain) {
  for (const char* control : {"mode", "speed"}) {
    SCOPED_TRACE(control);
    QLabel* title = title_of(control);
    ASSERT_NE(title, nullptr);
    OMset_int_val(kt::at("panel.active"), 0);
    ui->sync();
    EXPECT_FALSE(title->isEnabled()) << "grey with its parent";
    // The control changes while its parent is inactive.
    OMset_str_val(kt::at(std::string(control) + ".title"), "Changed:");
    ui->sync();
    OMset_int_val(kt::at("panel.active"), 1);
    ui->sync();
    EXPECT_TRUE(w(control)->isEnabled());
    EXPECT_TRUE(title->isEnabled()) << "its parent is active again";
    OMset_int_val(kt::at(std::string(control) + ".active"), 0);
    ui->sync();
    EXPECT_FALSE(title->isEnabled()) << "its own control inactive";
    OMset_int_val(kt::at(std::string(control) + ".active"), 1);
    ui->sync();
  }
}
