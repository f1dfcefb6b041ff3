// A dialog run modally holds the kernel's loop while it is up: the passes an outer pump makes
// inside the dialog's own loop run nothing and plan no wake-up, and closing the dialog wakes the
// pump, whose next pass runs what fell due meanwhile.
#include <gtest/gtest.h>

#include <QDialog>

#include "dialogs/modal_driver.h"
#include "foundation/DialogHost.h"
#include "kit/kernel/event_loop.h"

namespace {

using uruzuzu::EventLoop;

TEST(RunModal, HoldsTheKernelLoopWhileTheDialogIsUp) {
  ModalDriver driver;
  EventLoop& loop = EventLoop::get();
  loop.reset();
  loop.use_manual_clock(0);
  int ticks = 0, wakes = 0;
  loop.add_timer(10, [&] { ++ticks; });
  loop.set_wakeup([&] { ++wakes; });

  bool heldInside = false;
  int64_t dueInside = 0;
  int ranInside = -1;
  driver.then([&](QWidget* w) {
    heldInside = loop.held();
    ranInside = loop.advance(50) + loop.process();
    dueInside = loop.ms_until_due();
    wakes = 0;
    static_cast<QDialog*>(w)->accept();
  });
  QDialog dialog;
  dialog.setWindowTitle(QStringLiteral("held"));
  EXPECT_EQ(oxudialogs::RunModal(dialog), QDialog::Accepted);

  EXPECT_TRUE(heldInside);
  EXPECT_EQ(ranInside, 0) << "the dialog's loop runs none of the kernel's work";
  EXPECT_EQ(dueInside, -1) << "and plans no wake-up for it";
  EXPECT_EQ(ticks, 0);
  EXPECT_FALSE(loop.held());
  EXPECT_EQ(wakes, 1) << "closing the dialog wakes the outer loop";
  EXPECT_EQ(loop.ms_until_due(), 0);
  loop.process();
  EXPECT_EQ(ticks, 1) << "a timer that fell behind ticks once";
  EXPECT_EQ(driver.unanswered(), 0);
  loop.set_wakeup(nullptr);
  loop.reset();
}

}  // namespace
