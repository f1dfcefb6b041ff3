// The widget layer's fields, scrolled windows, dials, information dialog and windows in small
// networks, offscreen: a field shows the network's value whenever the user is not editing it and
// writes only an edit; a scrolled window scrolls its virtual size; a dial points at its value and
// turns from where it stands; the information dialog closes by its button, Esc and Enter; the
// other windows are transient for the main window, which gets the keyboard back only when no
// window of the application is active; a click in a panel with a wheel value takes the keyboard.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QPointingDevice>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>
#include <cmath>
#include <cstdint>
#include <memory>

#include "kernel/om_fixture.h"
#include "kit/kernel/om_kernel.h"
#include "kit/ui/WidgetLayer.h"
#include "kit/ui/ui_templates.h"
#include "dialogs/modal_driver.h"
#include "player_fixture.h"

namespace {

// The mouse of the tests' own pointer events.
const QPointingDevice* mouse() {
  static QPointingDevice device("test mouse", 1, QInputDevice::DeviceType::Mouse, QPointingDevice::PointerType::Generic,
                                QInputDevice::Capability::Position | QInputDevice::Capability::Scroll, 1, 3);
  return &device;
}

// A pointer event as the user's (the application hands it on to the parent and moves the
// keyboard by it) to `to`.
void user(QWidget* to, QEvent* e) {
  QSpontaneKeyEvent::setSpontaneous(e);
  qApp->notify(to, e);
}
void click(QWidget* to, QPoint at) {
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent e(type, at, to->mapToGlobal(at), Qt::LeftButton,
                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier, mouse());
    user(to, &e);
  }
}

// The window stands away from the offscreen pointer at (0, 0).
const char* const kNet = R"(
double number = 1.0;
string name = "first.kd";
int ticks = 0;
UIshell win { x = 200; y = 150; width = 420; height = 320; visible = 1; };
UIpanel panel { parent => win; x = 0; y = 0; width = 420; height = 320; };
UIfield elev { parent => panel; x = 10; y = 10; width = 60; height = 20; decimalPoints = 1; value => number; };
UItext file { parent => panel; x = 80; y = 10; width = 120; height = 20; text => name; };
UIfield scale { parent => panel; x = 210; y = 10; width = 60; height = 20; decimalPoints = 2; min = 0.01; max = 25.0; value = 1.0; };
UIpanel view { parent => panel; x = 10; y = 200; width = 100; height = 100; int vscroll; };
UIlabel in_view { parent => view; x = 10; y = 10; width = 50; height = 20; label = "3-D"; };
float dialVal = 50.0;
UIdial knob { parent => panel; x = 300; y = 40; width = 81; height = 81; valuePerRev = 100; numTicks = 8; value => dialVal; };
UIscrolledWindow scroller { parent => panel; x = 120; y = 40; width = 160; height = 100; virtualWidth = 147; virtualHeight = 400; };
UIbutton first { parent => scroller; x = 5; y = 5; width = 100; height = 24; label = "First"; };
UIbutton far { parent => scroller; x = 5; y = 360; width = 100; height = 24; label = "Far"; };
UIshell other { x = 260; y = 200; width = 200; height = 150; visible = 0; title = "Other"; };
UIinfoDialog about { x = 240; y = 180; width = 300; height = 200; visible = 0; title = "Player - 1.2.3"; message = "Plays models."; };
)";

class WidgetValues : public kt::Net {
 protected:
  void SetUp() override {
    OffscreenApp();
    kt::Net::SetUp();
    kitui::ui_templates_init();
    restore(kNet);
    ui = std::make_unique<kitui::WidgetLayer>();
    ui->build(OMinst_obj, std::string());
    QApplication::processEvents();
  }
  void TearDown() override {
    ui.reset();
    kt::Net::TearDown();
  }
  QWidget* w(const char* name) { return ui->widget_of(name); }
  // The main window shown and active, as a user has it.
  void activate_main() {
    QWidget* main = w("win");
    main->show();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main, kDeadlineMs));
  }
  // A key to whatever has the focus, then the sync the player makes after every event.
  void key(Qt::Key k) {
    QWidget* to = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : w("win");
    QTest::keyClick(to, k);
    QApplication::processEvents();
    ui->sync();
  }
  void type(const char* text) {
    QTest::keyClicks(QApplication::focusWidget(), text);
    ui->sync();
  }
  // Whether `window` becomes the active window (a window transient for the active one counts as
  // active to Qt's own wait).
  static bool becomes_active(QWidget* window) {
    return QTest::qWaitFor([&] { return QApplication::activeWindow() == window; }, kDeadlineMs);
  }
  // Runs what the application has queued (posted calls, then the window system's events), and
  // what that queued in turn: a call posted behind them is reached, twice.
  static void settle() {
    for (int round = 0; round < 2; ++round) {
      bool reached = false;
      QMetaObject::invokeMethod(qApp, [&reached] { reached = true; }, Qt::QueuedConnection);
      ASSERT_TRUE(QTest::qWaitFor([&] { return reached; }, kDeadlineMs));
    }
  }
  static constexpr int kDeadlineMs = 30000;
  std::unique_ptr<kitui::WidgetLayer> ui;
};

