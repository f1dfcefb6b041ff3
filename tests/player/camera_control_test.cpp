// Camera control through the player's network: the Az-El panel's top view, re-centre, seek and
// angle changes place the scene's top object through the track and camera editors; the azimuth
// buttons and the whole-turn counter of the panel.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <cmath>
#include <string>
#include <vector>

#include "kit/gd/gd.h"
#include "kit/gd/gd_draw.h"
#include "kit/gd/gd_pick.h"
#include "kit/gd/gd_soft.h"
#include "kit/gd/gd_track.h"
#include "kit/kernel/mat4.h"
#include "player_fixture.h"
#include "triangle_book.h"

namespace {

const std::string P = "Application.Playback_TAVO.";
const std::string XE = P + "Uscene_editor.Track_Editor.GDxform_edit.";

class CameraControl : public PlayerNet {
 protected:
  void SetUp() override {
    PlayerNet::SetUp();
    view = static_cast<GDview*>(GDget_local(at(P + "Iscene.View.View"), nullptr));
    ASSERT_NE(view, nullptr);
    // One triangle from (1, 1, 1) to (5, 3, 1), read as a model is: its extent is 4 x 2 about
    // (3, 2, 1), so the track editor's normalisation scales by 6 / 4. The frame's object stands
    // for the scene's top object (its network id and transform).
    trianglebook::load(dir, P);
    ASSERT_EQ(view->cameras[0]->nobjs, 1);
    GDframe* f = view->cameras[0]->flipbook ? view->cameras[0]->flipbook->cur : nullptr;
    ASSERT_TRUE(f && f->nobjs == 1);
    ASSERT_EQ(f->objs[0]->xform, view->cameras[0]->objs[0]->xform);
    EXPECT_TRUE(OMequal_objs(f->objs[0]->obj_id, at(P + "Iscene.Top.Top")));
  }
  // The matrix that places the model's triangle (object to world; the first primitive's).
  std::array<float, 16> model() {
    std::vector<gd::DrawItem> items;
    gd::collect_view(view, items);
    std::array<float, 16> m;
    m.fill(NAN);
    if (!items.empty()) std::copy(items[0].state.model, items[0].state.model + 16, m.begin());
    return m;
  }
  // Where the scene's frame puts a point of the model.
  std::array<float, 3> placed(float x, float y, float z) {
    std::array<float, 16> m = model();
    std::array<float, 3> p = {x, y, z};
    MATvec3_mat4_multiply(p.data(), reinterpret_cast<const float(*)[4]>(m.data()));
    return p;
  }
  void expect_placed(float x, float y, float z, std::array<float, 3> want, const char* what) {
    std::array<float, 3> got = placed(x, y, z);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 1e-4) << what << " " << k;
  }
  void expect_panel(double az, double el, double scale, double roll) {
    EXPECT_NEAR(getr(P + "Az_El.aziVal"), az, 1e-4);
    EXPECT_NEAR(getr(P + "Az_El.elevVal"), el, 1e-4);
    EXPECT_NEAR(getr(P + "Az_El.scaleVal"), scale, 1e-4);
    EXPECT_NEAR(getr(P + "Az_El.rollVal"), roll, 1e-4);
  }
  GDview* view = nullptr;
  modelfiles::TempDir dir{"camera"};
};

TEST_F(CameraControl, TopViewFitsTheModelAndPutsItsCentreInTheMiddle) {
  setr(P + "Animator.PlayKDV.Set_KDV.from_z", 30.0);
  seti(P + "Az_El.top_view_btn.do", 1);
  expect_panel(180, 90, 1, 0);
  EXPECT_FLOAT_EQ(view->cameras[0]->from[2], 12.0f);
  EXPECT_NEAR(getr(XE + "abs_scale"), 1.5, 1e-6);
  EXPECT_NEAR(getr(P + "scale_true"), 1.5, 1e-6);
  // The centre found by the track editor lands on the origin the camera looks at, not at
  // (1 - scale) times the centre; seen from above, x stays x and y stays y.
  expect_placed(3, 2, 1, {0, 0, 0}, "centre");
  expect_placed(5, 1, 1, {3, -1.5f, 0}, "corner");
  // The view redraws again and the top object stays selected.
  EXPECT_EQ(geti(P + "Iscene.View.View.mode"), 1);
  EXPECT_EQ(geti(P + "Uscene_editor.View_Editor.GDobj_sel.curobj_index"), 0);
  EXPECT_EQ(geti(P + "Az_El.Handle_AzEl.suppress_draw"), 0);
  EXPECT_TRUE(errors().empty()) << errors().front();
}

