// The view window under a display (xvfb-run in the test run): the OpenGL renderer draws the
// picture scenes within a looser tolerance of the software renderer, the renderer can be
// switched while running, clicks pick (drags do not), and the kernel's work that waits for the
// windows runs after their pictures.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QWindow>
#include <algorithm>
#include <cstdlib>

#include "gd/gd_golden.h"
#include "gd/gd_scenes.h"
#include "kit/gd/gd_soft.h"
#include "kit/gd/gd_modules.h"
#include "kit/gd/gd_window.h"
#include "kit/kernel/event_loop.h"

#include <functional>
#include <vector>

using namespace gdtest;

namespace {
QApplication* app() {
  static int argc = 1;
  static char name[] = "test_gd";
  static char* argv[] = {name, nullptr};
  static QApplication* a = new QApplication(argc, argv);
  return a;
}

bool have_display() {
  const char* d = std::getenv("DISPLAY");
  return d && *d;
}

// Processes events until `done` holds; false after `seconds` (the machine may be busy: the
// limit is long, and only a fault reaches it).
bool process_until(const std::function<bool()>& done, double seconds = 60.0) {
  QDeadlineTimer deadline(static_cast<qint64>(seconds * 1000));
  while (!done()) {
    if (deadline.hasExpired()) return done();
    app()->processEvents(QEventLoop::AllEvents, 50);
  }
  return true;
}

// Shows the window and waits until it is on screen and has drawn a picture.
QImage show_and_grab(gd::ViewWindow& w) {
  w.resize(64, 64);
  w.show();
  EXPECT_TRUE(process_until([&] { return w.windowHandle() != nullptr && w.windowHandle()->isExposed(); }))
      << "the window was never exposed";
  EXPECT_TRUE(process_until([&] { return w.draws() > 0; })) << "the window never drew a picture";
  return w.picture();
}
}  // namespace

class GdWindow : public ::testing::TestWithParam<NamedScene> {
 protected:
  void SetUp() override {
    if (!have_display()) GTEST_SKIP() << "no display (the suite runs these under xvfb-run)";
    app();
  }
};

TEST_P(GdWindow, OpenGLDrawsLikeTheSoftwareRenderer) {
  Scene s;
  GetParam().build(s);
  s.view->renderer = GD_RENDERER_OPENGL;
  gd::ViewWindow w(s.view);
  QImage gl = show_and_grab(w);
  ASSERT_EQ(w.renderer_in_use(), GD_RENDERER_OPENGL);
  ASSERT_FALSE(gl.isNull());
  ASSERT_EQ(gl.size(), QSize(64, 64));
  QImage soft = gd::SoftwareRenderer::shared()->render_image(s.view, 64, 64);
  // The window's OpenGL may be another driver than the software one: rasterisation rules and
  // lighting precision differ at edges.
  std::string diff = compare_images(gl, soft, 24, 0.03);
  if (!diff.empty()) gl.save(QString::fromStdString(golden_path(std::string(GetParam().name) + ".window", ".actual.png")));
  EXPECT_TRUE(diff.empty()) << GetParam().name << ": " << diff;
}

INSTANTIATE_TEST_SUITE_P(Scenes, GdWindow, ::testing::ValuesIn(picture_scenes()),
                         [](const ::testing::TestParamInfo<NamedScene>& info) { return std::string(info.param.name); });