// The text a field shows.
QString shown(QWidget* field) {
  if (auto* f = qobject_cast<QAbstractSpinBox*>(field)) return f->text();
  return static_cast<QLineEdit*>(field)->text();
}

TEST_F(WidgetValues, AFieldShowsTheNetworksValueUnlessEditedAndWritesOnlyAnEdit) {
  activate_main();
  struct Case {
    const char* field;
    const char* bound;
    bool text;
    const char* network;  // the value the network changes to while the field has the focus
    const char* shows;    // ... and what the field then shows
    const char* typed;    // an edit, written on Enter or when the field is left
    const char* meanwhile;  // a change from the network while the user edits
  } cases[] = {{"elev", "number", false, "30.04", "30.0", "45", "7"},
               {"file", "name", true, "second.kd", "second.kd", "third.kd", "fourth.kd"}};
  const auto set = [](const Case& c, const char* v) {
    if (c.text) OMset_str_val(kt::at(c.bound), v);
    else OMset_real_val(kt::at(c.bound), std::atof(v));
  };
  const auto value = [](const Case& c) {
    return c.text ? kt::gets(c.bound) : QString::number(kt::getr(c.bound), 'g', 6).toStdString();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    QWidget* field = w(c.field);
    ASSERT_NE(field, nullptr);
    // Focus, no edit, a change from the network: shown at once; leaving writes nothing (the
    // number shown with one decimal is not written back over 30.04).
    field->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(field->hasFocus());
    set(c, c.network);
    ui->sync();
    EXPECT_EQ(shown(field).toStdString(), c.shows) << "while it has the focus";
    key(Qt::Key_Return);
    EXPECT_EQ(value(c), c.text ? c.network : "30.04") << "Enter without an edit";
    key(Qt::Key_Tab);
    EXPECT_FALSE(field->hasFocus());
    EXPECT_EQ(value(c), c.text ? c.network : "30.04") << "left without an edit";

    // Focus, an edit, Enter: written; a later change from the network is shown, focus or not.
    for (Qt::Key finish : {Qt::Key_Return, Qt::Key_Tab}) {
      SCOPED_TRACE(finish == Qt::Key_Return ? "Enter" : "Tab");
      field->setFocus(Qt::TabFocusReason);
      if (auto* number = qobject_cast<QAbstractSpinBox*>(field)) number->selectAll();
      if (auto* line = qobject_cast<QLineEdit*>(field)) line->selectAll();
      type(c.typed);
      set(c, c.meanwhile);  // does not replace the edit
      ui->sync();
      EXPECT_EQ(shown(field).toStdString(), c.typed);
      key(finish);
      EXPECT_EQ(value(c), c.typed);
      set(c, c.network);
      ui->sync();
      EXPECT_EQ(shown(field).toStdString(), c.shows) << "the network's value after the edit was written";
      field->setFocus(Qt::TabFocusReason);
      key(Qt::Key_Tab);
      EXPECT_EQ(value(c), c.text ? c.network : "30.04");
    }
  }
}

