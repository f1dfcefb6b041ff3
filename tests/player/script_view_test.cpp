// View scripts that ask for extreme poses and fly-throughs on a loaded model, drawn by the software
// renderer: whatever the numbers, the model is on the picture after the script, a rotation that is
// none is refused with one line, and the eye distance of a fly-through does not carry into the
// next script.
#include <QAbstractSpinBox>
#include <QImage>
#include <QTest>
#include <cmath>
#include <string>
#include <vector>

#include "dialogs/modal_driver.h"
#include "kit/gd/gd_modules.h"
#include "kit/gd/gd_soft.h"
#include "kit/ui/WidgetLayer.h"
#include "model_files.h"
#include "player/modules/ScriptCommands.h"
#include "player/shell/Oxu4AVBinding.h"
#include "player_fixture.h"
#include "triangle_book.h"

namespace {

const std::string P = "Application.Playback_TAVO.";
const std::string K = P + "Animator.PlayKDV.";
const std::string kEye = P + "Uscene_editor.Camera_Editor.GDcamera_edit.from_z";

std::uint32_t now() { return 1000; }
void no_wait(unsigned) {}

std::vector<std::string> g_flashes;
int flash(int, int, int, int, int, const char* text) {
  g_flashes.emplace_back(text);
  return 1;
}

class ScriptView : public PlayerNet {
 protected:
  void SetUp() override {
    SetScriptClock(&now, &no_wait);
    pFlashMessage = &flash;
    PlayerNet::SetUp();
    trianglebook::load(dir, P);
    view = static_cast<GDview*>(GDget_local(at(P + "Iscene.View.View"), nullptr));
    ASSERT_NE(view, nullptr);
  }
  void TearDown() override {
    PlayerNet::TearDown();
    SetScriptClock(nullptr, nullptr);
    pFlashMessage = nullptr;
  }
  // Plays a script of one scene to its end (Once) and gives what the console said.
  std::string play_scene(const std::string& scene, const std::string& name) {
    seti(P + "control_panelUI.RunOption_KDV.selectedItem", 0);
    testing::internal::CaptureStdout();
    sets(P + "Animator.filename", dir.file(name, "SCENE_COUNT 1\nSCENE_1\n" + scene + "SCENE_1_END\n"));
    for (int i = 0; i < 40 && geti(K + "isPlaying") != 0; ++i) uruzuzu::EventLoop::get().process();
    EXPECT_EQ(geti(K + "isPlaying"), 0) << name;
    return testing::internal::GetCapturedStdout();
  }
  // The pixels of the picture that show something other than the (black) background.
  int model_pixels() {
    const QImage img = gd::SoftwareRenderer::shared()->render_image(view, 640, 480);
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) n += (img.pixel(x, y) & 0xffffff) != 0;
    return n;
  }
  GDview* view = nullptr;
  modelfiles::TempDir dir{"scriptview"};
};

