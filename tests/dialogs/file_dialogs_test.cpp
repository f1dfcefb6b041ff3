// The library's file dialogs without a display: filters, initial names, the open dialog's
// numbered sequences, the save dialog, cancel; the filter and extension translations.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <string>
#include <vector>

#include "dialogs/modal_driver.h"
#include "foundation/DialogHost.h"
#include "foundation/FileDialogs.h"
#include "foundation/TempDir.h"

namespace {

// Checks the open and save dialogs by typing names into them from queued ModalDriver actions, one
// for each modal in the order they appear, while the library call blocks. An accepted call returns
// 1 and hands over new[] memory: the open dialog gives an array of names, which is copied and
// freed here, name by name and then the array, so the caller's pointer is dead afterwards. A
// cancelled call returns 0 and must leave the caller's variables untouched. The text translations
// for filters and extensions are checked directly, without a dialog.
std::vector<std::string> take(int count, char** names) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    out.emplace_back(names[i]);
    delete[] names[i];
  }
  delete[] names;
  return out;
}

// The filter text is pairs of description and patterns split by bars. The patterns follow the
// description in brackets even where it already has some, semicolons become single spaces, and *.*
// becomes *, which also matches names without a dot. A description with no patterns after it
// serves as its own pattern, so "Odd|" gives "Odd (Odd)". Empty and null give no filters.
TEST(FileDialogFilters, WindowsFiltersBecomeNameFiltersThatShowTheirDescriptions) {
  struct Case {
    const char* filter;
    QStringList want;
  } cases[] = {
      {"File Extension (*.kd)|*.kd|All Files (*.*)|*.*||", {"File Extension (*.kd) (*.kd)", "All Files (*.*) (*)"}},
      {"Images|*.bmp;*.jpg; *.png||", {"Images (*.bmp *.jpg *.png)"}},
      {"*.kd", {"*.kd (*.kd)"}},
      {"Odd|", {"Odd (Odd)"}},
      {"", {}},
      {nullptr, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(oxudialogs::NameFilters(c.filter), c.want) << (c.filter ? c.filter : "null");

  struct Ext {
    const char* text;
    const char* want;
  } exts[] = {{"kd", "kd"}, {".kd", "kd"}, {"*.kd", "kd"}, {"*.*", ""}, {"*", ""}, {"", ""}, {nullptr, ""}};
  // The extension is accepted bare, with a dot or as a pattern; a bare wildcard names no
  // extension, so nothing would be added to a typed name.
  for (const Ext& e : exts) EXPECT_EQ(oxudialogs::DefaultSuffix(e.text).toStdString(), e.want) << (e.text ? e.text : "null");
}

TEST(OpenFileDialog, ChosenNumberedFilesBringTheirRuns) {
  TempDir dir;
  // Number 10 is left out on purpose: the run from frame0007 has to end at frame0009 and must not
  // jump to frame0011.
  for (const char* f : {"frame0007.tif", "frame0008.tif", "frame0009.tif", "frame0011.tif", "shot1.png", "shot2.png",
                        "photo.tif"})
    WriteBytes(dir / f, "x");
  ModalDriver driver;
  driver
      .then([&](QWidget* w) {
        auto* d = As<QFileDialog>(w);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->nameFilters(), QStringList({"Images (*.tif *.png)", "All Files (*.*) (*)"}));
        // Qt then hides the bracketed patterns it was given, so the user sees just the
        // description.
        EXPECT_TRUE(d->testOption(QFileDialog::HideNameFilterDetails));
        EXPECT_EQ(d->fileMode(), QFileDialog::ExistingFiles);
        EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptOpen);
        EXPECT_EQ(d->directory().absolutePath().toStdString(), dir.path()) << "the initial name's folder";
        EXPECT_EQ(d->defaultSuffix(), "tif");
        // Several names in one line have to be quoted each, as Qt's file name edit expects.
        TypeAndAccept(w, "\"frame0007.tif\" \"shot1.png\" \"photo.tif\"");
      })
      .then([](QWidget* w) { TypeAndAccept(w, "\"frame0007.tif\""); })
      .then([](QWidget* w) {
        EXPECT_EQ(As<QFileDialog>(w)->fileMode(), QFileDialog::ExistingFile);
        TypeAndAccept(w, "frame0007.tif");
      });
  const std::string start = dir / "frame0007.tif";
  const char* filter = "Images|*.tif;*.png|All Files (*.*)|*.*||";
  int count = 0;
  char** names = nullptr;
  // The two flags are multi-select and sequences. Each chosen file is followed at once by the rest
  // of its run, in the order of choice, and photo.tif has no number and stays alone.
  ASSERT_EQ(OXUOpenFileDialog(nullptr, 1, 1, count, names, filter, start.c_str(), "*.tif"), 1);
  EXPECT_EQ(take(count, names), (std::vector<std::string>{dir / "frame0007.tif", dir / "frame0008.tif",
                                                          dir / "frame0009.tif", dir / "shot1.png", dir / "shot2.png",
                                                          dir / "photo.tif"}));
  // Sequences off: only the chosen file; without multi-select the sequences flag is not looked at.
  ASSERT_EQ(OXUOpenFileDialog(nullptr, 1, 0, count, names, filter, start.c_str(), nullptr), 1);
  EXPECT_EQ(take(count, names), std::vector<std::string>{dir / "frame0007.tif"});
  // Single choice with sequences on: the dialog is in ExistingFile mode and frame0008 and
  // frame0009 are not added.
  ASSERT_EQ(OXUOpenFileDialog(nullptr, 0, 1, count, names, filter, start.c_str(), nullptr), 1);
  EXPECT_EQ(take(count, names), std::vector<std::string>{dir / "frame0007.tif"});
  EXPECT_EQ(driver.unanswered(), 0);
}