// An edit lives only while its field has the keyboard and is shown and active: the network
// making the field, its panel or its window inactive or hidden drops it unwritten. When the field
// comes back it shows the network's value, and a later visit with Tab writes nothing.
TEST_F(WidgetValues, AnEditThatTheNetworkCutsShortIsDroppedAndNeverWritten) {
  struct Field {
    const char* field;
    const char* bound;
    bool text;
    const char* typed;
    const char* later;  // the network's value meanwhile
    const char* shows;  // ... as the field shows it
  } fields[] = {{"elev", "number", false, "45", "7", "7.0"}, {"file", "name", true, "typed.kd", "net.kd", "net.kd"}};
  const auto value = [](const Field& f) {
    return f.text ? kt::gets(f.bound) : QString::number(kt::getr(f.bound), 'g', 6).toStdString();
  };
  for (const Field& f : fields) {
    for (const std::string& cut : {std::string(f.field) + ".active", std::string("panel.visible"), std::string("win.visible")}) {
      SCOPED_TRACE(std::string(f.field) + ", " + cut + " = 0");
      activate_main();
      QWidget* field = w(f.field);
      ASSERT_NE(field, nullptr);
      field->setFocus(Qt::TabFocusReason);
      ASSERT_TRUE(field->hasFocus());
      if (auto* number = qobject_cast<QAbstractSpinBox*>(field)) number->selectAll();
      if (auto* line = qobject_cast<QLineEdit*>(field)) line->selectAll();
      type(f.typed);
      ASSERT_EQ(shown(field).toStdString(), f.typed);
      // A script or timer: the field goes, the value changes, the field comes back.
      OMset_int_val(kt::at(cut), 0);
      ui->sync();
      QApplication::processEvents();
      ui->sync();
      if (f.text) OMset_str_val(kt::at(f.bound), f.later);
      else OMset_real_val(kt::at(f.bound), std::atof(f.later));
      OMset_int_val(kt::at(cut), 1);
      ui->sync();
      EXPECT_EQ(shown(field).toStdString(), f.shows) << "the network's value, not the edit";
      EXPECT_EQ(value(f), f.later);
      // The user comes back to the field (through another window: the offscreen platform keeps
      // a window that was hidden as its active one) and leaves it with Tab: nothing is written.
      {
        QWidget elsewhere;
        elsewhere.setGeometry(300, 300, 50, 50);
        elsewhere.show();
        elsewhere.activateWindow();
        ASSERT_TRUE(becomes_active(&elsewhere));
      }
      activate_main();
      ASSERT_TRUE(becomes_active(w("win")));
      field->setFocus(Qt::TabFocusReason);
      ASSERT_TRUE(field->hasFocus()) << field->isVisible() << field->isEnabled() << (QApplication::activeWindow() == w("win")) << QApplication::activeWindow() << " " << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
      key(Qt::Key_Tab);
      EXPECT_EQ(value(f), f.later);
      EXPECT_EQ(shown(field).toStdString(), f.shows);
    }
  }
}

// The widgets brought in step only when their values changed still see a change that comes
// more than 2^31 of the kernel's changes after their last sync (the sequence number is not
// taken round in 32 bits).
TEST_F(WidgetValues, AChangeLongAfterTheLastSyncIsStillSeen) {
  ui->sync();
  QWidget* field = w("elev");
  ASSERT_NE(field, nullptr);
  ASSERT_EQ(shown(field).toStdString(), "1.0");
  OMset_real_val(kt::at("number"), 2.0);
  // The change as the kernel numbers it after 2^31 more changes elsewhere.
  auto& k = uruzuzu::Kernel::get();
  k.obj(kt::at("elev.value"))->seq += (std::uint64_t{1} << 31) + 1;
  k.obj(kt::at("number"))->seq += (std::uint64_t{1} << 31) + 1;
  ui->sync();
  EXPECT_EQ(shown(field).toStdString(), "2.0");
}