TEST_F(CameraControl, AnglesScaleAndRollTurnTheModelAboutItsCentre) {
  seti(P + "Az_El.top_view_btn.do", 1);
  // Azimuth 90, elevation 30, scale 2, as the panel's dial, slider and field write them.
  setr(P + "Az_El.aziVal", 90.0);
  setr(P + "Az_El.elevVal", 30.0);
  setr(P + "Az_El.scaleVal", 2.0);
  expect_panel(90, 30, 2, 0);
  // (5, 1, 1) is (2, -1, 0) from the centre: scaled by 1.5 x 2, a quarter turn about z, then
  // tipped back by 60 degrees about x.
  const float c = 0.5f, s = std::sqrt(3.0f) / 2;
  expect_placed(3, 2, 1, {0, 0, 0}, "centre");
  expect_placed(5, 1, 1, {3, 6 * c, -6 * s}, "corner");
  // Roll turns the whole picture about the line of sight.
  setr(P + "Az_El.rollVal", 90.0);
  expect_placed(5, 1, 1, {-6 * c, 3, -6 * s}, "rolled");
  // The selection comes back afterwards, unless the guard is up: then the top object stays
  // selected (and the view's redraws held until the panel's write-back is done).
  const std::string sel = P + "Uscene_editor.View_Editor.GDobj_sel.curobj_index";
  seti(sel, 5);
  setr(P + "Az_El.aziVal", 100.0);
  EXPECT_EQ(geti(sel), 5);
  EXPECT_EQ(geti(P + "Iscene.View.View.mode"), 1);
  seti(P + "Az_El.Handle_AzEl.suppress_draw", 1);
  setr(P + "Az_El.aziVal", 110.0);
  EXPECT_EQ(geti(sel), 0);
  EXPECT_TRUE(errors().empty()) << errors().front();
}

// Every input of the panel, given twice in a row from the top view, leaves the same matrix both
// times (the top object's transform applies once, so the track editor's normalisation does not
// depend on the pose it finds).
TEST_F(CameraControl, EachPanelInputGivenTwiceLeavesTheSameMatrix) {
  struct Input {
    const char* what;
    std::function<void()> give;
  };
  const Input inputs[] = {
      {"top view", [] { seti(P + "Az_El.top_view_btn.do", 1); }},
      {"scale 2", [] { setr(P + "Az_El.scaleVal", 2.0); }},
      {"scale 0.5", [] { setr(P + "Az_El.scaleVal", 0.5); }},
      {"azimuth button 15", [] { seti(P + "Az_El.AZ15.do", 1); }},
      {"azimuth 90", [] { setr(P + "Az_El.aziVal", 90.0); }},
      {"elevation 30", [] { setr(P + "Az_El.elevVal", 30.0); }},
      {"roll 45", [] { setr(P + "Az_El.rollVal", 45.0); }},
      {"re-centre", [] { seti(P + "Az_El.MM.do", 1); }},
  };
  for (const Input& in : inputs) {
    seti(P + "Az_El.top_view_btn.do", 1);
    in.give();
    std::array<float, 16> first = model();
    in.give();
    std::array<float, 16> second = model();
    for (int k = 0; k < 16; ++k) {
      ASSERT_TRUE(std::isfinite(first[k])) << in.what;
      EXPECT_NEAR(second[k], first[k], 1e-4) << in.what << " element " << k;
    }
  }
  // Scale 2 doubles the fitted size: 1.5 x 2 on the matrix's diagonal seen from the top.
  seti(P + "Az_El.top_view_btn.do", 1);
  setr(P + "Az_El.scaleVal", 2.0);
  EXPECT_NEAR(model()[0], 3.0f, 1e-4) << "azimuth 180 leaves x as it is";
  EXPECT_TRUE(errors().empty()) << errors().front();
}