TEST_F(ScriptView, ExtremePosesAndFlyThroughsLeaveTheModelOnThePicture) {
  if (!gd::SoftwareRenderer::shared()) GTEST_SKIP() << "no software renderer";
  const auto fly = [](const std::string& header, const std::string& points) {
    return "NUMBER_OF_FRAMES 4\nFLYTHROUGH\n" + header + "\n" + points + "FLYTHROUGH_END\n";
  };
  // Down onto the triangle from above and beside it, ending over its inside.
  const std::string along = "2 0 4\n4 1.5 1\n";
  struct Case {
    const char* what;
    std::string scene;
    std::string line;  // all that the console says
  };
  // The triangle's middle, as the view places it by a pose of no translation about (3, 2, 1).
  const std::string T = "the translation would put the model's middle at (3, 2, 1) from the view's centre; held to ";
  const std::string smallest = "SET_VIEW_Q: " + T + "(0.03, 0.03, 0.03)\n";
  const Case cases[] = {
      {"a quaternion of length 1e20", "SET_VIEW_Q 0 0 0 3 2 1 1e20 0 0 1 1\n", "SET_VIEW_Q: " + T + "(2, 2, 1)\n"},
      {"a quaternion of length 0", "SET_VIEW_Q 0 0 0 3 2 1 0 0 0 0 1\n",
       "SET_VIEW_Q: the rotation's quaternion has no length that turns; the command is passed over\n"},
      {"a scale of 0", "SET_VIEW_Q 0 0 0 3 2 1 0 0 0 1 0\n",
       "SET_VIEW_Q: the scale 0 is out of its range; held to 0.015\n" + smallest},
      {"a scale of 0 about the origin", "SET_VIEW_Q 0 0 0 0 0 0 0 0 0 1 0\n",
       "SET_VIEW_Q: the scale 0 is out of its range; held to 0.015\nSET_VIEW_Q: the translation would put the model's "
       "middle at (0.045, 0.03, 0.015) from the view's centre; held to (0.03, 0.03, 0.015)\n"},
      {"a negative scale", "SET_VIEW_Q 0 0 0 3 2 1 0 0 0 1 -5\n",
       "SET_VIEW_Q: the scale -5 is out of its range; held to 0.015\n" + smallest},
      {"a huge scale", "SET_VIEW_Q 0 0 0 3 2 1 0 0 0 1 1e30\n", "SET_VIEW_Q: the scale 1e+30 is out of its range; held to 37.5\n"},
      {"a huge translation", "SET_VIEW_Q 1e30 -1e30 1e30 3 2 1 0 0 0 1 1\n",
       "SET_VIEW_Q: the translation would put the model's middle at (1e+09, -1e+09, 1e+09) from the view's centre; "
       "held to (2, -2, 2)\n"},
      {"a huge centre", "SET_VIEW_Q 0 0 0 1e30 -1e30 1e30 0 0 0 1 1\n",
       "SET_VIEW_Q: the centre (1e+09, -1e+09, 1e+09) lies beyond the model's room; held to (9, -3, 5)\nSET_VIEW_Q: " + T +
           "(2, 2, 1)\n"},
      {"turns between huge poses",
       "NUMBER_OF_FRAMES 3\nROTATE_Q 0 0 0 3 2 1 1e20 0 0 1 1 1e30 0 0 3 2 1 0 1e20 0 1 1e30 1\n",
       "ROTATE_Q: the start pose's " + T.substr(4) + "(2, 2, 1)\nROTATE_Q: the end pose's scale 1e+30 is out of its range; held to "
       "37.5\nROTATE_Q: the end pose's translation would put the model's middle at (1e+09, 2, 1) from the view's centre; "
       "held to (75, 2, 1)\n"},
      {"a far eye", fly("2 0 0 1 1e300", along), "FLYTHROUGH: the eye distance 1e+300 is out of its range; held to 48\n"},
      {"no eye distance", fly("2 0 0 1 0", along), "FLYTHROUGH: the eye distance 0 is out of its range; held to 0.75\n"},
      {"a negative eye distance", fly("2 1 0 1 -5", along),
       "FLYTHROUGH: the eye distance -5 is out of its range; held to 0.75\n"},
      {"far path points", fly("3 1 0 1 12", "0 0 1\n1e300 1e300 1e300\n-1e300 5 1\n"),
       "FLYTHROUGH: points beyond the model's room are held to it: point 2 x 1e+300 to 9, y 1e+300 to 7, z 1e+300 to 5; "
       "point 3 x -1e+300 to -3\n"},
      {"a far eye and the largest scale", fly("2 0 0 1e9 1e300", along),
       "FLYTHROUGH: the scale 1e+09 is out of its range; held to 25\nFLYTHROUGH: the eye distance 1e+300 is out of its "
       "range; held to 18.75\n"},
  };
  for (const Case& c : cases) {
    seti(P + "Az_El.top_view_btn.do", 1);
    ASSERT_GT(model_pixels(), 0) << c.what;
    g_flashes.clear();
    const std::string out = play_scene(c.scene, std::string(c.what) + ".kdv");
    EXPECT_GT(model_pixels(), 0) << c.what << "\n" << out;
    EXPECT_TRUE(g_flashes.empty()) << c.what << ": " << (g_flashes.empty() ? "" : g_flashes.front());
    EXPECT_EQ(out, c.line) << c.what;
    for (int i = 0; i < 16; ++i) {
      double v = NAN;
      OMget_rarray_val(at(P + "Iscene.Top.Top.xform.mat"), i, &v);
      EXPECT_TRUE(std::isfinite(v)) << c.what << " " << i;
    }
  }
}