// A number out of the field's range is brought to the nearest limit, shown and written whole.
TEST_F(WidgetValues, AnOutOfRangeNumberIsClampedVisibly) {
  activate_main();
  auto* scale = qobject_cast<QAbstractSpinBox*>(w("scale"));
  ASSERT_NE(scale, nullptr);
  const struct {
    const char* typed;
    double written;
    const char* shows;
  } cases[] = {{"100", 25.0, "25.00"}, {"12.5", 12.5, "12.50"}, {"0", 0.01, "0.01"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    scale->setFocus(Qt::TabFocusReason);
    scale->selectAll();
    type(c.typed);
    EXPECT_EQ(scale->text().toStdString(), c.typed) << "taken as typed";
    key(Qt::Key_Return);
    EXPECT_DOUBLE_EQ(kt::getr("scale.value"), c.written);
    EXPECT_EQ(scale->text().toStdString(), c.shows);
  }
}

TEST_F(WidgetValues, AScrolledWindowScrollsItsVirtualSize) {
  activate_main();
  auto* area = qobject_cast<QScrollArea*>(w("scroller"));
  ASSERT_NE(area, nullptr);
  QWidget* far = w("far");
  ASSERT_NE(far, nullptr);
  EXPECT_EQ(far->parentWidget(), area->widget());
  EXPECT_EQ(area->widget()->size(), QSize(147, 400));
  EXPECT_EQ(area->geometry(), QRect(120, 40, 160, 100));
  QScrollBar* bar = area->verticalScrollBar();
  EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->width(), 13) << "the room the network leaves for it";
  EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
  const auto in_view = [&](QWidget* c) {
    const QRect at(c->mapTo(area->viewport(), QPoint(0, 0)), c->size());
    return area->viewport()->rect().contains(at);
  };
  EXPECT_TRUE(in_view(w("first")));
  EXPECT_FALSE(in_view(far));
  // The wheel over a child scrolls it into view, notch by notch.
  for (int notch = 0; notch < 20 && !in_view(far); ++notch) {
    const QPointF at(10, 10);
    QWidget* under = in_view(w("first")) ? w("first") : area->viewport();
    QWheelEvent wheel(at, under->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false, Qt::MouseEventNotSynthesized, mouse());
    user(under, &wheel);
  }
  EXPECT_TRUE(in_view(far)) << "scrolled to " << bar->value();
  EXPECT_EQ(bar->value(), bar->maximum());
  // A virtual size within the window needs no scroll bar.
  OMset_int_val(kt::at("scroller.virtualHeight"), 100);
  ui->sync();
  QApplication::processEvents();
  EXPECT_FALSE(bar->isVisible());
}

// The pointer of a dial drawn at `value`: the direction, in degrees clockwise from the top, of
// the darkest of 72 points on a circle at 60 % of its radius.
int pointer_direction(QWidget* dial) {
  const QImage image = dial->grab().toImage();
  const QPointF c = QRectF(dial->rect()).center();
  const double r = std::min(dial->width(), dial->height()) / 2.0 * 0.6;
  int darkest = -1, best = 256;
  for (int d = 0; d < 360; d += 5) {
    const double a = d * M_PI / 180.0;
    const int gray = qGray(image.pixel(int(c.x() + r * std::sin(a)), int(c.y() - r * std::cos(a))));
    if (gray < best) {
      best = gray;
      darkest = d;
    }
  }
  return darkest;
}

TEST_F(WidgetValues, ADialPointsAtItsValueAndTurnsFromWhereItStands) {
  QWidget* knob = w("knob");
  ASSERT_NE(knob, nullptr);
  // One turn is 100: 0 at the top, clockwise, in every turn.
  const struct {
    double value;
    int points;
  } at[] = {{0.0, 0}, {25.0, 90}, {50.0, 180}, {75.0, 270}, {100.0, 0}, {112.5, 45}, {-25.0, 270}};
  for (const auto& c : at) {
    OMset_real_val(kt::at("dialVal"), c.value);
    ui->sync();
    EXPECT_EQ(pointer_direction(knob), c.points) << c.value;
  }
  // A press anywhere leaves the value; a drag turns it by the angle the pointer goes round.
  OMset_real_val(kt::at("dialVal"), 100.0);
  ui->sync();
  const QPointF centre = QRectF(knob->rect()).center();
  const auto point = [&](double degrees) {
    const double a = degrees * M_PI / 180.0;
    return QPointF(centre.x() + 30 * std::sin(a), centre.y() - 30 * std::cos(a));
  };
  const auto drag = [&](QEvent::Type type, double degrees, Qt::MouseButtons held) {
    const QPointF p = point(degrees);
    QMouseEvent e(type, p, knob->mapToGlobal(p), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                  Qt::NoModifier, mouse());
    user(knob, &e);
    ui->sync();
  };
  drag(QEvent::MouseButtonPress, 270.0, Qt::LeftButton);
  EXPECT_DOUBLE_EQ(kt::getr("dialVal"), 100.0) << "a press does not move it";
  // From 9 o'clock over the top to 3 o'clock: half a turn clockwise.
  for (double d = 285.0; d <= 450.0; d += 15.0) drag(QEvent::MouseMove, d, Qt::LeftButton);
  EXPECT_NEAR(kt::getr("dialVal"), 150.0, 1e-3);
  // Back round a whole turn counter-clockwise.
  for (double d = 435.0; d >= 90.0; d -= 15.0) drag(QEvent::MouseMove, d, Qt::LeftButton);
  EXPECT_NEAR(kt::getr("dialVal"), 50.0, 1e-3);
  drag(QEvent::MouseButtonRelease, 90.0, Qt::NoButton);
  drag(QEvent::MouseMove, 180.0, Qt::NoButton);
  EXPECT_NEAR(kt::getr("dialVal"), 50.0, 1e-3) << "a move after the release turns nothing";
  EXPECT_EQ(pointer_direction(knob), 180);
}

