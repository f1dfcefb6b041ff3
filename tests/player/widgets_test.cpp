// The widget layer over the restored network, without a display (offscreen): the main window's
// title and controls, the info toggle opening the left panel at 298, closing the main window
// ending the loop, hidden windows made when first shown, the advanced settings panels, the view's
// place before the scene has anything to draw.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextCursor>
#include <QScreen>
#include <QSlider>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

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
  EXPECT_EQ(shell->windowTitle().toStdString(), "Tavo Model Player: Advanced Settings");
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

// Chooses item `index` of a list as a user does: opens the list and clicks the item.
void choose(QComboBox* list, int index) {
  list->showPopup();
  ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; })) << "the list opens";
  QAbstractItemView* view = list->view();
  const QModelIndex item = view->model()->index(index, list->modelColumn());
  view->scrollTo(item);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(item).center());
  ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; })) << "the click closes it";
  ASSERT_EQ(list->currentIndex(), index);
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
      choose(editors, choice);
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
    choose(editors, editor);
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
  choose(renderer, 0);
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

// Esc pressed in a window, as the window system hands a key to the active window. (A window
// that closed before gives the keyboard back to its owner first.)
void press_escape(QWidget* window) {
  ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeWindow() != nullptr; }));
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }));
  QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
}

// Without a window manager (as offscreen) a dialog has no frame to close it by: Esc, its Close
// button and the button that opened it close it.
TEST_F(Widgets, TheSettingsDialogClosesByEscItsCloseButtonAndItsOwnButtonAgain) {
  const std::string P = "Application.Playback_TAVO.";
  seti(kBar + "info_KDV.set", 1);
  seti(P + "control_panelUI.control_TAVO_radio.selectedItem", 2);
  ui->sync();
  auto* open = qobject_cast<QAbstractButton*>(w(P + "control_panelUI.config_settings"));
  ASSERT_NE(open, nullptr);
  ASSERT_TRUE(open->isVisible());
  auto shown = [&] {
    QWidget* dialog = w(P + "configureUI.shell");
    return dialog != nullptr && dialog->isVisible();
  };
  auto closes = [&](const char* how, const std::function<void(QWidget*)>& act) {
    SCOPED_TRACE(how);
    open->click();
    ASSERT_TRUE(shown());
    QWidget* dialog = w(P + "configureUI.shell");
    act(dialog);
    uruzuzu::EventLoop::get().process();
    ui->sync();
    EXPECT_FALSE(shown());
    EXPECT_EQ(geti(P + "control_panelUI.config_settings.do"), 0);
  };
  closes("Esc", [](QWidget* dialog) { press_escape(dialog); });
  closes("Configure Settings again", [&](QWidget*) { open->click(); });
  closes("Close", [&](QWidget*) {
    auto* close = qobject_cast<QAbstractButton*>(w(P + "configureUI.close_btn"));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text().toStdString(), "Close");
    close->click();
  });
  // The advanced settings window closes by Esc too.
  seti(P + "control_panelUI.view_settings_toggle.set", 1);
  ui->sync();
  QWidget* advanced = w(P + "Uscene_editor.edit_shell");
  ASSERT_NE(advanced, nullptr);
  ASSERT_TRUE(advanced->isVisible());
  press_escape(advanced);
  EXPECT_FALSE(advanced->isVisible());
  EXPECT_EQ(geti(P + "control_panelUI.view_settings_toggle.set"), 0) << "its toggle shows it closed";
}

// Esc while a drop-down list of Settings or Advanced Settings is open closes the list and leaves
// the window open with the keyboard; the next Esc closes the window.
TEST_F(Widgets, EscClosesAnOpenListBeforeItsWindow) {
  const std::string P = "Application.Playback_TAVO.";
  const struct {
    const char* window;
    const char* shows;  // the value that shows it
  } windows[] = {{"configureUI.shell", "control_panelUI.config_settings.do"},
                 {"Uscene_editor.edit_shell", "control_panelUI.view_settings_toggle.set"}};
  for (const auto& c : windows) {
    SCOPED_TRACE(c.window);
    seti(P + c.shows, 1);
    ui->sync();
    QWidget* window = w(P + c.window);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->isVisible());
    QComboBox* list = nullptr;
    for (QComboBox* combo : window->findChildren<QComboBox*>())
      if (combo->isVisible() && combo->isEnabled()) {
        list = combo;
        break;
      }
    ASSERT_NE(list, nullptr);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }));
    list->setFocus(Qt::TabFocusReason);
    list->showPopup();
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }));
    QWidget* popup = QApplication::activePopupWidget();
    QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : popup, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; })) << "Esc closes the list";
    uruzuzu::EventLoop::get().process();
    ui->sync();
    EXPECT_TRUE(window->isVisible()) << "and not its window";
    EXPECT_EQ(geti(P + c.shows), 1);
    press_escape(window);
    uruzuzu::EventLoop::get().process();
    ui->sync();
    EXPECT_FALSE(window->isVisible()) << "the next Esc closes the window";
    EXPECT_EQ(geti(P + c.shows), 0);
  }
}