// The rows of the software renderer's picture that show something other than the background.
int drawn_rows(GDview* view, int w, int h) {
  gd::SoftwareRenderer* r = gd::SoftwareRenderer::shared();
  if (!r) return -1;
  QImage img = r->render_image(view, w, h);
  int first = -1, last = -1;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if ((img.pixel(x, y) & 0xffffff) != 0) {
        if (first < 0) first = y;
        last = y;
        break;
      }
  return first < 0 ? 0 : last - first + 1;
}

TEST_F(CameraControl, ScaleTwoDoublesTheModelOnThePicture) {
  if (!gd::SoftwareRenderer::shared()) GTEST_SKIP() << "no software renderer";
  seti(P + "Az_El.top_view_btn.do", 1);
  // Seen from the top, fitted: the triangle is 6 x 3 units of the 19.9 x 9.94 the view shows.
  int one = drawn_rows(view, 600, 300);
  EXPECT_NEAR(one, 300 * 3 / 9.94, 3);
  setr(P + "Az_El.scaleVal", 2.0);
  EXPECT_NEAR(drawn_rows(view, 600, 300), 2 * one, 3);
  setr(P + "Az_El.scaleVal", 2.0);
  EXPECT_NEAR(drawn_rows(view, 600, 300), 2 * one, 3) << "the same again";
  setr(P + "Az_El.scaleVal", 0.5);
  EXPECT_NEAR(drawn_rows(view, 600, 300), one / 2, 3);
}

// After a drag of the view's mouse (or a wheel zoom) the panel shows the pose it left: the
// placement stays as the drag left it, and the next change of the panel continues from it.
TEST_F(CameraControl, AfterADragThePanelStartsFromThePoseItLeft) {
  const int w = 200, h = 200;
  auto drag = [&](int x0, int y0, int x1, int y1, int button) {
    gd::TrackInteractor t(view);
    t.press(x0, y0, button, 0);
    t.move(x1, y1, w, h);
    t.release(x1, y1, w, h);
  };
  auto same = [&](const std::array<float, 16>& a, const char* what) {
    std::array<float, 16> b = model();
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(b[k], a[k], 2e-4) << what << " " << k;
  };
  // Right drag up a quarter of the view: twice as large; the panel's scale follows.
  seti(P + "Az_El.top_view_btn.do", 1);
  drag(100, 100, 100, 50, gd::TRACK_RIGHT);
  expect_panel(180, 90, 2, 0);
  EXPECT_NEAR(model()[0], 3.0f, 1e-4);
  setr(P + "Az_El.elevVal", 30.0);
  // (2, -1, 0) from the centre, at 1.5 x 2, tipped back by 60 degrees about x.
  expect_placed(5, 1, 1, {6, -3 * 0.5f, 3 * std::sqrt(3.0f) / 2}, "tipped at twice the size");

  // Left drag across the middle of the top view: a turn about the screen's vertical. The panel
  // takes the pose (the picture stays) and the same azimuth again changes nothing.
  seti(P + "Az_El.top_view_btn.do", 1);
  drag(70, 100, 130, 100, gd::TRACK_LEFT);
  std::array<float, 16> turned = model();
  EXPECT_GT(std::fabs(turned[2]), 0.5f) << "turned about y";
  EXPECT_LT(getr(P + "Az_El.elevVal"), 89.0);
  same(turned, "written back");
  setr(P + "Az_El.aziVal", getr(P + "Az_El.aziVal"));
  same(turned, "the panel continues from the drag");

  // Middle drag: the model moves; the panel's angles and scale stay, and so does the picture.
  seti(P + "Az_El.top_view_btn.do", 1);
  drag(100, 100, 140, 100, gd::TRACK_MIDDLE);
  expect_panel(180, 90, 1, 0);
  std::array<float, 3> c = placed(3, 2, 1);
  EXPECT_NEAR(c[0], 40 * 2 * 12 * std::tan(22.5f * 3.14159265f / 180) / w, 1e-3) << "moved right";
  std::array<float, 16> moved = model();
  setr(P + "Az_El.scaleVal", 1.0);
  same(moved, "the next change keeps the move");
  // The centre button puts the model's centre back in the middle.
  seti(P + "Az_El.MM.do", 1);
  expect_placed(3, 2, 1, {0, 0, 0}, "re-centred");

  // A wheel notch zooms and the panel's scale follows.
  setr(P + "Uscene_editor.Track_Editor.xform_wheel.scale", 1.1);
  EXPECT_NEAR(getr(P + "Az_El.scaleVal"), 1.1, 1e-4);
  expect_placed(3, 2, 1, {0, 0, 0}, "zoomed about the centre");
  EXPECT_TRUE(errors().empty()) << errors().front();
}