// A sync brings in step the widgets whose values changed, also through a link; after an event
// from outside the application (the user's input, the window system) it brings every widget in
// step, also one changed behind the layer's back.
TEST_F(WidgetValues, ASyncFollowsChangedValuesAndEverythingAfterAnEventFromOutside) {
  activate_main();
  QApplication::processEvents();
  ui->sync();
  QWidget* first = w("first");
  const QRect place = first->geometry();
  first->move(place.topLeft() + QPoint(30, 30));  // not through the network
  OMset_real_val(kt::at("number"), 2.5);          // the field shows it through its link
  OMset_real_val(kt::at("dialVal"), 25.0);
  ui->sync();
  EXPECT_EQ(shown(w("elev")).toStdString(), "2.5");
  EXPECT_EQ(pointer_direction(w("knob")), 90);
  EXPECT_NE(first->geometry(), place) << "a widget none of whose values changed is left alone";
  OMset_int_val(kt::at("first.y"), 7);
  ui->sync();
  EXPECT_EQ(first->geometry(), QRect(5, 7, 100, 24));

  first->move(60, 60);
  click(w("win"), QPoint(400, 300));
  ui->sync();
  EXPECT_EQ(first->geometry(), QRect(5, 7, 100, 24)) << "after the user's click";

  // Syncs after changes that no widget reads (a timer's ticks) leave every widget alone; the
  // next change of a widget's value is still seen.
  first->move(60, 60);
  for (int tick = 1; tick <= 3; ++tick) {
    OMset_int_val(kt::at("ticks"), tick);
    ui->sync();
  }
  EXPECT_EQ(first->geometry(), QRect(60, 60, 100, 24));
  OMset_real_val(kt::at("dialVal"), 75.0);
  ui->sync();
  EXPECT_EQ(pointer_direction(w("knob")), 270);
}

TEST_F(WidgetValues, TheInformationDialogShowsItsTitleAndClosesByItsButtonEscAndEnter) {
  activate_main();
  for (const char* how : {"OK", "Escape", "Enter"}) {
    SCOPED_TRACE(how);
    OMset_int_val(kt::at("about.visible"), 1);
    ui->sync();
    QWidget* about = w("about");
    ASSERT_NE(about, nullptr);
    ASSERT_TRUE(about->isVisible());
    EXPECT_EQ(about->windowTitle().toStdString(), "Player - 1.2.3");
    auto* heading = about->findChild<QLabel*>("heading");
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text().toStdString(), "Player - 1.2.3") << "the name and version also without a title bar";
    EXPECT_TRUE(becomes_active(about)) << "it takes the keyboard";
    auto* ok = about->findChild<QPushButton*>("ok");
    ASSERT_NE(ok, nullptr);
    if (std::string(how) == "OK") ok->click();
    else key(std::string(how) == "Escape" ? Qt::Key_Escape : Qt::Key_Return);
    EXPECT_FALSE(about->isVisible());
    EXPECT_EQ(kt::geti("about.visible"), 0);
    EXPECT_TRUE(becomes_active(w("win"))) << "the keys go back";
  }
}

