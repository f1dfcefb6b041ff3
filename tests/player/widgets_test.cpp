// The widget layer over the restored network, without a display (offscreen): the main window's
// title and controls, the info toggle opening the left panel at 298, closing the main window
// ending the loop, hidden windows made when first shown, the advanced settings panels, the view's
// place before the scene has anything to draw.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <QWidget>
#include <cstdlib>

#include "kit/gd/gd.h"
#include "kit/ui/WidgetLayer.h"
#include "player/shell/ViewPlace.h"
#include "dialogs/modal_driver.h"
#include "player_fixture.h"

namespace {

// The application goes before the program's exit: the keyboard of the typed edits relies on it.
QApplication& app() { return OffscreenApp(); }

class Widgets : public PlayerNet {
 protected:
  void SetUp() override {
    app();
    PlayerNet::SetUp();
    ui = std::make_unique<kitui::WidgetLayer>();
    ui->build(OMinst_obj, std::string(OXU_BUILD_DIR) + "/runtime/pixmaps");
    seti(kShell + "visible", 1);
    ui->sync();
  }
  void TearDown() override {
    ui.reset();
    PlayerNet::TearDown();
  }
  QWidget* w(const std::string& path) { return ui->widget_of(path.c_str()); }
  const std::string kShell = "Application.Playback_TAVO.ViewUI.Shell.";
  const std::string kBar = "Application.Playback_TAVO.ViewUI.FlipbookControls.";
  std::unique_ptr<kitui::WidgetLayer> ui;
};

TEST_F(Widgets, MainWindowShowsTitleBarAndPlaceholderView) {
  QWidget* shell = w("Application.Playback_TAVO.ViewUI.Shell");
  ASSERT_NE(shell, nullptr);
  EXPECT_TRUE(shell->isVisible());
  EXPECT_EQ(shell->windowTitle().toStdString(), "Tavo Model Player");
  EXPECT_EQ(geti(kShell + "visible"), 1);
  QApplication::processEvents();
  int height = shell->height();
  QWidget* bar = w(kBar + "control_panel");
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->geometry(), QRect(0, height - 39, shell->width(), 39));
  for (const char* name : {"info_KDV", "OpenPlay_KDV", "screen_capture_btn", "curFrame_lbl", "curFrame", "topView_btn",
                           "fullscreen_toggle", "help_btn"}) {
    QWidget* c = w(kBar + name);
    ASSERT_NE(c, nullptr) << name;
    EXPECT_TRUE(c->isVisible()) << name;
    EXPECT_EQ(c->parentWidget(), bar) << name;
  }
  auto* open = qobject_cast<QAbstractButton*>(w(kBar + "OpenPlay_KDV"));
  ASSERT_NE(open, nullptr);
  EXPECT_FALSE(open->icon().isNull()) << "the bar buttons show their pictures";
  EXPECT_EQ(w(kBar + "Play_KDV")->isVisible() + w(kBar + "Play_KDV_inactive")->isVisible(), 1);
  EXPECT_EQ(qobject_cast<QLabel*>(w(kBar + "curFrame_lbl"))->text().toStdString(), "State 0 of 0");
  QWidget* view = w("Application.Playback_TAVO.Iscene.View.ViewUI.ViewWindow");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->geometry(), QRect(0, 0, shell->width(), height - 39));
}

TEST_F(Widgets, InfoToggleOpensTheLeftPanel) {
  QApplication::processEvents();
  auto* info = qobject_cast<QAbstractButton*>(w(kBar + "info_KDV"));
  ASSERT_NE(info, nullptr);
  info->click();
  EXPECT_EQ(geti(kBar + "info_KDV.set"), 1);
  EXPECT_EQ(geti("Application.Playback_TAVO.control_panelUI.control_width"), 298);
  QWidget* view = w("Application.Playback_TAVO.Iscene.View.ViewUI.ViewWindow");
  EXPECT_EQ(view->x(), 298);
  QWidget* frame = w("Application.Playback_TAVO.control_panelUI.filename_frm");
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->isVisible());
  EXPECT_EQ(frame->width(), 298 - 10 - geti("Application.Playback_TAVO.control_panelUI.slider_width"));
  info->click();
  EXPECT_EQ(view->x(), 0);
  EXPECT_FALSE(frame->isVisible());
}

TEST_F(Widgets, ClosingTheMainWindowEndsTheLoop) {
  EXPECT_FALSE(uruzuzu::EventLoop::get().exiting());
  w("Application.Playback_TAVO.ViewUI.Shell")->close();
  EXPECT_EQ(geti(kShell + "visible"), 0);
  EXPECT_TRUE(uruzuzu::EventLoop::get().exiting());
}

