// Numbers typed into the player's fields or given by a view script are held to the ranges of the
// controls that show them, and what a field shows is what the view uses: one table of {control,
// typed or scripted value} -> {shown, used}, typed into the real fields and played from real
// script files, over the player's network with its widgets offscreen and a model on show. A
// script value that is no number is refused with a console line, and the view's matrix stays
// finite and the player idle after it.
#include <QAbstractSpinBox>
#include <QApplication>
#include <QScreen>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/gd/gd.h"
#include "kit/gd/gd_draw.h"
#include "dialogs/modal_driver.h"
#include "kit/ui/KitWidgets.h"
#include "kit/ui/WidgetLayer.h"
#include "model_files.h"
#include "player/modules/CameraControl.h"
#include "player/modules/ScriptCommands.h"
#include "player/modules/ScriptStorage.h"
#include "player/shell/Oxu4AVBinding.h"
#include "player_fixture.h"
#include "unshown_dialogs.h"
#include "triangle_book.h"

namespace {

const std::string P = "Application.Playback_TAVO.";

std::uint32_t fake_now() { return 1000; }
void fake_sleep(unsigned) {}

class HeldValues : public PlayerNet {
 protected:
  void SetUp() override {
    OffscreenApp();
    close_dialogs_unshown();
    SetScriptClock(&fake_now, &fake_sleep);
    PlayerNet::SetUp();
    trianglebook::load(dir, P);
    view = static_cast<GDview*>(GDget_local(at(P + "Iscene.View.View"), nullptr));
    ASSERT_NE(view, nullptr);
    ui = std::make_unique<kitui::WidgetLayer>();
    ui->build(OMinst_obj, std::string(OXU_BUILD_DIR) + "/runtime/pixmaps");
    seti(P + "ViewUI.Shell.width", 1280);
    seti(P + "ViewUI.Shell.height", 740);
    seti(P + "ViewUI.Shell.visible", 1);
    seti(P + "ViewUI.FlipbookControls.info_KDV.set", 1);
    setr(P + "control_panelUI.delay.value", 0.0);
    sync();
  }
  void TearDown() override {
    ui.reset();
    PlayerNet::TearDown();
    SetScriptClock(nullptr, nullptr);
  }
  void sync() {
    ui->sync();
    QApplication::processEvents();
    ui->sync();
  }
  QWidget* w(const std::string& path) { return ui->widget_of((P + path).c_str()); }
  // Types `text` into the field as a user does (its old text selected first) and presses Enter.
  void type(const std::string& field, const std::string& text) {
    auto* f = qobject_cast<QAbstractSpinBox*>(w(field));
    ASSERT_NE(f, nullptr) << field;
    ASSERT_TRUE(f->isEnabled()) << field;
    f->setFocus();
    f->selectAll();
    QTest::keyClicks(f, QString::fromStdString(text));
    QTest::keyClick(f, Qt::Key_Return);
    sync();
  }
  // Plays a script file to its end (Once), as the script list hands one over.
  void play(const std::string& text) {
    testing::internal::CaptureStdout();
    sets(P + "Animator.filename", dir.file("script" + std::to_string(++scripts) + ".kdv", text));
    for (int i = 0; i < 20 && geti(P + "Animator.PlayKDV.isPlaying") == 1; ++i) uruzuzu::EventLoop::get().process();
    console = testing::internal::GetCapturedStdout();
    sync();
  }
  std::string shown(const std::string& control) {
    QWidget* c = w(control);
    if (auto* f = qobject_cast<QAbstractSpinBox*>(c)) return f->text().toStdString();
    if (auto* l = qobject_cast<QLabel*>(c)) return l->text().toStdString();
    return "<no field or label " + control + ">";
  }
  // The matrix that places the model.
  std::vector<float> model() {
    std::vector<gd::DrawItem> items;
    gd::collect_view(view, items);
    if (items.empty()) return {};
    return std::vector<float>(items[0].state.model, items[0].state.model + 16);
  }
  GDview* view = nullptr;
  std::unique_ptr<kitui::WidgetLayer> ui;
  modelfiles::TempDir dir{"held"};
  int scripts = 0;
  std::string console;
};

TEST_F(HeldValues, TypedAndScriptedNumbersShowWhatTheViewUses) {
  // The panel's value that the view takes, which the same value written in range must give too.
  auto panel = [](const char* name) { return [name] { return getr(P + "Az_El." + name); }; };
  auto fov = [this] { return gd::GDheld_fov(view->cameras[0]->fov); };
  const struct Case {
    const char* what;
    int page;  // of the control panel: 0 Az-El, 2 Settings
    std::function<void()> give;
    std::string control;  // the field or label that shows it
    std::string shown;
    std::function<double()> used;
    double want;
    std::string value;  // the panel's value to write in range for the same matrix ("" for none)
  } cases[] = {
      {"elevation typed 100", 0, [&] { type("Az_El.UIelev_field", "100"); }, "Az_El.UIelev_field", "90.0",
       panel("elevVal"), 90.0, "elevVal"},
      {"elevation typed -95.5", 0, [&] { type("Az_El.UIelev_field", "-95.5"); }, "Az_El.UIelev_field", "-90.0",
       panel("elevVal"), -90.0, "elevVal"},
      {"elevation scripted 100", 0, [&] { play("INIT\nSET_VIEW 30 100 1 0\nINIT_END\n"); }, "Az_El.UIelev_field",
       "90.0", panel("elevVal"), 90.0, "elevVal"},
      {"azimuth typed 5000", 0, [&] { type("Az_El.UIazimuth_field", "5000"); }, "Az_El.UIazimuth_field", "1080.0",
       panel("aziVal"), 1080.0, "aziVal"},
      {"azimuth typed 1e9", 0, [&] { type("Az_El.UIazimuth_field", "1e9"); }, "Az_El.UIazimuth_field", "1080.0",
       panel("aziVal"), 1080.0, "aziVal"},
      {"azimuth typed 2.5E2", 0, [&] { type("Az_El.UIazimuth_field", "2.5E2"); }, "Az_El.UIazimuth_field", "250.0",
       panel("aziVal"), 250.0, "aziVal"},
      // A comma that groups digits makes no number here: the field keeps its value.
      {"azimuth typed 0,5", 0, [&] { type("Az_El.UIazimuth_field", "0,5"); }, "Az_El.UIazimuth_field", "180.0",
       panel("aziVal"), 180.0, "aziVal"},
      {"azimuth typed -5000", 0, [&] { type("Az_El.UIazimuth_field", "-5000"); }, "Az_El.UIazimuth_field", "-720.0",
       panel("aziVal"), -720.0, "aziVal"},
      {"scale typed 40", 0, [&] { type("Az_El.scale_field", "40"); }, "Az_El.scale_field", "25.00", panel("scaleVal"),
       25.0, "scaleVal"},
      {"roll typed 500", 0, [&] { type("Az_El.roll", "500"); }, "Az_El.roll", "360.0", panel("rollVal"), 360.0,
       "rollVal"},
      {"spin steps typed -90", 0, [&] { type("Az_El.Spin_inc", "-90"); }, "Az_El.Spin_inc", "0.1",
       [] { return getr(P + "Az_El.loop_spin_cw.incr") * 3.6; }, 0.1, ""},
      {"spin steps typed 400", 0, [&] { type("Az_El.Spin_inc", "400"); }, "Az_El.Spin_inc", "90.0",
       [] { return getr(P + "Az_El.loop_spin_cw.incr") * 3.6; }, 90.0, ""},
      {"perspective typed 500", 2, [&] { type("control_panelUI.fov_field", "500"); }, "control_panelUI.fov_field",
       "170.000", fov, 170.0, ""},
      {"perspective typed -30", 2, [&] { type("control_panelUI.fov_field", "-30"); }, "control_panelUI.fov_field",
       "1.000", fov, 1.0, ""},
      {"perspective typed 179", 2, [&] { type("control_panelUI.fov_field", "179"); }, "control_panelUI.fov_field",
       "170.000", fov, 170.0, ""},
      {"perspective scripted 0.5", 2, [&] { play("INIT\nPERSPECTIVE 0.5\nINIT_END\n"); }, "control_panelUI.fov_field",
       "1.000", fov, 1.0, ""},
      {"delay scripted -1", 0, [&] { play("INIT\nSET_DELAY -1\nINIT_END\n"); }, "control_panelUI.delay_label",
       "Delay (Seconds):  0.00", [] { return getr(P + "geom_player.georepParam.delay"); }, 0.0, ""},
      {"delay scripted 7", 0, [&] { play("INIT\nSET_DELAY 7\nINIT_END\n"); }, "control_panelUI.delay_label",
       "Delay (Seconds):  3.00", [] { return getr(P + "geom_player.georepParam.delay"); }, 3000.0, ""},
  };
  seti(P + "control_panelUI.perspective_toggle.set", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row from the same start: the view from the top, the camera's own angle.
    for (const auto& [value, first] : {std::pair{"aziVal", 180.0}, {"elevVal", 90.0}, {"scaleVal", 1.0}, {"rollVal", 0.0}})
      setr(P + "Az_El." + value, first);
    setr(P + "Uscene_editor.Camera_Editor.GDcamera_edit.fov", 45.0);
    setr(P + "control_panelUI.delay.value", 0.0);
    seti(P + "control_panelUI.control_TAVO_radio.selectedItem", c.page);
    sync();
    c.give();
    EXPECT_EQ(shown(c.control), c.shown);
    EXPECT_NEAR(c.used(), c.want, 1e-4);
    if (!c.value.empty()) {
      const std::vector<float> held = model();
      setr(P + "Az_El." + c.value, c.want);
      sync();
      EXPECT_EQ(model(), held) << "the view used the value shown";
    }
  }
  EXPECT_NE(console.find("SET_DELAY: 7 is out of its range; held to 3"), std::string::npos) << console;
}

// A number field reads what is typed as the number it writes, in the user's locale or the C one,
// or keeps its value: never a number made of part of the text ("19" of "1e9", "5" of "0,5").
TEST(NumberField, ReadsTheWholeTextInTheUsersLocaleOrKeepsItsValue) {
  OffscreenApp();
  const struct {
    QLocale locale;
    const char* typed;
    double value;
  } cases[] = {
      {QLocale::c(), "1e9", 1080.0},      {QLocale::c(), "-2.5e1", -25.0}, {QLocale::c(), "0,5", 7.0},
      {QLocale::c(), "1,000", 7.0},       {QLocale::c(), "12abc", 12.0},   {QLocale(QLocale::German), "0,5", 0.5},
      {QLocale(QLocale::German), "0.5", 0.5}, {QLocale(QLocale::German), "1e3", 1000.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale.name().toStdString() + " \"" + c.typed + "\"");
    QWidget window;
    auto* field = new kitui::KitField(&window);
    field->setLocale(c.locale);
    field->setDecimals(1);
    field->setRange(-720.0, 1080.0);
    field->setValue(7.0);
    window.show();
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, c.typed);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(field->value(), c.value);
  }
}