// The eye distance a fly-through moved is put back when the next script loads, once, and never
// over one the user typed into the Eye Distance field since.
TEST_F(ScriptView, TheEyeOfAFlyThroughDoesNotCarryIntoTheNextScript) {
  OffscreenApp();
  kitui::WidgetLayer ui;
  ui.build(OMinst_obj, std::string(OXU_BUILD_DIR) + "/runtime/pixmaps");
  ui.set_after_write([&] { ui.sync(); });
  const std::string E = P + "Uscene_editor.";
  // Typed into the Advanced Settings' Eye Distance field, as the user does, and Enter.
  const auto type_eye = [&](const char* text) {
    seti(P + "control_panelUI.view_settings_toggle.set", 1);
    seti(E + "advanced_radio.selectedItem", 0);
    seti(E + "editor_options.selectedItem", 1);
    ui.sync();
    auto* field = qobject_cast<QAbstractSpinBox*>(ui.widget_of((E + "Camera_Editor.Camera_panel.from_z_field").c_str()));
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(field->isVisible());
    field->setFocus(Qt::TabFocusReason);
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
    ui.sync();
  };
  const std::string fly = "NUMBER_OF_FRAMES 3\nFLYTHROUGH\n2 0 0 1 5\n2 0 4\n4 1.5 1\nFLYTHROUGH_END\n";
  type_eye("20");
  ASSERT_DOUBLE_EQ(getr(kEye), 20.0);
  play_scene(fly, "fly.kdv");
  EXPECT_DOUBLE_EQ(getr(kEye), 5.0) << "the view stays as the fly-through left it";
  play_scene("NUMBER_OF_FRAMES 2\n", "next.kdv");
  EXPECT_DOUBLE_EQ(getr(kEye), 20.0);
  // A value the user sets after the putting back stands: a second putting back would undo it.
  type_eye("30");
  play_scene("NUMBER_OF_FRAMES 2\n", "third.kdv");
  EXPECT_DOUBLE_EQ(getr(kEye), 30.0) << "put back once";
  // One typed between a fly-through and the next script stands too.
  play_scene(fly, "fly2.kdv");
  EXPECT_DOUBLE_EQ(getr(kEye), 5.0);
  type_eye("40");
  play_scene("NUMBER_OF_FRAMES 2\n", "fourth.kdv");
  EXPECT_DOUBLE_EQ(getr(kEye), 40.0) << "the user's value stands";
  play_scene(fly, "fly3.kdv");
  play_scene("NUMBER_OF_FRAMES 2\n", "fifth.kdv");
  EXPECT_DOUBLE_EQ(getr(kEye), 40.0) << "the eye from before that fly-through";
}