TEST_F(Widgets, HiddenWindowsAreMadeWhenFirstShown) {
  const std::string edit = "Application.Playback_TAVO.Uscene_editor.edit_shell";
  const std::string config = "Application.Playback_TAVO.configureUI.shell";
  EXPECT_FALSE(ui->made(at(edit)));
  EXPECT_EQ(w(edit), nullptr);
  EXPECT_EQ(w("Application.Playback_TAVO.Uscene_editor.advanced_radio"), nullptr);
  EXPECT_FALSE(ui->made(at(config)));
  EXPECT_TRUE(ui->made(at("Application.Playback_TAVO.ViewUI.Shell")));
  // The left panel's controls wait for the panel, the other editors' panels for their choice.
  EXPECT_FALSE(ui->made(at("Application.Playback_TAVO.control_panelUI.filename_lbl")));
  EXPECT_FALSE(ui->made(at("Application.Playback_TAVO.Az_El.AZ90")));
  seti(kBar + "info_KDV.set", 1);
  ui->sync();
  for (const char* path : {"Application.Playback_TAVO.control_panelUI.filename_lbl", "Application.Playback_TAVO.Az_El.AZ90"}) {
    ASSERT_TRUE(ui->made(at(path))) << path;
    EXPECT_TRUE(w(path)->isVisible()) << path;
  }

  seti("Application.Playback_TAVO.control_panelUI.view_settings_toggle.set", 1);
  ui->sync();
  ASSERT_TRUE(ui->made(at(edit)));
  QWidget* shell = w(edit);
  ASSERT_NE(shell, nullptr);
  EXPECT_TRUE(shell->isVisible());
  EXPECT_EQ(shell->windowTitle().toStdString(), "Playback_TAVO: Advanced Settings");
  EXPECT_NE(w("Application.Playback_TAVO.Uscene_editor.advanced_radio"), nullptr);
  EXPECT_FALSE(ui->made(at(config))) << "only the window shown is made";
  EXPECT_TRUE(ui->made(at("Application.Playback_TAVO.Uscene_editor.View_Editor.IUI.General.IUI.aspect_option")));
  EXPECT_FALSE(ui->made(at("Application.Playback_TAVO.Uscene_editor.Camera_Editor.Camera_panel.fov_field")));
  // Hidden again, it keeps its widgets.
  seti("Application.Playback_TAVO.control_panelUI.view_settings_toggle.set", 0);
  ui->sync();
  EXPECT_FALSE(shell->isVisible());
  EXPECT_EQ(w(edit), shell);
}

double real_element(const std::string& path, int index) {
  double v = -999.0;
  EXPECT_EQ(OMget_rarray_val(at(path), index, &v), 1) << path;
  return v;
}