// A turn to an azimuth far out of range (and one that is no number) leaves the view's matrix
// finite, the ring's labels whole and the player idle.
TEST_F(HeldValues, AScriptedTurnOutOfRangeLeavesTheViewFiniteAndThePlayerIdle) {
  play("SCENE_COUNT 1\nSCENE_1\nNUMBER_OF_FRAMES 3\nROTATE 0 20 1 0 1e300 20 1 0 0\nSCENE_1_END\n");
  EXPECT_NE(console.find("ROTATE: the end azimuth 1e+300 is out of its range; held to 1080"), std::string::npos) << console;
  EXPECT_EQ(shown("Az_El.UIazimuth_field"), "1080.0");
  EXPECT_NEAR(getr(P + "Az_El.aziVal"), 1080.0, 1e-9);
  const std::vector<float> after = model();
  ASSERT_EQ(after.size(), 16u);
  for (float v : after) EXPECT_TRUE(std::isfinite(v));
  for (const char* name : {"AZ0", "AZ345"}) {
    auto* b = qobject_cast<QPushButton*>(w(std::string("Az_El.") + name));
    ASSERT_NE(b, nullptr);
    EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()),
              b->width() - 2 * b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b))
        << name << " \"" << b->text().toStdString() << "\"";
  }
  EXPECT_EQ(qobject_cast<QPushButton*>(w("Az_El.AZ0"))->text().toStdString(), "720") << "the last turn's";

  play("INIT\nSET_VIEW nan 20 1 0\nSET_DELAY inf\nINIT_END\n");
  EXPECT_NE(console.find("SET_VIEW: \"nan\" is no number; the command is passed over"),
            std::string::npos)
      << console;
  EXPECT_NE(console.find("SET_DELAY: \"inf\" is no number"), std::string::npos) << console;
  EXPECT_NEAR(getr(P + "Az_El.aziVal"), 1080.0, 1e-9) << "refused: the view stays";
  EXPECT_EQ(model(), after);

  EXPECT_EQ(geti(P + "Animator.PlayKDV.isPlaying"), 0);
  // Idle: the event loop comes to a pass with nothing to do.
  int tasks = -1;
  for (int i = 0; i < 50 && tasks != 0; ++i) tasks = uruzuzu::EventLoop::get().process();
  EXPECT_EQ(tasks, 0);
  EXPECT_EQ(uruzuzu::EventLoop::get().process(), 0);
}