// The startup place and size fields of the settings dialog hold the screen's range, whatever is
// typed into them: a number out of the range is brought to its nearest limit (place on the
// screen, size from the main window's least to the screen's), one inside it is kept.
TEST_F(Widgets, TheStartupPlaceAndSizeFieldsHoldTheScreensRange) {
  const std::string P = "Application.Playback_TAVO.";
  const std::string C = P + "configureUI.";
  seti(P + "control_panelUI.config_settings.do", 1);
  seti(C + "config_options.window_settings", 2);  // the user chooses "Set Size/Pos"
  ui->sync();
  const int width = geti("UIdisplay.width"), height = geti("UIdisplay.height");
  ASSERT_GT(width, 360);
  ASSERT_GT(height, 300);
  const struct {
    const char* field;
    const char* value;
    int least, most;
  } fields[] = {{"start_x_field", "start_x", 0, width - 1},   {"start_y_field", "start_y", 0, height - 1},
                {"start_w_field", "start_w", 360, width},     {"start_h_field", "start_h", 240, height}};
  for (const auto& f : fields) {
    auto* field = qobject_cast<QDoubleSpinBox*>(w(C + f.field));
    ASSERT_NE(field, nullptr) << f.field;
    ASSERT_TRUE(field->isVisible() && field->isEnabled()) << f.field;
    const struct {
      const char* typed;
      int stored;
    } inputs[] = {{"99999", f.most}, {"-99999", f.least}, {"20000", f.most}, {"-5", f.least},
                  {"300", std::clamp(300, f.least, f.most)}, {"0", f.least}};
    for (const auto& in : inputs) {
      field->setFocus(Qt::TabFocusReason);
      field->selectAll();
      QTest::keyClicks(field, in.typed);
      QTest::keyClick(field, Qt::Key_Return);
      EXPECT_EQ(geti(C + "config_options." + f.value), in.stored) << f.field << " " << in.typed;
    }
  }
}

// The main window keeps its least size, at which the bar's controls stand apart, and a place
// and size the network gives it are fitted to the screen.
TEST_F(Widgets, TheMainWindowKeepsToTheScreenAndItsLeastSize) {
  QWidget* shell = w("Application.Playback_TAVO.ViewUI.Shell");
  const QRect screen = shell->screen()->availableGeometry();
  auto place = [&](int x, int y, int width, int height) {
    seti(kShell + "x", x);
    seti(kShell + "y", y);
    seti(kShell + "width", width);
    seti(kShell + "height", height);
    ui->sync();
    QApplication::processEvents();
    return shell->geometry();
  };
  EXPECT_EQ(place(10, 20, 300, 200), QRect(10, 20, 360, 240));
  // The bar's controls at the least size: none covers another.
  std::vector<QWidget*> controls;
  for (const char* name : {"info_KDV", "OpenPlay_KDV", "screen_capture_btn", "Play_KDV", "Play_KDV_inactive",
                           "curFrame_lbl", "curFrame", "topView_btn", "fullscreen_toggle", "help_btn"})
    if (QWidget* c = w(kBar + name); c != nullptr && c->isVisible()) controls.push_back(c);
  ASSERT_EQ(controls.size(), 9u);
  for (std::size_t i = 0; i < controls.size(); ++i) {
    EXPECT_TRUE(controls[i]->parentWidget()->rect().contains(controls[i]->geometry())) << controls[i]->objectName().toStdString();
    for (std::size_t j = i + 1; j < controls.size(); ++j)
      EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
          << controls[i]->objectName().toStdString() << " covers " << controls[j]->objectName().toStdString();
  }
  EXPECT_GE(w(kBar + "curFrame")->width(), 40);
  // Off the screen, larger than it, of no size: the window ends on the screen.
  for (const QRect& r : {QRect(screen.right() + 500, 30, 400, 300), QRect(-500, -500, 400, 300),
                         QRect(5000, 4000, 20000, -5)}) {
    const QRect g = place(r.x(), r.y(), r.width(), r.height());
    EXPECT_TRUE(screen.contains(g)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    EXPECT_GE(g.width(), 360);
    EXPECT_GE(g.height(), 240);
  }
}

// A long note scrolls to its last line and not further than a view past it.
TEST_F(Widgets, TheNotesScrollNoFurtherThanTheirEnd) {
  const std::string P = "Application.Playback_TAVO.";
  std::string note;
  for (int i = 0; i < 120; ++i) note += "The model shows the heads of layer " + std::to_string(i) + " after the wells start. ";
  sets(P + "geom_player.LoadFile.notes", note);
  seti(kBar + "info_KDV.set", 1);
  seti(P + "control_panelUI.control_TAVO_radio.selectedItem", 1);
  ui->sync();
  QApplication::processEvents();
  auto* area = qobject_cast<QScrollArea*>(w(P + "control_panelUI.notes_scr_win"));
  auto* edit = qobject_cast<QPlainTextEdit*>(w(P + "control_panelUI.notes"));
  ASSERT_NE(area, nullptr);
  ASSERT_NE(edit, nullptr);
  ASSERT_TRUE(edit->isVisible());
  ASSERT_EQ(edit->toPlainText().toStdString(), note);
  QTextCursor end(edit->document());
  end.movePosition(QTextCursor::End);
  const int text_end = edit->viewport()->mapTo(area->widget(), edit->cursorRect(end).bottomLeft()).y();
  const int scrolled = area->widget()->height();
  EXPECT_GT(text_end, area->viewport()->height()) << "a note longer than the view";
  EXPECT_GE(scrolled, text_end) << "the last line can be reached";
  EXPECT_LE(scrolled - text_end, area->viewport()->height()) << "no further than a view past the end";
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