// A model opens centred and fitted in the turn its file gives its top object (the example's tilt
// of one radian about x), and the panel shows that turn.
TEST_F(CameraControl, AModelOpensInItsOwnTurnAndThePanelShowsIt) {
  const std::string path = dir.file("example.kd", gfafix::example_model(2));
  sets(P + "geom_player.LoadFile.filename", path);
  expect_panel(180, 90 - 180 / 3.14159265358979, 1, 0);
  std::array<float, 16> m = model();
  const float c = std::cos(-1.0f), s = std::sin(-1.0f);
  // Rows of s_norm Rx(-1): the example (6 x 6.4 with its title) is fitted to 6 / 6.4.
  const float k = 6.0f / 6.4f;
  EXPECT_NEAR(m[0], k, 2e-3);
  EXPECT_NEAR(m[5], k * c, 2e-3);
  EXPECT_NEAR(m[6], k * s, 2e-3);
  EXPECT_NEAR(m[9], -k * s, 2e-3);
  // The centre button gives the same again.
  seti(P + "Az_El.MM.do", 1);
  std::array<float, 16> again = model();
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(again[i], m[i], 1e-4) << i;
}

// A model opened after the panel was turned on (a spin to 540) starts in its own first turn: the
// azimuth its file gives and the buttons of the first turn.
TEST_F(CameraControl, ANewModelStartsInItsOwnFirstTurn) {
  setr(P + "Az_El.aziVal", 540.0);
  setr(P + "Az_El.rollVal", 400.0);
  EXPECT_EQ(geti(P + "Az_El.AzEl_Mult"), 1);
  const std::string path = dir.file("example.kd", gfafix::example_model(2));
  sets(P + "geom_player.LoadFile.filename", path);
  expect_panel(180, 90 - 180 / 3.14159265358979, 1, 0);
  EXPECT_EQ(geti(P + "Az_El.AzEl_Mult"), 0);
  EXPECT_EQ(gets(P + "Az_El.AZ0.label"), "0");
  EXPECT_EQ(gets(P + "Az_El.AZ345.label"), "345");
}

TEST_F(CameraControl, RecentreKeepsTheAnglesAndMovesTheCentreBack) {
  setr(P + "Az_El.aziVal", 90.0);
  setr(P + "Az_El.elevVal", 30.0);
  // Somewhere else first: a centre the track editor did not find. Scripts re-centre through the
  // player's doRNC.
  setr(XE + "x_cent", 40.0);
  seti(P + "Animator.PlayKDV.Set_KDV.RNC", 1);
  expect_panel(90, 30, 1, 0);
  EXPECT_NEAR(getr(XE + "abs_x_cent"), 3.0, 1e-6);
  EXPECT_NEAR(getr(XE + "abs_x_trans"), -3.0, 1e-6);
  EXPECT_FLOAT_EQ(view->cameras[0]->from[2], 12.0f);
  expect_placed(3, 2, 1, {0, 0, 0}, "centre");
  // The centre button of the panel.
  seti(P + "Animator.PlayKDV.Set_KDV.RNC", 0);
  setr(XE + "x_cent", 40.0);
  seti(P + "Az_El.MM.do", 1);
  EXPECT_NEAR(getr(XE + "abs_x_cent"), 3.0, 1e-6);
  expect_panel(90, 30, 1, 0);
  EXPECT_TRUE(errors().empty()) << errors().front();
}