// The panels of the view, camera, track, object and light editors: each shows while its choice
// is made, and its controls write the editors' values.
TEST_F(Widgets, AdvancedSettingsPanelsEditTheirValues) {
  const std::string P = "Application.Playback_TAVO.";
  const std::string E = P + "Uscene_editor.";
  seti(P + "control_panelUI.view_settings_toggle.set", 1);
  ui->sync();
  const std::string panels[] = {E + "View_Editor.IUI.General.general_panel", E + "Camera_Editor.Camera_panel.camera_panel",
                                E + "Track_Editor.Track_panel.track_panel", E + "Object_Editor.Object_panel.object_panel",
                                E + "Light_Editor.Light_panel.light_panel"};
  auto* editors = qobject_cast<QComboBox*>(w(E + "editor_options"));
  ASSERT_NE(editors, nullptr);
  EXPECT_EQ(editors->count(), 4);
  for (int choice = 0; choice < 5; ++choice) {
    if (choice < 4) {
      seti(E + "advanced_radio.selectedItem", 0);
      editors->activated(choice);  // as the user's choice
    } else {
      seti(E + "advanced_radio.selectedItem", 1);
    }
    ui->sync();
    for (int i = 0; i < 5; ++i) {
      QWidget* panel = w(panels[i]);
      if (i == choice) {
        ASSERT_NE(panel, nullptr) << panels[i];
        EXPECT_TRUE(panel->isVisible()) << panels[i];
      } else {
        EXPECT_TRUE(panel == nullptr || !panel->isVisible()) << "choice " << choice << ", " << panels[i];
      }
    }
    EXPECT_EQ(editors->isVisible(), choice < 4);
  }

  // The editor's panel shown, as the user chooses it, and the keyboard in `field`.
  const auto edit_in = [&](int editor, QWidget* field) {
    seti(E + "advanced_radio.selectedItem", 0);
    editors->activated(editor);
    ui->sync();
    ASSERT_TRUE(field->isVisible()) << field->objectName().toStdString();
    field->setFocus(Qt::TabFocusReason);
  };
  struct FieldCase {
    int editor;  // the editor choice that shows its panel
    std::string field;
    double value;
    std::string bound;  // a value, or "<array>[<index>]"
  };
  // (The field of view follows, once perspective is on.)
  const FieldCase fields[] = {
      {1, E + "Camera_Editor.Camera_panel.from_z_field", 20.0, E + "Camera_Editor.GDcamera_edit.from_z"},
      {1, E + "Camera_Editor.Camera_panel.back_field", 150.0, E + "Camera_Editor.GDcamera_edit.back"},
      {2, E + "Track_Editor.Track_panel.wheel_scale", 2.5, E + "Track_Editor.xform_wheel.scale"},
      {3, E + "Object_Editor.Object_panel.diffuse_field", 0.25, P + "Iscene.Top.Props.material[1]"},
      {0, E + "View_Editor.IUI.General.IUI.ViewerWidth", 800, E + "View_Editor.IUI.General.IUI.ViewerSetSize.width"},
  };
  const auto type_into = [&](const FieldCase& c) {
    auto* f = qobject_cast<QDoubleSpinBox*>(w(c.field));
    ASSERT_NE(f, nullptr) << c.field;
    // Typed, as the user does, and Enter.
    edit_in(c.editor, f);
    f->selectAll();
    QTest::keyClicks(f, QString::number(c.value));
    QTest::keyClick(f, Qt::Key_Return);
    auto open = c.bound.find('[');
    double got = open == std::string::npos ? getr(c.bound)
                                           : real_element(c.bound.substr(0, open), std::stoi(c.bound.substr(open + 1)));
    EXPECT_NEAR(got, c.value, 1e-4) << c.field;
  };
  for (const FieldCase& c : fields) type_into(c);

  struct ToggleCase {
    std::string toggle;
    std::string bound;
  };
  const ToggleCase toggles[] = {
      {E + "Camera_Editor.Camera_panel.perspective_toggle", E + "Camera_Editor.GDcamera_edit.perspec"},
      {E + "Camera_Editor.Camera_panel.auto_norm_toggle", E + "Camera_Editor.GDcamera_edit.auto_norm"},
      {E + "Light_Editor.Light_panel.light3_on", P + "Iscene.Lights.Light2.state"},
  };
  for (const ToggleCase& c : toggles) {
    auto* t = qobject_cast<QAbstractButton*>(w(c.toggle));
    ASSERT_NE(t, nullptr) << c.toggle;
    int before = geti(c.bound);
    t->click();
    EXPECT_EQ(geti(c.bound), before == 0 ? 1 : 0) << c.toggle;
  }
  EXPECT_TRUE(w(E + "Camera_Editor.Camera_panel.fov_field")->isEnabled()) << "the field of view while perspective is on";
  type_into({1, E + "Camera_Editor.Camera_panel.fov_field", 30.5, E + "Camera_Editor.GDcamera_edit.fov"});

  // The background sliders write the view's colour; the renderer menu the view's renderer.
  auto* green = qobject_cast<QSlider*>(w(E + "View_Editor.IUI.General.IUI.back_green"));
  ASSERT_NE(green, nullptr);
  green->setValue(50);
  EXPECT_NEAR(real_element(P + "Iscene.View.View.back_col", 1), 0.5, 1e-6);
  auto* renderer = qobject_cast<QComboBox*>(w(E + "View_Editor.IUI.General.IUI.renderer_options"));
  ASSERT_NE(renderer, nullptr);
  renderer->activated(0);
  EXPECT_EQ(geti(P + "Iscene.View.View.renderer"), 0);

  // The current object's name is shown; a name written selects that object, or nothing.
  auto* object = qobject_cast<QLineEdit*>(w(E + "Object_Editor.Object_panel.curr_obj_text"));
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->text().toStdString(), "Top");
  edit_in(3, object);
  object->selectAll();
  QTest::keyClicks(object, "Nothing");
  QTest::keyClick(object, Qt::Key_Return);
  EXPECT_EQ(geti(E + "View_Editor.GDobj_sel.curobj_index"), -1);
  EXPECT_EQ(gets(E + "View_Editor.GDobj_sel.curr_obj"), "");
  object->selectAll();
  QTest::keyClicks(object, "Top");
  QTest::keyClick(object, Qt::Key_Return);
  EXPECT_EQ(geti(E + "View_Editor.GDobj_sel.curobj_index"), 0);

  // The light editor's button raises the light transform of the track editor.
  auto* transform = qobject_cast<QAbstractButton*>(w(E + "Light_Editor.Light_panel.transform_light_btn"));
  ASSERT_NE(transform, nullptr);
  int count = geti(E + "Light_Editor.IUI.General.IUI.Transform_int");
  transform->click();
  uruzuzu::EventLoop::get().process();
  EXPECT_EQ(geti(E + "Light_Editor.IUI.General.IUI.Transform_int"), count + 1);
}

TEST_F(Widgets, ViewPlaceMakesNoRendererForAnEmptyScene) {
  auto* view = static_cast<GDview*>(GDget_local(at("Application.Playback_TAVO.Iscene.View.View"), GDview_init));
  ASSERT_NE(view, nullptr);
  QWidget* place = w("Application.Playback_TAVO.Iscene.View.ViewUI.ViewWindow");
  ASSERT_NE(place, nullptr);
  ViewPlace vp(view, place);
  vp.resize(40, 30);
  seti("Application.Playback_TAVO.Iscene.View.View.renderer", 1);
  seti("Application.Playback_TAVO.Iscene.View.View.refresh", 1);
  uruzuzu::EventLoop::get().process();
  QApplication::processEvents();
  EXPECT_EQ(vp.view_window(), nullptr) << "nothing to draw: no renderer yet";
  QImage shown = vp.grab().toImage();
  EXPECT_EQ(shown.pixelColor(20, 15), QColor(0, 0, 0)) << "the view's background colour";
}

}  // namespace