// Every pose a script sets is drawn at its step: the view is told of it and redraws, whichever
// command set it. What a window shows after a step is what the view drew when it was last told.
TEST_F(ScriptView, EveryPoseAScriptSetsIsDrawnAtItsStep) {
  if (!gd::SoftwareRenderer::shared()) GTEST_SKIP() << "no software renderer";
  bool told = false;
  const auto on_change = [](GDview*, void* flag) { *static_cast<bool*>(flag) = true; };
  GDview_add_changed_listener(on_change, &told);
  const auto picture = [this] { return gd::SoftwareRenderer::shared()->render_image(view, 160, 120); };
  // A quarter turn about y (or in azimuth) over 40 steps; and a pose set by each of three scenes.
  struct Case {
    const char* what;
    std::string script;
  };
  const Case cases[] = {
      {"ROTATE", "SCENE_COUNT 1\nSCENE_1\nNUMBER_OF_FRAMES 40\nROTATE 0 30 1 0 90 30 1 0 0\nSCENE_1_END\n"},
      {"ROTATE_Q", "SCENE_COUNT 1\nSCENE_1\nNUMBER_OF_FRAMES 40\n"
                   "ROTATE_Q 0 0 0 3 2 1 0 0 0 1 1 0 0 0 3 2 1 0 0.7071068 0 0.7071068 1 0\nSCENE_1_END\n"},
      {"SET_VIEW_Q", "SCENE_COUNT 3\nSCENE_1\nSET_VIEW_Q 0 0 0 3 2 1 0 0.2588190 0 0.9659258 1\nNUMBER_OF_FRAMES 13\n"
                     "SCENE_1_END\nSCENE_2\nSET_VIEW_Q 0 0 0 3 2 1 0 0.5 0 0.8660254 1\nNUMBER_OF_FRAMES 13\nSCENE_2_END\n"
                     "SCENE_3\nSET_VIEW_Q 0 0 0 3 2 1 0 0.7071068 0 0.7071068 1\nNUMBER_OF_FRAMES 14\nSCENE_3_END\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    seti(P + "Az_El.top_view_btn.do", 1);
    seti(P + "control_panelUI.RunOption_KDV.selectedItem", 0);
    told = false;
    QImage shown = picture();
    std::vector<QImage> steps;  // what the window shows after each step
    sets(P + "Animator.filename", dir.file(std::string(c.what) + ".kdv", c.script));
    for (int i = 0; i < 400 && geti(K + "isPlaying") != 0; ++i) {
      uruzuzu::EventLoop::get().process();
      if (told) shown = picture();
      told = false;
      EXPECT_EQ(shown, picture()) << "step " << steps.size() << ": the pose set is not drawn";
      if (shown != picture()) break;
      steps.push_back(shown);
    }
    EXPECT_EQ(geti(K + "isPlaying"), 0);
    ASSERT_GE(steps.size(), 31u);
    EXPECT_NE(steps[10], steps[20]);
    EXPECT_NE(steps[20], steps[30]);
    EXPECT_NE(steps[10], steps[30]);
  }
  GDview_remove_changed_listener(on_change, &told);
}

// A pose that puts the model where the view shows nothing of it is said once, when the script
// ends or is stopped, with the one step that brings it back.
TEST_F(ScriptView, AModelLeftOutOfViewIsSaidOnceWithTopView) {
  if (!gd::SoftwareRenderer::shared()) GTEST_SKIP() << "no software renderer";
  seti(P + "Az_El.top_view_btn.do", 1);
  g_flashes.clear();
  // Looking along the path from far beside the model, close in: the model lies outside the view.
  const std::string out = play_scene("NUMBER_OF_FRAMES 2\nFLYTHROUGH\n2 0 0 1 0.75\n-3 -3 -3\n-3 -3 5\nFLYTHROUGH_END\n",
                                     "away.kdv");
  EXPECT_EQ(model_pixels(), 0);
  EXPECT_EQ(g_flashes, std::vector<std::string>{"The model is out of view: Top View brings it back."});
  EXPECT_NE(out.find("The model is out of view: Top View brings it back.\n"), std::string::npos) << out;
  seti(P + "Az_El.top_view_btn.do", 1);
  EXPECT_GT(model_pixels(), 0);

  // A looping script stopped there (a click on Stop) says so too; one stopped with the model in
  // view says nothing.
  OffscreenApp();
  kitui::WidgetLayer ui;
  ui.build(OMinst_obj, std::string(OXU_BUILD_DIR) + "/runtime/pixmaps");
  ui.set_after_write([&] { ui.sync(); });
  QWidget* stop = ui.widget_of((P + "ViewUI.FlipbookControls.Stop_KDV").c_str());
  ASSERT_NE(stop, nullptr);
  for (const bool away : {true, false}) {
    SCOPED_TRACE(away ? "stopped out of view" : "stopped in view");
    seti(P + "Az_El.top_view_btn.do", 1);
    seti(P + "control_panelUI.RunOption_KDV.selectedItem", 1);
    const std::string scene = away ? "NUMBER_OF_FRAMES 2\nFLYTHROUGH\n2 0 0 1 0.75\n-3 -3 -3\n-3 -3 5\nFLYTHROUGH_END\n"
                                   : "NUMBER_OF_FRAMES 2\n";
    sets(P + "Animator.filename",
         dir.file(away ? "loop_away.kdv" : "loop.kdv", "SCENE_COUNT 1\nSCENE_1\n" + scene + "SCENE_1_END\n"));
    for (int i = 0; i < 10; ++i) uruzuzu::EventLoop::get().process();
    ASSERT_EQ(geti(K + "isPlaying"), 1) << "a loop plays on";
    g_flashes.clear();
    ui.sync();
    QTest::mouseClick(stop, Qt::LeftButton);
    EXPECT_EQ(geti(K + "isPlaying"), 0);
    EXPECT_EQ(g_flashes.size(), away ? 1u : 0u);
  }
}

}  // namespace
