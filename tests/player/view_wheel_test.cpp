// The mouse wheel over the 3-D view's place writes the view window's wheel value, which the track
// editor's wheel zoom scale follows (forward: times 1.1, back: divided by 1.1).
#include <QApplication>
#include <QPointingDevice>
#include <QWheelEvent>
#include <QWidget>
#include <cstdlib>
#include <memory>

#include "kit/ui/WidgetLayer.h"
#include "player_fixture.h"

namespace {

void ensure_app() {
  if (QCoreApplication::instance() != nullptr) return;
  static int argc = 1;
  static char name[] = "test_player";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QApplication a(argc, argv);
}

const std::string P = "Application.Playback_TAVO.";

class ViewWheel : public PlayerNet {
 protected:
  void SetUp() override {
    ensure_app();
    PlayerNet::SetUp();
    ui = std::make_unique<kitui::WidgetLayer>();
    ui->build(OMinst_obj, std::string(OXU_BUILD_DIR) + "/runtime/pixmaps");
    seti(P + "ViewUI.Shell.visible", 1);
    ui->sync();
    place = ui->widget_of((P + "Iscene.View.ViewUI.ViewWindow").c_str());
    ASSERT_NE(place, nullptr);
  }
  void TearDown() override {
    ui.reset();
    PlayerNet::TearDown();
  }
  // The view window inside the place leaves the wheel to it (Qt hands a user's wheel on to the
  // parent); a sent event goes to its receiver only, so it is sent to the place.
  void turn(int delta) {
    // A mouse of the test's own: Qt's default device does not survive the end of the process.
    static QPointingDevice mouse("test mouse", 1, QInputDevice::DeviceType::Mouse, QPointingDevice::PointerType::Generic,
                                 QInputDevice::Capability::Position | QInputDevice::Capability::Scroll, 1, 3);
    QWheelEvent e(QPointF(5, 5), QPointF(5, 5), QPoint(0, 0), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false, Qt::MouseEventNotSynthesized, &mouse);
    QApplication::sendEvent(place, &e);
  }
  double wheel_scale() { return getr(P + "Uscene_editor.Track_Editor.xform_wheel.scale"); }
  std::unique_ptr<kitui::WidgetLayer> ui;
  QWidget* place = nullptr;
};

TEST_F(ViewWheel, NotchesScaleTheWheelZoomAndFineWheelsGatherToNotches) {
  turn(120);
  EXPECT_EQ(geti(P + "Iscene.View.ViewUI.ViewWindow.vscroll"), 1);
  EXPECT_NEAR(wheel_scale(), 1.1, 1e-6);
  turn(240);  // two notches at once, the same direction: each counts
  EXPECT_NEAR(wheel_scale(), 1.1 * 1.1 * 1.1, 1e-5);
  turn(-120);
  EXPECT_EQ(geti(P + "Iscene.View.ViewUI.ViewWindow.vscroll"), 2);
  EXPECT_NEAR(wheel_scale(), 1.1 * 1.1, 1e-5);
  // A fine wheel: nothing until a notch's worth has gathered.
  turn(-60);
  EXPECT_NEAR(wheel_scale(), 1.1 * 1.1, 1e-5);
  turn(-60);
  EXPECT_NEAR(wheel_scale(), 1.1, 1e-5);
  EXPECT_TRUE(errors().empty()) << errors().front();
}

}  // namespace