TEST_F(CameraControl, SeekCentresOnThePickedPointAndZoomsIn) {
  seti(P + "Az_El.top_view_btn.do", 1);
  // Nothing picked: the centre becomes the origin of the model; the scale is doubled.
  seti(P + "Az_El.Handle_AzEl.do_seek", 1);
  expect_panel(180, 90, 2, 0);
  EXPECT_NEAR(getr(XE + "abs_x_cent"), 0.0, 1e-6);
  EXPECT_NEAR(getr(XE + "abs_scale"), 3.0, 1e-6);
  expect_placed(0, 0, 0, {0, 0, 0}, "origin");
  // A pick on the triangle: the picked point becomes the centre of the view.
  seti(P + "Az_El.top_view_btn.do", 1);
  GDpick_result r;
  ASSERT_EQ(GDview_pick(view, 100, 100, 70, 45, &r), 1);
  ASSERT_EQ(GDview_pick_select(view, &r), 1);
  seti(P + "Az_El.Handle_AzEl.do_seek", 2);
  expect_panel(180, 90, 2, 0);
  EXPECT_NEAR(getr(XE + "abs_x_cent"), r.point[0], 1e-4);
  EXPECT_NEAR(getr(XE + "abs_y_cent"), r.point[1], 1e-4);
  expect_placed(r.point[0], r.point[1], r.point[2], {0, 0, 0}, "picked point");
  EXPECT_TRUE(errors().empty()) << errors().front();
}

TEST_F(CameraControl, AzimuthButtonsAndWholeTurns) {
  // A button sets its angle within the current turn.
  seti(P + "Az_El.AZ90.do", 1);
  EXPECT_NEAR(getr(P + "Az_El.aziVal"), 90.0, 1e-3);
  setr(P + "Az_El.aziVal", 400.0);
  EXPECT_EQ(geti(P + "Az_El.AzEl_Mult"), 1);
  EXPECT_EQ(gets(P + "Az_El.AZ30.label"), "390");
  seti(P + "Az_El.AZ30.do", 1);
  EXPECT_NEAR(getr(P + "Az_El.aziVal"), 390.0, 1e-3);
  setr(P + "Az_El.aziVal", -10.0);
  EXPECT_EQ(geti(P + "Az_El.AzEl_Mult"), -1);
  // A run of the selector with no button pressed gives index 0: the turn's start.
  seti(P + "Az_El.Az_dial_UI.azimuth.active", 1);
  EXPECT_NEAR(getr(P + "Az_El.aziVal"), -360.0, 1e-3);
  // Inactive, it writes nothing.
  seti(P + "Az_El.Az_dial_UI.azimuth.active", 0);
  seti(P + "Az_El.AZ45.do", 1);
  EXPECT_NEAR(getr(P + "Az_El.aziVal"), -360.0, 1e-3);
  EXPECT_TRUE(errors().empty()) << errors().front();
}

// The ring's turn is floor(azimuth / 360) with a tolerance of 1e-8 degrees, and a pose read back
// from the view (a wheel notch at azimuth 0) keeps the panel's azimuth and its turn.
TEST_F(CameraControl, TheRingsTurnFollowsTheAzimuthWithASmallTolerance) {
  const struct {
    double azimuth;
    int turn;
  } cases[] = {{-1e-9, 0},      {359.9999999, 0}, {360 + 1e-9, 1}, {-360.0, -1}, {-360.000001, -2},
               {719.99, 1},     {-720.0, -2},     {1080.0, 2},     {0.0, 0},     {180.0, 0}};
  for (const auto& c : cases) {
    // The dial's own value: a write through aziVal would make a hair from a whole value whole.
    setr(P + "Az_El.dialVal", c.azimuth / 3.6);
    EXPECT_EQ(geti(P + "Az_El.AzEl_Mult"), c.turn) << c.azimuth;
    EXPECT_EQ(gets(P + "Az_El.AZ90.label"), std::to_string(90 + 360 * c.turn)) << c.azimuth;
  }
  for (double notch : {1.1, 1.1 * 1.1, 1.1 / 1.1 / 1.1}) {
    setr(P + "Az_El.aziVal", 0.0);
    setr(P + "Uscene_editor.Track_Editor.xform_wheel.scale", notch);
    EXPECT_EQ(getr(P + "Az_El.aziVal"), 0.0) << notch;
    EXPECT_EQ(geti(P + "Az_El.AzEl_Mult"), 0) << notch;
    seti(P + "Az_El.AZ270.do", 1);
    EXPECT_NEAR(getr(P + "Az_El.aziVal"), 270.0, 1e-9) << notch;
  }
  EXPECT_TRUE(errors().empty()) << errors().front();
}

