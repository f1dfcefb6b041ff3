// Holding the main thread: the Qt loop goes on (windows paint) while the kernel's event loop is
// held, and the kernel's outer loop is woken when the hold ends.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdlib>

#include <gtest/gtest.h>

#include "kit/kernel/event_loop.h"
#include "player/modules/HoldThread.h"
#include "player/modules/ScriptCommands.h"
#include "dialogs/modal_driver.h"

namespace {

TEST(HoldThread, QtGoesOnWhileTheNetworkIsHeld) {
  OffscreenApp();
  auto& loop = uruzuzu::EventLoop::get();
  loop.reset();
  int wakes = 0, kernel_runs = 0;
  loop.set_wakeup([&] { ++wakes; });
  loop.add_idle([&] { ++kernel_runs; });
  bool qt_ran = false, held_then = false;
  int processed_then = -1;
  QTimer::singleShot(0, [&] {
    qt_ran = true;
    held_then = loop.held();
    processed_then = loop.process();  // what the kernel pump would do
  });
  hold_main_thread(30);
  EXPECT_TRUE(qt_ran) << "the Qt loop ran during the hold";
  EXPECT_TRUE(held_then);
  EXPECT_EQ(processed_then, 0);
  EXPECT_EQ(kernel_runs, 0);
  EXPECT_FALSE(loop.held());
  EXPECT_EQ(wakes, 1);
  loop.process();
  EXPECT_EQ(kernel_runs, 1);
  loop.reset();
}

// A view script's step waits with the network held: a picture that is due when the wait begins
// (the model's first, before its script's first step) is painted during the wait.
TEST(HoldThread, AScriptStepsWaitPaintsWhatIsDue) {
  OffscreenApp();
  SetScriptClock(nullptr, nullptr);
  auto& loop = uruzuzu::EventLoop::get();
  loop.reset();
  struct Counting : QWidget {
    int paints = 0;
    void paintEvent(QPaintEvent*) override { ++paints; }
  } view;
  view.resize(64, 64);
  view.show();
  for (int i = 0; i < 20 && view.paints == 0; ++i) hold_main_thread(5);
  ASSERT_GT(view.paints, 0) << "the window came on screen";
  const int before = view.paints;
  int kernel_runs = 0;
  loop.add_idle([&] { ++kernel_runs; });
  view.update();
  ScriptSleep(30);
  EXPECT_GT(view.paints, before);
  EXPECT_EQ(kernel_runs, 0) << "the network stood still";
  loop.process();
  EXPECT_EQ(kernel_runs, 1);
  loop.reset();
}

}  // namespace