TEST_F(WidgetValues, OtherWindowsAreTransientForTheMainWindowAndKeepTheKeyboard) {
  activate_main();
  QWidget* main = w("win");
  OMset_int_val(kt::at("other.visible"), 1);
  OMset_int_val(kt::at("about.visible"), 1);
  ui->sync();
  QApplication::processEvents();
  for (const char* name : {"other", "about"}) {
    QWidget* window = w(name);
    ASSERT_NE(window, nullptr) << name;
    EXPECT_EQ(window->windowType(), Qt::Dialog) << name;
    ASSERT_NE(window->windowHandle(), nullptr) << name;
    EXPECT_EQ(window->windowHandle()->transientParent(), main->windowHandle()) << name;
  }
  EXPECT_EQ(main->windowType(), Qt::Window);
  EXPECT_EQ(main->windowHandle()->transientParent(), nullptr);
  OMset_int_val(kt::at("about.visible"), 0);
  ui->sync();
  // A window the application shows without a parent (a message) is kept above the main window.
  QMessageBox message(QMessageBox::Information, "Note", "A message.");
  message.show();
  QApplication::processEvents();
  EXPECT_EQ(message.windowHandle()->transientParent(), main->windowHandle());
  message.hide();
  settle();  // what the windows that went leave behind has been done

  // A dialog of the other window closes: the other window gets the keyboard back, not the main
  // window; when the other window closes, the main window gets it.
  QWidget* other = w("other");
  other->activateWindow();
  ASSERT_TRUE(becomes_active(other));
  QDialog colour(other);
  colour.setWindowTitle("Colour");
  colour.show();
  colour.activateWindow();
  ASSERT_TRUE(becomes_active(&colour));
  colour.accept();
  EXPECT_TRUE(becomes_active(other));
  settle();
  EXPECT_EQ(QApplication::activeWindow(), other) << "the main window was made active over it";
  other->close();
  EXPECT_EQ(kt::geti("other.visible"), 0);
  EXPECT_TRUE(becomes_active(main));
}

TEST_F(WidgetValues, AClickInAPanelWithAWheelValueTakesTheKeyboard) {
  activate_main();
  QWidget* field = w("elev");
  field->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(field->hasFocus());
  click(w("in_view"), QPoint(5, 5));
  EXPECT_TRUE(w("view")->hasFocus());
  EXPECT_FALSE(field->hasFocus());
  // A click in an ordinary panel leaves the focus where it is.
  field->setFocus(Qt::TabFocusReason);
  click(w("panel"), QPoint(300, 300));
  EXPECT_TRUE(field->hasFocus());
}

// The player's dials point at the azimuth and the roll: a turn of the knob is a turn of the angle,
// 0 at the top, clockwise; its about box shows the program's name and version.
class PlayerWidgets : public PlayerNet {
 protected:
  void SetUp() override {
    OffscreenApp();
    PlayerNet::SetUp();
    ui = std::make_unique<kitui::WidgetLayer>();
    ui->build(OMinst_obj, std::string(OXU_BUILD_DIR) + "/runtime/pixmaps");
    seti(P + "ViewUI.Shell.visible", 1);
    seti(P + "ViewUI.FlipbookControls.info_KDV.set", 1);
    ui->sync();
  }
  void TearDown() override {
    ui.reset();
    PlayerNet::TearDown();
  }
  const std::string P = "Application.Playback_TAVO.";
  std::unique_ptr<kitui::WidgetLayer> ui;
};

TEST_F(PlayerWidgets, TheDialsPointAtTheAzimuthAndTheRoll) {
  const struct {
    const char* dial;
    const char* angle;
  } dials[] = {{"Az_El.UIazimuth_dial", "Az_El.aziVal"}, {"Az_El.roll_dial", "Az_El.rollVal"}};
  for (const auto& d : dials) {
    QWidget* knob = ui->widget_of((P + d.dial).c_str());
    ASSERT_NE(knob, nullptr) << d.dial;
    for (double degrees : {0.0, 90.0, 180.0, 270.0, 360.0, 405.0, -90.0}) {
      setr(P + d.angle, degrees);
      ui->sync();
      const int want = static_cast<int>(std::fmod(degrees + 720.0, 360.0));
      const int off = std::abs(pointer_direction(knob) - want) % 360;
      EXPECT_LE(std::min(off, 360 - off), 10) << d.dial << " at " << degrees << " points to " << pointer_direction(knob);
    }
  }
}

TEST_F(PlayerWidgets, TheAboutBoxShowsTheNameAndVersion) {
  sets("Application.SystemInformation.VersionInfo.OXU_IKV_VERSION", "9.8.7");
  seti(P + "control_panelUI.about_btn.do", 1);
  ui->sync();
  QWidget* about = ui->widget_of((P + "aboutUI.about_info").c_str());
  ASSERT_NE(about, nullptr);
  ASSERT_TRUE(about->isVisible());
  auto* heading = about->findChild<QLabel*>("heading");
  ASSERT_NE(heading, nullptr);
  EXPECT_EQ(heading->text().toStdString(), "Tavo Model Player - 9.8.7");
  about->findChild<QPushButton*>("ok")->click();
  EXPECT_EQ(geti(P + "control_panelUI.about_btn.do"), 0);
  EXPECT_FALSE(about->isVisible());
}

}  // namespace