struct Flash {
  int x, y, ms;
};
std::vector<Flash> g_flashes;
int flash(int x, int y, int, int, int ms, const char*) {
  g_flashes.push_back({x, y, ms});
  return 1;
}

double element(const std::string& path, int i) {
  double v = -999.0;
  OMget_rarray_val(at(path), i, &v);
  return v;
}

// Script values out of range are held to it, and values that are no number refuse their command:
// either way with one console line for the whole play of the script.
TEST_F(HeldValues, ScriptValuesAreHeldToTheirRangesOrRefusedWithOneLine) {
  const std::string camera = P + "Uscene_editor.Camera_Editor.GDcamera_edit.";
  const std::string background = P + "Iscene.View.View.back_col";
  const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
  pFlashMessage = &flash;
  // The last flash: its time, and whether it lies on the screen.
  const auto flashed = [&] {
    if (g_flashes.empty()) return std::string("none");
    const QRect box(g_flashes.back().x, g_flashes.back().y, 400, 100);
    return std::to_string(g_flashes.back().ms) + (room.contains(box) ? " on the screen" : " off the screen");
  };
  const struct Case {
    const char* script;
    std::function<std::string()> got;
    std::string want;
    std::string line;  // said once ("" for none)
  } cases[] = {
      {"INIT\nSET_FRAME 99999\nINIT_END\n", [&] { return shown("ViewUI.FlipbookControls.curFrame_lbl"); }, "State 1 of 1",
       "SET_FRAME: 99999 is out of its range; held to 1"},
      {"INIT\nSET_FRAME -7\nINIT_END\n", [] { return std::to_string(geti(P + "geom_player.GeomRep.CCurrentFrame")); }, "0",
       "SET_FRAME: -7 is out of its range; held to 1"},
      {"INIT\nSET_BGCOL 0.25 0.5 0.75\nINIT_END\nSCENE_COUNT 1\nSCENE_1\nSET_BGCOL nan 5 -3\nSCENE_1_END\n",
       [&] { return QString::number(element(background, 1)).toStdString(); }, "0.5",
       "SET_BGCOL: \"nan\" is no number; the command is passed over"},
      {"INIT\nSET_BGCOL 0.25 5 -3\nINIT_END\n",
       [&] { return QString("%1 %2 %3").arg(element(background, 0)).arg(element(background, 1)).arg(element(background, 2)).toStdString(); },
       "0.25 1 0", "SET_BGCOL: the green 5 is out of its range; held to 1"},
      // Blanks and tabs separate; a number is the whole word, or the command is refused (the
      // view stays where the script's INIT put it).
      {"INIT\nSET_VIEW 10\t20\t1\t0\nINIT_END\n", [] { return QString::number(getr(P + "Az_El.aziVal")).toStdString(); },
       "10", ""},
      {"INIT\nSET_VIEW 10 20 1 0\nINIT_END\nSCENE_COUNT 1\nSCENE_1\nSET_VIEW 30 0,5 1 0\nSCENE_1_END\n", [] { return QString::number(getr(P + "Az_El.aziVal")).toStdString(); },
       "10", "SET_VIEW: \"0,5\" is no number; the command is passed over"},
      {"INIT\nSET_VIEW 10 20 1 0\nINIT_END\nSCENE_COUNT 1\nSCENE_1\nSET_VIEW 12abc 20 1 0\nSCENE_1_END\n", [] { return QString::number(getr(P + "Az_El.aziVal")).toStdString(); },
       "10", "SET_VIEW: \"12abc\" is no number; the command is passed over"},
      {"INIT\nSET_VIEW 10 20 1 0\nINIT_END\nSCENE_COUNT 1\nSCENE_1\nSET_VIEW 30 20 1\nSCENE_1_END\n", [] { return QString::number(getr(P + "Az_El.aziVal")).toStdString(); },
       "10", "SET_VIEW: \"30 20 1\" holds 3 values where 4 are asked for; the command is passed over"},
      // A scale of 0 or below shows nothing of the model: the view stays where it was.
      {"INIT\nSET_VIEW 10 20 1 0\nINIT_END\nSCENE_COUNT 1\nSCENE_1\nSET_VIEW 30 20 0 0\nSCENE_1_END\n", [] { return QString("%1 %2").arg(getr(P + "Az_El.aziVal")).arg(getr(P + "Az_El.scaleVal")).toStdString(); },
       "10 1", "SET_VIEW: the scale 0 shows nothing of the model; the command is passed over"},
      {"INIT\nSET_VIEW 10 20 2 0\nINIT_END\nSCENE_COUNT 1\nSCENE_1\nNUMBER_OF_FRAMES 3\nROTATE 10 20 2 0 40 20 -1 0 0\nSCENE_1_END\n", [] { return QString("%1 %2").arg(getr(P + "Az_El.aziVal")).arg(getr(P + "Az_El.scaleVal")).toStdString(); },
       "10 2", "ROTATE: the end scale -1 shows nothing of the model; the command is passed over"},
      {"INIT\nSHOW_MESSAGE 'x' 1e300\nINIT_END\n", flashed, "3600000 on the screen",
       "SHOW_MESSAGE: 1e+300 is out of its range; held to 3600"},
      // The window itself is held on the screen: the message is centred on it there.
      {"INIT\nPOSITION 4800 -31073\nSIZE 500 300\nSHOW_MESSAGE x 2\nINIT_END\n", flashed, "2000 on the screen", ""},
      {"INIT\nPAUSE 1e300\nINIT_END\n", [] { return QString::number(getr(P + "Animator.PlayKDV.Set_KDV.pause_until"), 'f', 0).toStdString(); },
       "3601000", "PAUSE: 1e+300 is out of its range; held to 3600"},
      {"INIT\nPAUSE nan\nINIT_END\n", [] { return QString::number(getr(P + "Animator.PlayKDV.Set_KDV.pause_until")).toStdString(); },
       "0", "PAUSE: \"nan\" is no number; the command is passed over"},
      {"SCENE_COUNT 1\nSCENE_1\nNUMBER_OF_FRAMES 3\nFLYTHROUGH\n2 0 0 1 1e300\n0 0 0\n1 0 0\nFLYTHROUGH_END\nSCENE_1_END\n",
       [&] { return QString("%1 %2").arg(getr(camera + "from_z")).arg(element(camera + "from", 2)).toStdString(); },
       "48 48", "FLYTHROUGH: the eye distance 1e+300 is out of its range; held to 48"},
      {"SCENE_COUNT 1\nSCENE_1\nNUMBER_OF_FRAMES 3\nFLYTHROUGH\n2 0 1e300 1 5\n0 0 0\n1 0 0\nFLYTHROUGH_END\nSCENE_1_END\n",
       [] { return std::isfinite(getr(P + "Az_El.elevVal")) ? "finite" : "not finite"; }, "finite",
       "FLYTHROUGH: the tilt 1e+300 is out of its range; held to 360"},
      {"SCENE_COUNT 1\nSCENE_1\nNUMBER_OF_FRAMES 3\nFLYTHROUGH\n2 0 0 1 5\n1e300 0 0\n0 0 0\nFLYTHROUGH_END\nSCENE_1_END\n",
       [] {
         ObjectHandle group(at(P + "Animator.PlayKDV"));
         FlyPathList* paths = GetKDVPaths(group);
         return paths == nullptr || paths->size < 2 || paths->data[1] == nullptr ? std::string("no path")
                                                                                : QString::number(paths->data[1]->x.data[0]).toStdString();
       },
       "9", "FLYTHROUGH: points beyond the model's room are held to it: point 1 x 1e+300 to 9"},
      // Two far points: one line for the command, naming each point and axis held.
      {"SCENE_COUNT 1\nSCENE_1\nNUMBER_OF_FRAMES 3\nFLYTHROUGH\n3 0 0 1 5\n0 0 0\n1e6 -1e6 0\n0 2e6 0\nFLYTHROUGH_END\n"
       "SCENE_1_END\n",
       [this] { return std::to_string(std::count(console.begin(), console.end(), '\n')); }, "1",
       "FLYTHROUGH: points beyond the model's room are held to it: point 2 x 1e+06 to 9, y -1e+06 to -3; point 3 y 2e+06 "
       "to 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    g_flashes.clear();
    play(c.script);
    EXPECT_EQ(c.got(), c.want);
    if (!c.line.empty()) {
      const std::size_t first = console.find(c.line);
      EXPECT_NE(first, std::string::npos) << console;
      EXPECT_EQ(console.find(c.line, first + 1), std::string::npos) << "said once\n" << console;
    }
  }
  pFlashMessage = nullptr;
  // The Eye Distance field offers the same range.
  EXPECT_EQ(getr(P + "Uscene_editor.Camera_Editor.Camera_panel.from_z_field.min"), kEyeDistanceMin);
  EXPECT_EQ(getr(P + "Uscene_editor.Camera_Editor.Camera_panel.from_z_field.max"), kEyeDistanceMax);
}

}  // namespace
