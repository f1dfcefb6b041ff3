// The library's colour and font dialogs without a display: the hue/saturation/value chooser's
// start, edits, sliders, drags, OK and Esc; the system colour dialog; the font-name chooser.
#include <gtest/gtest.h>

#include <QColorDialog>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QSlider>
#include <QtTest/QTest>
#include <cstring>
#include <functional>

#include "dialogs/modal_driver.h"
#include "foundation/ChooseFontDlg.h"
#include "foundation/ChooseHSVColor.h"
#include "foundation/ColourFontDialogs.h"

namespace {

// Drives the colour and font dialogs from inside their own modal loops and compares what the
// widgets show with what the calls give back. A test queues actions on a ModalDriver first and
// then makes the blocking call, which shows the dialog and lets the next action answer it. For the
// hue/saturation/value chooser, creating the handle shows nothing: each OXUColorGetHSV or
// OXUColorGetRGB call runs the dialog once, and the handle carries the accepted numbers to the
// next call until it is freed. The last tests cover the calls where no dialog is to appear, which
// must answer as if cancelled.
QColor preview_colour(ChooseHSVColor* d) { return d->preview->palette().color(QPalette::Window); }

// Finds the button by its exact text and returns right after the click, so the list of children is
// not walked further once the dialog may have closed. A dialog without such a button fails the
// test but stays up.
void press_ok(QWidget* dialog) {
  for (QPushButton* b : dialog->findChildren<QPushButton*>())
    if (b->text() == "OK") return b->click();
  ADD_FAILURE() << "no OK button";
}

// Clears first, so the typed characters replace the old number rather than extend it. The keys
// arrive one at a time, so the dialog can react to each partial number: 4, then 40, then 400.
void type_into(QLineEdit* edit, const char* text) {
  edit->clear();
  QTest::keyClicks(edit, text);
}

// Sends the event straight to the widget, with no hit test, so a point may lie outside it as in a
// drag that leaves the field. Delivery is synchronous: the next line of a test already sees the
// effect. A release reports no button as still held, while a press or a move reports the left one.
void mouse(QWidget* w, QEvent::Type type, QPoint p) {
  QMouseEvent e(type, QPointF(p), w->mapToGlobal(QPointF(p)), Qt::LeftButton,
                type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

struct Rgb {
  float r, g, b;
};

// Fractions from 0 to 1, as the calls take and return them; the widgets work in degrees and
// percents.
struct Hsv {
  float h, s, v;
};

// Shows a chooser made at (h, s, v) once, answered by `action`; what OXUColorGetHSV reports.
Hsv ChooseOnce(float h, float s, float v, std::function<void(ChooseHSVColor*)> action) {
  ModalDriver driver;
  // No valid colour has -1, so a value the call did not fill in shows up in the caller's
  // comparisons.
  Hsv got{-1, -1, -1};
  ChooseHSVColor* handle = OXUColorCreateWindow(nullptr, h, s, v);
  EXPECT_NE(handle, nullptr);
  // A plain return, because ASSERT macros need a function returning void; the caller then compares
  // against the -1 values.
  if (handle == nullptr) return got;
  // Queued before the getter below, since that call blocks until the dialog is answered. A failed
  // ASSERT leaves only this lambda, not the test.
  driver.then([&](QWidget* w) {
    auto* d = As<ChooseHSVColor>(w);
    ASSERT_NE(d, nullptr);
    action(d);
  });
  OXUColorGetHSV(handle, &got.h, &got.s, &got.v);
  OXUColorFreeWindow(handle);
  EXPECT_EQ(driver.unanswered(), 0);
  return got;
}

// The corners of the colour circle have one or two channels full, and hue 1 comes round to red
// again. The mixed case (0.25, 0.5, 0.8) lies halfway through the second sixth: the largest
// channel is 0.8, the smallest 0.8 * (1 - 0.5) = 0.4, and the falling one 0.8 * (1 - 0.5 * 0.5) =
// 0.6. With saturation 0 the hue has no effect.
TEST(HSVtoRGB, GivesEachSixthOfTheCircle) {
  struct Case {
    float h, s, v;
    Rgb want;
  } cases[] = {
      {0, 1, 1, {1, 0, 0}},          {1 / 6.0f, 1, 1, {1, 1, 0}}, {0.5f, 1, 1, {0, 1, 1}},
      {2 / 3.0f, 1, 1, {0, 0, 1}},   {5 / 6.0f, 1, 1, {1, 0, 1}}, {1, 1, 1, {1, 0, 0}},
      {0.25f, 0.5f, 0.8f, {0.6f, 0.8f, 0.4f}}, {0.5f, 1, 0.25f, {0, 0.25f, 0.25f}}, {0.3f, 0, 0.6f, {0.6f, 0.6f, 0.6f}},
  };
  for (const Case& c : cases) {
    Rgb got{};
    HSVtoRGB(c.h, c.s, c.v, &got.r, &got.g, &got.b);
    // Sixths have no exact float form, hence a tolerance instead of equality.
    EXPECT_NEAR(got.r, c.want.r, 1e-5) << c.h;
    EXPECT_NEAR(got.g, c.want.g, 1e-5) << c.h;
    EXPECT_NEAR(got.b, c.want.b, 1e-5) << c.h;
  }
}

TEST(ChooseHSVColor, StartsFromTheGivenColourAndReportsItAfterOk) {
  ModalDriver driver;
  ChooseHSVColor* handle = OXUColorCreateWindow(nullptr, 0.5f, 1.0f, 0.25f);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->hue, 180);
  EXPECT_EQ(handle->saturation, 100);
  // The chooser keeps the value upside down, as darkness = 100 - value: 0.25 is 25 percent, so 75.
  EXPECT_EQ(handle->darkness, 75);
  driver.then([](QWidget* w) {
    auto* d = As<ChooseHSVColor>(w);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle().toStdString(), "Choose HSV Color");
    EXPECT_EQ(d->hueEdit->text(), "180");
    EXPECT_EQ(d->saturationEdit->text(), "100");
    EXPECT_EQ(d->valueEdit->text(), "25");
    EXPECT_EQ(d->hueSlider->value(), 180);
    // The slider holds the darkness while the edit beside it shows the value, so 75 and 25 stand
    // for the same colour.
    EXPECT_EQ(d->valueSlider->value(), 75);
    // 0.25 * 255 = 63.75, cut to 63 and not rounded.
    EXPECT_EQ(preview_colour(d), QColor(0, 63, 63)) << "cyan at a quarter brightness";
    press_ok(d);
  });
  Rgb c{-1, -1, -1};
  // The answer is worked out from the percents and not from the preview's bytes, as 63 / 255 would
  // give about 0.247.
  OXUColorGetRGB(handle, &c.r, &c.g, &c.b);
  EXPECT_FLOAT_EQ(c.r, 0.0f);
  EXPECT_FLOAT_EQ(c.g, 0.25f);
  EXPECT_FLOAT_EQ(c.b, 0.25f);
  OXUColorFreeWindow(handle);
  EXPECT_EQ(driver.unanswered(), 0);
}

TEST(ChooseHSVColor, EditsAreKeptInRangeAndOkTakesThem) {
  // Each edit is clamped and the clamped number is written back to the edit and the slider, so the
  // three never disagree.
  const Hsv got = ChooseOnce(0.1f, 0.5f, 0.5f, [](ChooseHSVColor* d) {
    type_into(d->hueEdit, "400");
    EXPECT_EQ(d->hue, 360);
    EXPECT_EQ(d->hueEdit->text(), "360");
    EXPECT_EQ(d->hueSlider->value(), 360);
    // Below the range the value becomes 0, which is darkness 100.
    type_into(d->valueEdit, "-5");
    EXPECT_EQ(d->darkness, 100);
    EXPECT_EQ(d->valueEdit->text(), "0");
    type_into(d->saturationEdit, "42");
    EXPECT_EQ(d->saturation, 42);
    EXPECT_EQ(d->saturationSlider->value(), 42);
    // At value 0 the preview is black whatever the hue and saturation are.
    EXPECT_EQ(preview_colour(d), QColor(0, 0, 0));
    type_into(d->valueEdit, "60");
    EXPECT_EQ(d->darkness, 40);
    press_ok(d);
  });
  // The hue limit of 360 degrees is reported as 1.0 and is not folded back to 0.
  EXPECT_FLOAT_EQ(got.h, 1.0f);
  EXPECT_FLOAT_EQ(got.s, 0.42f);
  EXPECT_FLOAT_EQ(got.v, 0.6f);
}

TEST(ChooseHSVColor, SlidersStepWithinTheirRanges) {
  const Hsv got = ChooseOnce(0, 0.05f, 0.05f, [](ChooseHSVColor* d) {
    // Five short of the end, so a page step has to stop at 360 instead of passing it; 7 does the
    // same for the lower end.
    d->hueSlider->setValue(355);
    d->hueSlider->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(d->hue, 360);
    EXPECT_EQ(d->hueEdit->text(), "360");
    d->hueSlider->setValue(7);
    d->hueSlider->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(d->hue, 0);
    d->hueSlider->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(d->hue, 0);
    // Adding to this slider adds darkness, so the value falls: from 5 percent to 0.
    d->valueSlider->triggerAction(QAbstractSlider::SliderPageStepAdd);  // darkness 95
    EXPECT_EQ(d->darkness, 100);
    EXPECT_EQ(d->valueEdit->text(), "0");
    d->saturationSlider->triggerAction(QAbstractSlider::SliderPageStepSub);  // saturation 5
    EXPECT_EQ(d->saturation, 0);
    EXPECT_EQ(d->saturationEdit->text(), "0");
    PressEscape(d);
  });
  // Saturation had been moved to 0 before Esc, so 0.05 shows that the edits were dropped.
  EXPECT_FLOAT_EQ(got.s, 0.05f) << "Esc: the colour it started from";
}

TEST(ChooseHSVColor, DragsPickHueValueAndSaturationWithinTheirLimits) {
  const Hsv got = ChooseOnce(0.5f, 0.5f, 0.5f, [](ChooseHSVColor* d) {
    QWidget* field = d->hueValueField;
    // The points below are worked out for this size: x 160 of 320 is half of 360 degrees, and y 64
    // of 128 is darkness 50.
    EXPECT_EQ(field->size(), QSize(320, 128));
    mouse(field, QEvent::MouseButtonPress, QPoint(160, 64));
    EXPECT_EQ(d->tracking, 1);
    EXPECT_EQ(d->dragTarget, 0);
    EXPECT_EQ(d->hue, 180);
    EXPECT_EQ(d->darkness, 50);
    mouse(field, QEvent::MouseMove, QPoint(900, 700));  // beyond the bottom-right corner
    EXPECT_EQ(d->hue, 360);
    EXPECT_EQ(d->darkness, 100);
    EXPECT_EQ(preview_colour(d), QColor(0, 0, 0));
    EXPECT_EQ(d->valueEdit->text(), "0");
    // The top-left corner is hue 0 at full value, as darkness grows downwards.
    mouse(field, QEvent::MouseMove, QPoint(-50, -50));
    EXPECT_EQ(d->hue, 0);
    EXPECT_EQ(d->darkness, 0);
    mouse(field, QEvent::MouseButtonRelease, QPoint(-50, -50));
    EXPECT_EQ(d->tracking, 0);
    // This move still reports the left button as held, so only the end of tracking at the release
    // keeps it from picking a colour.
    mouse(field, QEvent::MouseMove, QPoint(100, 100));  // no drag: nothing changes
    EXPECT_EQ(d->hue, 0);

    // Saturation grows downwards along the strip: y 32 gives 25, and a point far below gives 100.
    mouse(d->saturationStrip, QEvent::MouseButtonPress, QPoint(4, 32));
    EXPECT_EQ(d->dragTarget, 1);
    EXPECT_EQ(d->saturation, 25);
    EXPECT_EQ(d->saturationSlider->value(), 25);
    mouse(d->saturationStrip, QEvent::MouseMove, QPoint(4, 500));
    EXPECT_EQ(d->saturation, 100);
    mouse(d->saturationStrip, QEvent::MouseButtonRelease, QPoint(4, 500));
    press_ok(d);
  });
  EXPECT_FLOAT_EQ(got.h, 0.0f);
  EXPECT_FLOAT_EQ(got.s, 1.0f);
  EXPECT_FLOAT_EQ(got.v, 1.0f);
}

TEST(ChooseHSVColor, GreyWithoutSaturationAndEscKeepsTheColourItStartedFrom) {
  ModalDriver driver;
  ChooseHSVColor* handle = OXUColorCreateWindow(nullptr, 0.3f, 0.0f, 0.5f);
  ASSERT_NE(handle, nullptr);
  driver
      .then([](QWidget* w) {
        auto* d = As<ChooseHSVColor>(w);
        ASSERT_NE(d, nullptr);
        // With no saturation the three channels are equal: 0.5 * 255 = 127.5, cut to 127.
        EXPECT_EQ(preview_colour(d), QColor(127, 127, 127));
        type_into(d->valueEdit, "80");
        press_ok(d);
      })
      .then([](QWidget* w) {
        auto* d = As<ChooseHSVColor>(w);
        ASSERT_NE(d, nullptr);
        // The next run starts where OK left the numbers: the value edit shows the value.
        EXPECT_EQ(d->valueEdit->text(), "80");
        type_into(d->valueEdit, "10");
        type_into(d->hueEdit, "200");
        QTest::keyClick(d, Qt::Key_Escape);
      });
  Rgb c{-1, -1, -1};
  // First run of the dialog, answered by the first action; the getter below makes the second run
  // on the same handle.
  OXUColorGetRGB(handle, &c.r, &c.g, &c.b);
  EXPECT_FLOAT_EQ(c.r, 0.8f);
  EXPECT_FLOAT_EQ(c.g, 0.8f);
  EXPECT_FLOAT_EQ(c.b, 0.8f);
  float h = -1, s = -1, v = -1;
  OXUColorGetHSV(handle, &h, &s, &v);
  // Esc goes back to the start of its own run, not to the colour given at creation: the value is
  // the 0.8 accepted before, not 0.5, and the hue is still 108 degrees, not 200.
  EXPECT_NEAR(h, 108 / 360.0f, 1e-6);
  EXPECT_FLOAT_EQ(s, 0.0f);
  EXPECT_FLOAT_EQ(v, 0.8f);
  OXUColorFreeWindow(handle);
  EXPECT_EQ(driver.seen().size(), 2u);
}

TEST(SystemColourDialog, StartsAtTheGivenBytesAndAnswersOkOrCancel) {
  ModalDriver driver;
  driver
      .then([](QWidget* w) {
        auto* d = As<QColorDialog>(w);
        ASSERT_NE(d, nullptr);
        // 0.5 * 255 is cut to 127, and 1.5 * 255 = 382 keeps its low 8 bits, 382 - 256 = 126.
        EXPECT_EQ(d->currentColor(), QColor(127, 255, 126)) << "1.5 masked to 8 bits";
        d->setCurrentColor(QColor(10, 20, 30));
        PressOk(d);
      })
      .then([](QWidget* w) { PressEscape(w); });
  float r = 0.5f, g = 1.0f, b = 1.5f;
  EXPECT_EQ(OXUColorDialog(nullptr, r, g, b), 1);
  EXPECT_FLOAT_EQ(r, 10 / 255.0f);
  EXPECT_FLOAT_EQ(g, 20 / 255.0f);
  EXPECT_FLOAT_EQ(b, 30 / 255.0f);
  r = 0.1f, g = 0.2f, b = 0.3f;
  // The arguments are both input and answer, so a cancel must leave them exactly as they came in.
  EXPECT_EQ(OXUColorDialog(nullptr, r, g, b), 0);
  EXPECT_FLOAT_EQ(r, 0.1f);
  EXPECT_FLOAT_EQ(g, 0.2f);
  EXPECT_FLOAT_EQ(b, 0.3f);
}

TEST(ChooseFont, ListsSortedNamesSelectsTheInitialOneAndCopiesTheAnswer) {
  ModalDriver driver;
  driver
      .then([](QWidget* w) {
        auto* d = As<ChooseFontDlg>(w);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle().toStdString(), "Choose Font");
        QStringList names;
        for (int i = 0; i < d->fontList->count(); ++i) names << d->fontList->item(i)->text();
        for (const QString& stroke : StrokeFontNames()) EXPECT_TRUE(names.contains(stroke)) << stroke.toStdString();
        // The last argument of OXUChooseFont decides whether this entry is offered: 0 in this run,
        // 1 in the next, where it is found once.
        EXPECT_FALSE(names.contains("Forward Facing"));
        for (int i = 1; i < names.size(); ++i)
          EXPECT_LE(QString::compare(names[i - 1], names[i], Qt::CaseInsensitive), 0) << i;
        ASSERT_NE(d->fontList->currentItem(), nullptr);
        EXPECT_EQ(d->fontList->currentItem()->text(), "Selkora Greek") << "found in any case";
        press_ok(d);
      })
      .then([](QWidget* w) {
        auto* d = As<ChooseFontDlg>(w);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->fontList->currentRow(), 1) << "an unknown name selects the second entry";
        EXPECT_EQ(d->fontList->findItems("Forward Facing", Qt::MatchExactly).size(), 1);
        PressEscape(d);
      })
      .then([](QWidget* w) {
        auto* d = As<ChooseFontDlg>(w);
        ASSERT_NE(d, nullptr);
        QListWidgetItem* item = d->fontList->findItems("Selkora Duplex Bold", Qt::MatchExactly).value(0);
        ASSERT_NE(item, nullptr);
        // The item has to be scrolled into view first, or its rectangle could lie outside the
        // viewport that gets the clicks.
        d->fontList->scrollToItem(item);
        // A double click on a name confirms it like OK: press and release, then the second press
        // (a double click) and its release, as the window system delivers them.
        QWidget* names = d->fontList->viewport();
        const QPoint at = d->fontList->visualItemRect(item).center();
        QTest::mouseClick(names, Qt::LeftButton, {}, at);
        QTest::mouseDClick(names, Qt::LeftButton, {}, at);
        // The double click may already have closed the dialog, and then there is no release to
        // deliver.
        if (d->isVisible()) QTest::mouseRelease(names, Qt::LeftButton, {}, at);
      });
  char out[64];
  OXUChooseFont(nullptr, "selkora GREEK", out, sizeof out, 1, 0);
  EXPECT_STREQ(out, "Selkora Greek");
  char shared[64] = "No Such Font";
  // The same buffer is the initial name and the answer, so the call must cope with the two
  // overlapping.
  OXUChooseFont(nullptr, shared, shared, sizeof shared, 1, 1);  // cancelled: the initial name comes back
  EXPECT_STREQ(shared, "No Such Font");
  char small[8];
  // Filled with a non-zero byte so that the end of the string has to come from the call: 7 letters
  // and the terminator fill the 8 bytes.
  std::memset(small, 'x', sizeof small);
  OXUChooseFont(nullptr, "", small, sizeof small, 1, 0);
  EXPECT_STREQ(small, "Selkora") << "at most outSize - 1 bytes";
  EXPECT_EQ(driver.unanswered(), 0);
}