TEST(FileDialogs, CancelLeavesTheAnswersAlone) {
  ModalDriver driver;
  driver.then([](QWidget* w) { PressEscape(w); }).then([](QWidget* w) { PressEscape(w); });
  // Recognisable starting values: a call that reset the count or the pointer on cancel would be
  // noticed.
  int count = 42;
  char* keep[1] = {nullptr};
  char** names = keep;
  EXPECT_EQ(OXUOpenFileDialog(nullptr, 1, 1, count, names, "*.kd", "", "kd"), 0);
  EXPECT_EQ(count, 42);
  EXPECT_EQ(names, keep);
  char* name = keep[0];
  EXPECT_EQ(OXUSaveFileDialog(nullptr, &name, "*.kd", "", "kd"), 0);
  EXPECT_EQ(name, nullptr);
  EXPECT_EQ(driver.seen().size(), 2u);
}

TEST(SaveFileDialog, AddsTheDefaultExtensionAndAsksBeforeOverwriting) {
  TempDir dir;
  ModalDriver driver;
  // old.png is not created in this test, so the initial name supplies only the folder and no
  // question about replacing comes up.
  driver.then([&](QWidget* w) {
    auto* d = As<QFileDialog>(w);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_FALSE(d->testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_EQ(d->nameFilters(), QStringList({"Pictures (*.png *.bmp)"}));
    EXPECT_EQ(d->directory().absolutePath().toStdString(), dir.path());
    TypeAndAccept(w, "picture");
  });
  const std::string start = dir / "old.png";
  char* name = nullptr;
  // The extension is given with its dot and still yields picture.png, not a doubled dot.
  ASSERT_EQ(OXUSaveFileDialog(nullptr, &name, "Pictures|*.png;*.bmp||", start.c_str(), ".png"), 1);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(std::string(name), dir / "picture.png");
  delete[] name;
  EXPECT_EQ(OXUSaveFileDialog(nullptr, nullptr, "", "", ""), 0) << "nowhere to put the answer";
}

// "No" to the question before a file is replaced leaves the save dialog open with the keyboard;
// "Yes" takes the name.
TEST(SaveFileDialog, AfterNoToReplacingTheDialogHasTheKeyboardAgain) {
  TempDir dir;
  // The file must exist, or the dialog would accept the name without asking.
  WriteBytes(dir / "old.png", "x");
  ModalDriver driver;
  bool back = false;
  const auto answer = [](QMessageBox::StandardButton button) {
    // The button is captured by value because the returned action runs long after this call has
    // ended.
    return [button](QWidget* w) {
      auto* box = As<QMessageBox>(w);
      ASSERT_NE(box, nullptr);
      EXPECT_NE(box->text().indexOf("old.png already exists."), -1) << box->text().toStdString();
      box->button(button)->click();
    };
  };
  // (Each answer is typed after the driver's action has returned: the question is a modal of its
  // own, and the dialog counts as shown again once it has gone.)
  const auto type_old = [](QWidget* w) {
    QMetaObject::invokeMethod(w, [w] { TypeAndAccept(w, "old.png"); }, Qt::QueuedConnection);
  };
  // Four modals in a row: the save dialog, the question, the same save dialog again, and the
  // question again.
  driver.then(type_old)
      .then(answer(QMessageBox::No))
      .then([&](QWidget* w) {
        // Activation arrives through the event loop, so it is waited for and not read at once. The
        // result is only stored; the name is typed either way, so that the blocking call can end
        // and the check can follow it.
        back = QTest::qWaitFor([w] { return QApplication::activeWindow() == w; });
        type_old(w);
      })
      .then(answer(QMessageBox::Yes));
  const std::string start = dir / "new.png";
  char* name = nullptr;
  ASSERT_EQ(OXUSaveFileDialog(nullptr, &name, "Pictures|*.png||", start.c_str(), "png"), 1);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(std::string(name), dir / "old.png");
  delete[] name;
  EXPECT_TRUE(back) << "the save dialog has the keyboard after No";
  // Fewer than four would mean that the question was skipped or that No had closed the save
  // dialog.
  EXPECT_EQ(driver.seen().size(), 4u);
  EXPECT_EQ(driver.unanswered(), 0);
}

}  // namespace