// A turned label whose corner lies left of the view keeps the part of its string inside the
// view in the window's OpenGL too.
TEST(GdWindowLabel, ACornerBesideTheViewStillShowsTheStringInIt) {
  if (!have_display()) GTEST_SKIP() << "no display";
  app();
  for (int perspec : {0, 1}) {
    SCOPED_TRACE(perspec ? "perspective" : "orthographic");
    Scene s;
    s.camera->perspec = perspec;
    const float at[3] = {-5.9f, 0.5f, 0}, white[3] = {1, 1, 1};
    add_label(s, "WWWWWW", at, turn_matrix(150, 20, 30), white);
    s.view->renderer = GD_RENDERER_OPENGL;
    gd::ViewWindow w(s.view);
    QImage gl = show_and_grab(w);
    ASSERT_EQ(w.renderer_in_use(), GD_RENDERER_OPENGL);
    int lit = 0, min_x = 64;
    for (int y = 0; y < gl.height(); ++y)
      for (int x = 0; x < gl.width(); ++x)
        if (qGreen(gl.pixel(x, y)) > 100) ++lit, min_x = std::min(min_x, x);
    EXPECT_GT(lit, 30) << "the string vanished with its corner";
    EXPECT_LE(min_x, 1);
    QImage soft = gd::SoftwareRenderer::shared()->render_image(s.view, 64, 64);
    EXPECT_TRUE(compare_images(gl, soft, 24, 0.03).empty());
  }
}

TEST(GdWindowSwitch, RendererSwitchesWhileRunning) {
  if (!have_display()) GTEST_SKIP() << "no display";
  app();
  Scene s;
  picture_scenes()[3].build(s);  // the triangle strip
  s.view->renderer = GD_RENDERER_SOFTWARE;
  gd::ViewWindow w(s.view);
  QImage soft = show_and_grab(w);
  EXPECT_EQ(w.renderer_in_use(), GD_RENDERER_SOFTWARE);
  s.view->renderer = GD_RENDERER_OPENGL;
  w.refresh();
  QImage gl = show_and_grab(w);
  EXPECT_EQ(w.renderer_in_use(), GD_RENDERER_OPENGL);
  EXPECT_TRUE(compare_images(gl, soft, 24, 0.03).empty());
  s.view->renderer = GD_RENDERER_SOFTWARE;
  w.refresh();
  EXPECT_EQ(w.renderer_in_use(), GD_RENDERER_SOFTWARE);
  EXPECT_TRUE(compare_images(show_and_grab(w), soft, 0, 0).empty());
}

// Replay showing another frame redraws the windows of the view without a call on the window.
TEST(GdWindowSwitch, EnteringReplayRedrawsTheWindow) {
  if (!have_display()) GTEST_SKIP() << "no display";
  app();
  Scene s;
  picture_scenes()[3].build(s);
  s.view->renderer = GD_RENDERER_SOFTWARE;
  gd::ViewWindow w(s.view);
  QImage before = show_and_grab(w);
  s.view->back_col[0] = 1.0f, s.view->back_col[1] = 0.0f, s.view->back_col[2] = 0.0f;
  EXPECT_TRUE(compare_images(show_and_grab(w), before, 0, 0).empty()) << "nothing told the window yet";
  GDview_enter_replay(s.view);
  const QRgb corner = show_and_grab(w).pixel(0, 0);
  EXPECT_EQ(qRed(corner), 255);
  EXPECT_EQ(qGreen(corner), 0);
}

TEST(GdWindowSwitch, FollowsTheViewModulesRenderer) {
  if (!have_display()) GTEST_SKIP() << "no display";
  app();
  OMbase_init();
  ASSERT_TRUE(GDkit_init());
  ASSERT_TRUE(OMbrestore_mem(OMinst_obj, "GDview_templ WinView { renderer = 0; };", 0));
  OMobj_id id = OMfind_str_subobj(OMinst_obj, "WinView", 0);
  auto* v = static_cast<GDview*>(GDget_local(id, nullptr));
  ASSERT_NE(v, nullptr);
  {
    gd::ViewWindow w(v);
    show_and_grab(w);
    EXPECT_EQ(w.renderer_in_use(), GD_RENDERER_SOFTWARE);
    ASSERT_TRUE(OMparse_buffer(OMinst_obj, "WinView.renderer = 1;", 0));
    EXPECT_EQ(w.renderer_in_use(), GD_RENDERER_OPENGL);
    ASSERT_TRUE(OMparse_buffer(OMinst_obj, "WinView.back_col = {0., 1., 0.};", 0));
    QImage img = show_and_grab(w);
    EXPECT_EQ(img.pixel(10, 10), qRgb(0, 255, 0));
  }  // a window goes before its view
  ASSERT_TRUE(OMparse_buffer(OMinst_obj, "-WinView;", 0));
}