// Without a window system the dialogs are not shown: the callers get their cancel answers.
int run_without_display() {
  // Changes the environment of the whole process, so this runs only in the child that the death
  // test starts.
  unsetenv("QT_QPA_PLATFORM");
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  float r = 0.25f, g = 0.5f, b = 0.75f;
  bool ok = OXUColorDialog(nullptr, r, g, b) == 0 && r == 0.25f && g == 0.5f && b == 0.75f;
  ok = ok && OXUColorCreateWindow(nullptr, 0.1f, 0.2f, 0.3f) == nullptr;
  float h = 7;
  // The null handle is what the failed creation above gives, so the getter has to accept it and
  // leave h alone.
  OXUColorGetHSV(nullptr, &h, nullptr, nullptr);
  ok = ok && h == 7;
  char out[16];
  OXUChooseFont(nullptr, "Keep", out, sizeof out, 1, 1);
  ok = ok && std::strcmp(out, "Keep") == 0;
  return ok ? 0 : 1;
}

TEST(DialogsWithoutDisplay, AnswerAsCancelledWithoutEndingTheProgram) {
  // This style runs the test program afresh for the child instead of only forking, so the child
  // does not take over the state of a process that already has threads and dialogs.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Passes only if the child exits with 0 and its error output contains the message.
  EXPECT_EXIT(std::exit(run_without_display()), ::testing::ExitedWithCode(0), "no window system");
}

TEST(DialogsAutoclose, CloseAtOnceAsCancelled) {
  ModalDriver driver;
  // The switch applies to the whole process and must be turned off again below, or later tests
  // would never see their dialogs.
  oxudialogs::CloseDialogsUnshown(true);
  float r = 0.25f, g = 0.5f, b = 0.75f;
  EXPECT_EQ(OXUColorDialog(nullptr, r, g, b), 0);
  EXPECT_FLOAT_EQ(r, 0.25f);
  char out[16];
  OXUChooseFont(nullptr, "Keep", out, sizeof out, 1, 1);
  EXPECT_STREQ(out, "Keep");
  oxudialogs::CloseDialogsUnshown(false);
  // No action was queued; an empty list shows that the calls were answered without a dialog coming
  // up.
  EXPECT_TRUE(driver.seen().empty());
}

}  // namespace