// At both ends of the azimuth's range (-720 and 1080, the top showing the turn from 720) every
// button of the ring shows an angle of the range, and a click on it sets the angle it shows.
TEST_F(CameraControl, AtTheEndsOfTheRangeEveryRingButtonSetsTheAngleItShows) {
  for (const double end : {-720.0, 1080.0}) {
    for (int angle = 0; angle < 360; angle += 15) {
      const std::string button = P + "Az_El.AZ" + std::to_string(angle);
      setr(P + "Az_El.dialVal", end / 3.6);
      const int shown = std::stoi(gets(button + ".label"));
      EXPECT_GE(shown, -720) << end << " " << angle;
      EXPECT_LE(shown, 1080) << end << " " << angle;
      seti(button + ".do", 1);
      EXPECT_NEAR(getr(P + "Az_El.aziVal"), shown, 1e-3) << "at " << end << ", the button of " << angle;
    }
  }
  EXPECT_TRUE(errors().empty()) << errors().front();
}

// A spin turns once around and stays in the azimuth's range (-720 to 1080): one that would leave
// it starts a whole turn nearer (the same pose). A value from outside comes in by whole turns.
TEST_F(CameraControl, ASpinStaysInTheAzimuthsRange) {
  const struct {
    const char* toggle;
    double from;  // azimuth
  } cases[] = {{"Spincw", 1000.0}, {"Spinccw", -700.0}, {"Spincw", 100.0}};
  for (const auto& c : cases) {
    setr(P + "Az_El.dialVal", c.from / 3.6);
    seti(P + "Az_El." + std::string(c.toggle) + ".set", 1);
    double lowest = getr(P + "Az_El.aziVal"), highest = lowest;  // where the spin starts
    for (int i = 0; i < 400 && geti(P + "Az_El." + std::string(c.toggle) + ".set") == 1; ++i) {
      uruzuzu::EventLoop::get().process();
      lowest = std::min(lowest, getr(P + "Az_El.aziVal"));
      highest = std::max(highest, getr(P + "Az_El.aziVal"));
    }
    EXPECT_EQ(geti(P + "Az_El." + std::string(c.toggle) + ".set"), 0) << c.from << ": the spin ended";
    EXPECT_GE(lowest, -720.0) << c.from;
    EXPECT_LE(highest, 1080.0) << c.from;
    EXPECT_NEAR(highest - lowest, 360.0, 1e-6) << c.from << ": once around";
    const double end = getr(P + "Az_El.aziVal");
    EXPECT_NEAR(std::remainder(end - c.from, 360.0), 0.0, 1e-6) << c.from << ": the same pose";
  }
  for (const auto& [given, held] : std::vector<std::pair<double, double>>{{1090.0, 730.0}, {-1000.0, -640.0}}) {
    setr(P + "Az_El.aziVal", given);
    EXPECT_NEAR(getr(P + "Az_El.aziVal"), held, 1e-9) << given;
  }
}

}  // namespace

namespace {

TEST_F(PlayerNet, CopyIfDifferentWritesOnlyChangesAndReportsOtherTypes) {
  ASSERT_TRUE(OMbrestore_mem(OMinst_obj, R"(
    group Copies {
      group I { int active = 1; int input = 3; int+nonotify output; method upd = "OXUcopy_if_different"; };
      group F { int active = 1; double input = 2.5; double+nonotify output = 2.5; method upd = "OXUcopy_if_different"; };
      group S { int active = 1; string input = "x"; int+nonotify output; method upd = "OXUcopy_if_different"; };
    };
  )", 0));
  // An output without a value is always written.
  seti("Copies.I.input", 3);
  EXPECT_EQ(geti("Copies.I.output"), 3);
  int seq = OMget_obj_seq(at("Copies"), OMnull_obj, 0);
  seti("Copies.I.input", 3);
  setr("Copies.F.input", 2.5);
  EXPECT_FALSE(OMchanged(at("Copies.I.output"), seq)) << "equal values: nothing written";
  EXPECT_FALSE(OMchanged(at("Copies.F.output"), seq));
  setr("Copies.F.input", 3.25);
  EXPECT_DOUBLE_EQ(getr("Copies.F.output"), 3.25);
  seti("Copies.I.active", 0);
  seti("Copies.I.input", 9);
  EXPECT_EQ(geti("Copies.I.output"), 3) << "inactive";
  EXPECT_TRUE(errors().empty()) << errors().front();
  sets("Copies.S.input", "y");
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors()[0], "Copies: Unknown data type");
}

}  // namespace