TEST(GdWindowSwitch, AClickPicksIntoThePickRecord) {
  if (!have_display()) GTEST_SKIP() << "no display";
  app();
  ASSERT_TRUE(OMbrestore_mem(OMinst_obj, "group WinPick { int npicked = 0; group pick0 { int verti; int primi; }; "
                                         "group &pick_data[] => {pick0}; };", 0));
  OMobj_id info = OMfind_str_subobj(OMinst_obj, "WinPick", 0);
  Scene s;
  picture_scenes()[3].build(s);  // the triangle strip over [-3, 3]^2
  gd::ViewWindow w(s.view);
  w.set_pick_info(info);
  show_and_grab(w);
  EXPECT_EQ(w.pick_at(32, 32), 1);
  int n = 0;
  OMget_int_val(OMfind_str_subobj(info, "npicked", 0), &n);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(w.pick_at(1, 1), 0);
  OMget_int_val(OMfind_str_subobj(info, "npicked", 0), &n);
  EXPECT_EQ(n, 0);

  // The mouse: a left click picks at its release; a press that becomes a drag picks nothing.
  auto mouse = [&](QEvent::Type type, QPointF at, Qt::MouseButtons held) {
    QMouseEvent e(type, at, w.mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
  };
  mouse(QEvent::MouseButtonPress, QPointF(32, 32), Qt::LeftButton);
  OMget_int_val(OMfind_str_subobj(info, "npicked", 0), &n);
  EXPECT_EQ(n, 0) << "nothing picked at the press";
  mouse(QEvent::MouseButtonRelease, QPointF(33, 32), Qt::NoButton);
  OMget_int_val(OMfind_str_subobj(info, "npicked", 0), &n);
  EXPECT_EQ(n, 1);
  w.pick_at(1, 1);
  mouse(QEvent::MouseButtonPress, QPointF(32, 32), Qt::LeftButton);
  mouse(QEvent::MouseMove, QPointF(42, 32), Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, QPointF(42, 32), Qt::NoButton);
  OMget_int_val(OMfind_str_subobj(info, "npicked", 0), &n);
  EXPECT_EQ(n, 0) << "a drag";
}

// Every change of the view that the window shows makes one picture, and the kernel's work that
// waits for the windows (a loop's next step) runs only after that picture was drawn: a loop of
// changes gives a picture for each step, in both renderers.
TEST(GdWindowSwitch, WorkWaitingForTheWindowRunsAfterEachPicture) {
  if (!have_display()) GTEST_SKIP() << "no display";
  app();
  auto& loop = uruzuzu::EventLoop::get();
  loop.reset();
  loop.use_manual_clock();  // the wait for an undrawn picture never runs out here
  for (int renderer : {GD_RENDERER_SOFTWARE, GD_RENDERER_OPENGL}) {
    SCOPED_TRACE(renderer == GD_RENDERER_OPENGL ? "OpenGL" : "software");
    Scene s;
    picture_scenes()[3].build(s);
    s.view->renderer = renderer;
    gd::ViewWindow w(s.view);
    show_and_grab(w);
    std::vector<int> seen;  // the pictures drawn when each step ran
    const int first = w.draws();
    std::function<void()> step = [&] {
      seen.push_back(w.draws() - first);
      if (seen.size() == 5) return;
      s.view->back_col[0] = 0.2f * static_cast<float>(seen.size());
      GDview_changed(s.view);
      GDview_changed(s.view);  // two changes in one step: one picture
      loop.add_after_draw(step);
    };
    loop.add_after_draw(step);
    // Passes of the kernel come faster than the window paints: a step must wait for its picture.
    const bool all = process_until([&] {
      loop.process();
      loop.process();
      loop.process();
      return seen.size() == 5;
    });
    EXPECT_TRUE(all) << "the steps stopped after " << seen.size();
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4}));
  }
  loop.reset();
}
