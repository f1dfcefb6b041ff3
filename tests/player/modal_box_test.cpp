// A message box over a playing view script, as a file handed over that cannot be opened brings
// one: while it is up the passes of the kernel's loop run nothing and plan no wait (the outer
// loop sleeps until it is woken), and the script goes on from where it stood once it closes.
#include <QMessageBox>
#include <cstdint>
#include <memory>
#include <string>

#include "dialogs/modal_driver.h"
#include "model_files.h"
#include "platform/MessageBox.h"
#include "player/modules/ScriptCommands.h"
#include "player/shell/Startup.h"
#include "player_fixture.h"
#include "triangle_book.h"

namespace {

const std::string P = "Application.Playback_TAVO.";
const std::string K = P + "Animator.PlayKDV.";

std::uint32_t fake_now() { return 1000; }
void fake_sleep(unsigned) {}

class ModalBox : public PlayerNet {
 protected:
  void SetUp() override {
    driver = std::make_unique<ModalDriver>();
    platform::close_message_boxes_unshown(false);
    SetScriptClock(&fake_now, &fake_sleep);
    PlayerNet::SetUp();
    trianglebook::load(dir, P);
  }
  void TearDown() override {
    PlayerNet::TearDown();
    SetScriptClock(nullptr, nullptr);
    driver.reset();
  }
  std::unique_ptr<ModalDriver> driver;
  modelfiles::TempDir dir{"modal box"};
};

TEST_F(ModalBox, ABoxOverAPlayingScriptHoldsTheLoopUntilItCloses) {
  auto& loop = uruzuzu::EventLoop::get();
  sets(P + "Animator.filename",
       dir.file("tour.kdv", "SCENE_COUNT 1\nSCENE_1\nNUMBER_OF_FRAMES 1000\nROTATE 0 30 1 0 180 30 1 0 0\nSCENE_1_END\n"));
  for (int i = 0; i < 5; ++i) loop.process();
  ASSERT_EQ(geti(K + "isPlaying"), 1);
  ASSERT_GT(geti(K + "cur_frame"), 1) << "the script plays";

  struct {
    int passes = 0, tasks = 0, waits = 0;
    int frame_when_up = -1, frame_when_closed = -1;
    std::string text;
  } box;
  driver->then([&](QWidget* w) {
    auto* shown = As<QMessageBox>(w);
    ASSERT_NE(shown, nullptr);
    box.text = shown->text().toStdString();
    box.frame_when_up = geti(K + "cur_frame");
    // What the player's outer loop does while the box is up, with time going on: many steps of
    // the script and ticks of the network's timers fall due meanwhile.
    for (; box.passes < 40; ++box.passes) {
      box.tasks += loop.process();
      if (loop.ms_until_due() >= 0) ++box.waits;
      box.tasks += loop.advance(250);
    }
    box.frame_when_closed = geti(K + "cur_frame");
    PressOk(shown);
  });
  std::string missing = dir.path() + "/not there.kd";
  OpenCommandLineFile(missing);
  for (int i = 0; i < 20 && driver->seen().empty(); ++i) loop.advance(250);
  ASSERT_EQ(driver->seen().size(), 1u) << "the box came";
  EXPECT_NE(box.text.find("could not be opened"), std::string::npos) << box.text;
  EXPECT_EQ(box.passes, 40);
  EXPECT_EQ(box.tasks, 0) << "nothing ran while the box was up";
  EXPECT_EQ(box.waits, 0) << "no pass planned a wake-up while the box was up";
  EXPECT_EQ(box.frame_when_closed, box.frame_when_up) << "the script stood still";
  // Once it closed, the script goes on from where it stood, a step a pass.
  const int after = geti(K + "cur_frame");
  EXPECT_GE(after, box.frame_when_closed);
  EXPECT_LE(after, box.frame_when_closed + 2);
  loop.process();
  EXPECT_EQ(geti(K + "cur_frame"), after + 1);
  EXPECT_EQ(geti(K + "isPlaying"), 1);
  EXPECT_EQ(loop.ms_until_due(), 0) << "it plays on";
  EXPECT_EQ(driver->unanswered(), 0);
}

}  // namespace
