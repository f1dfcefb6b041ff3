// The player's file and colour dialogs through its network, without a display: the open button's
// dialog choosing a model that then loads, or a script or journal passed on by its kind, cancel,
// the picture button's save dialog and the names it saves, several
// files, a dialog removed while it is open, failed writes of the names; the background colour
// button's dialog with its hue, saturation and value and the hue question.
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QTest>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QTreeView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "dialogs/modal_driver.h"
#include "foundation/TextHelpers.h"
#include "model_files.h"
#include "platform/UserFolders.h"
#include "player/modules/OXUFileDialog.h"
#include "player/modules/SystemDialogs.h"
#include "player_fixture.h"

namespace {

const std::string P = "Application.Playback_TAVO.";
const std::string kOpen = P + "geom_player.dialog.";
const std::string kColour = P + "configureUI.bg_color_button.OXUcolor.";

class SystemDialogs : public PlayerNet {
 protected:
  void SetUp() override {
    driver = std::make_unique<ModalDriver>();
    PlayerNet::SetUp();
  }
  void TearDown() override {
    PlayerNet::TearDown();
    driver.reset();
  }
  std::unique_ptr<ModalDriver> driver;
};

// Closes the notice that a saved picture brings ("Done."), which does not hold the player: shown
// on top and not modal. Answers its text ("" when none is shown).
std::string close_notice() {
  std::string text;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (box == nullptr || !box->isVisible() || box->windowTitle() != QLatin1String("Done.")) continue;
    EXPECT_EQ(box->windowModality(), Qt::NonModal);
    EXPECT_TRUE(box->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(text.empty()) << "one notice at a time";
    text = box->text().toStdString();
    box->close();
  }
  return text;
}

TEST(FileDialogFilter, PatternsBecomeFiltersAndGiveTheirFolders) {
  struct Case {
    const char* pattern;
    const char* filter;
    std::string directory;
  } cases[] = {
      {"*.kd", "File Extension (*.kd)|*.kd|All Files (*.*)|*.*||", "start"},
      {"All Files (*.*)|*.*||", "All Files (*.*)|*.*||", "start"},
      {"Text|*.txt\"", "Text|*.txt", "start"},
      {"/data/pictures/*.png", "File Extension (*.png)|*.png|All Files (*.*)|*.*||", "/data/pictures"},
      {"$XP_PATH<0>/examples/*.bmp;*.jpg;*.png", "File Extension (*.bmp;*.jpg;*.png)|*.bmp;*.jpg;*.png|All Files (*.*)|*.*||",
       std::string(MakeFilename("$XP_PATH<0>/examples").c_str())},
  };
  for (const Case& c : cases) {
    String directory = "start";
    EXPECT_STREQ(FileDialogFilter(c.pattern, directory).c_str(), c.filter) << c.pattern;
    EXPECT_EQ(std::string(directory.c_str()), c.directory) << c.pattern;
  }
}

TEST(PlayerFileKind, NamesThePlayersOwnFilesByTheirExtensionInAnyCase) {
  const std::pair<const char*, const char*> cases[] = {
      {"harbour.kd", "TAVO model"}, {"HARBOUR.KD", "TAVO model"}, {"tour.kdv", "View script"},
      {"steps.Akd", "Journal"},     {"harbour.kd.gz", ""},        {"kd", ""},
      {"notes.txt", ""},            {".kd", "TAVO model"},
  };
  for (const auto& [name, kind] : cases) EXPECT_EQ(PlayerFileKind(QString::fromUtf8(name)).toStdString(), kind) << name;
}

TEST_F(SystemDialogs, OpenButtonChoosesAModelThatLoadsAndCancelKeepsIt) {
  modelfiles::TempDir dir;
  const std::string model = dir.file("Harbour.kd", modelfiles::model(""));
  dir.file("tour.kdv", "SCENE_COUNT 0\n");
  dir.file("steps.akd", "\n");
  seti(P + "ViewUI.Shell.visible", 1);
  driver->then([&](QWidget* w) {
    auto* d = As<QFileDialog>(w);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle().toStdString(), "Choose KD File:");
    EXPECT_EQ(d->nameFilters(), QStringList({"Models, view scripts and journals (*.kd *.kdv *.akd)", "Models (*.kd)",
                                             "View scripts (*.kdv)", "Journals (*.akd)"}));
    EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(d->defaultSuffix(), "kd");
    EXPECT_EQ(geti(kOpen + "valid"), 1);
    // The detailed list names the player's files after their kind, not after the gzip data
    // inside a model file.
    d->setViewMode(QFileDialog::Detail);
    d->setDirectory(QString::fromStdString(dir.path()));
    auto* files = d->findChild<QFileSystemModel*>();
    ASSERT_NE(files, nullptr);
    for (const auto& [name, kind] : {std::pair{"Harbour.kd", "TAVO model"}, {"tour.kdv", "View script"}, {"steps.akd", "Journal"}}) {
      const QString path = QString::fromStdString(dir.path() + "/" + name);
      QTRY_COMPARE(files->type(files->index(path)), QString::fromUtf8(kind));
    }
    TypeAndAccept(w, QString::fromStdString(model));
  });
  seti(P + "ViewUI.FlipbookControls.OpenPlay_KDV.do", 1);
  EXPECT_EQ(geti(kOpen + "ok"), 1);
  EXPECT_EQ(geti(kOpen + "visible"), 0);
  EXPECT_EQ(gets(kOpen + "filename"), model);
  EXPECT_EQ(gets(kOpen + "pathname"), dir.path());
  EXPECT_EQ(string_array(kOpen + "filenames"), std::vector<std::string>{"Harbour.kd"});
  EXPECT_EQ(gets(P + "geom_player.LoadFile.filename"), model) << "the chosen model is loaded";

  // Again: the dialog starts in the model's folder with its name; cancel leaves it.
  driver->then([&](QWidget* w) {
    auto* d = As<QFileDialog>(w);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->directory().absolutePath().toStdString(), dir.path());
    EXPECT_EQ(d->findChild<QLineEdit*>("fileNameEdit")->text().toStdString(), "Harbour.kd");
    PressEscape(d);
  });
  seti(P + "ViewUI.FlipbookControls.OpenPlay_KDV.do", 1);
  EXPECT_EQ(geti(kOpen + "cancel"), 1);
  EXPECT_EQ(geti(kOpen + "visible"), 0);
  EXPECT_EQ(gets(kOpen + "filename"), model);
  EXPECT_EQ(driver->unanswered(), 0);
}

// The Open dialog's choice goes where a hand-over of the file goes, by its kind: a view script to
// the script player and a journal to the journal player, not to the model loader.
TEST_F(SystemDialogs, OpenButtonPassesScriptsAndJournalsOnByTheirKind) {
  modelfiles::TempDir dir;
  seti(P + "ViewUI.Shell.visible", 1);
  const struct {
    std::string file, value;
  } cases[] = {{dir.file("Tour.KDV", "// no scenes\n"), P + "Animator.filename"},
               {dir.file("steps.akd", "// nothing to do\n"), P + "Animator.old_akd_filename"},
               {dir.file("site.kd", modelfiles::model("")), P + "geom_player.LoadFile.filename"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    driver->then([&](QWidget* w) { TypeAndAccept(w, QString::fromStdString(c.file)); });
    testing::internal::CaptureStdout();
    seti(P + "ViewUI.FlipbookControls.OpenPlay_KDV.do", 1);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(gets(c.value), c.file);
    EXPECT_NE(said.find("file to [" + c.file + "]"), std::string::npos) << said;
  }
  EXPECT_EQ(gets(P + "geom_player.LoadFile.filename"), cases[2].file);
  // An answer is passed on once: the router's next runs move nothing.
  testing::internal::CaptureStdout();
  uruzuzu::EventLoop::get().advance(500);
  uruzuzu::EventLoop::get().advance(500);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  bool had_;
  std::string old_;
};

TEST_F(SystemDialogs, PictureButtonAsksWhereToSaveBeforeOverwriting) {
  modelfiles::TempDir dir, home;
  const std::string picture = dir.path() + "/view.png";
  // The first save starts in the user's pictures folder; the next in the folder of the last save,
  // also after a restart.
  ScopedEnv home_env("HOME", home.path());
  ScopedEnv config_env("XDG_CONFIG_HOME", home.path() + "/config");
  std::filesystem::create_directories(home.path() + "/config");
  std::filesystem::create_directories(home.path() + "/My Pictures");
  home.file("config/user-dirs.dirs", "# user folders\nXDG_PICTURES_DIR=\"$HOME/My Pictures\"\n");
  driver->then([&](QWidget* w) {
    auto* d = As<QFileDialog>(w);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle().toStdString(), "Choose .PNG or .BMP File:");
    EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_FALSE(d->testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_EQ(d->nameFilters(),
              QStringList({"PNG picture (*.png)", "BMP picture (*.bmp)", "JPEG picture (*.jpg *.jpeg)",
                           "TIFF picture (*.tif *.tiff)", "TGA picture (*.tga)",
                           "All pictures (*.png *.bmp *.jpg *.jpeg *.tif *.tiff *.tga)"}));
    EXPECT_EQ(d->defaultSuffix().toStdString(), "png");
    EXPECT_EQ(d->directory().absolutePath().toStdString(), home.path() + "/My Pictures");
    // The detailed list's column titles are not cut.
    d->setViewMode(QFileDialog::Detail);
    QApplication::processEvents();
    for (QTreeView* tree : d->findChildren<QTreeView*>()) {
      QHeaderView* header = tree->header();
      for (int i = 0; i < header->count(); ++i) {
        if (header->isSectionHidden(i)) continue;
        const QString title = header->model()->headerData(i, Qt::Horizontal).toString();
        EXPECT_GE(header->sectionSize(i), header->fontMetrics().horizontalAdvance(title)) << title.toStdString();
      }
    }
    TypeAndAccept(w, QString::fromStdString(picture));
  });
  seti(P + "ViewUI.FlipbookControls.screen_capture_btn.do", 1);
  EXPECT_EQ(geti(P + "WriteToImage.dialog.ok"), 1);
  EXPECT_EQ(gets(P + "WriteToImage.filename"), picture);
  // The picture output says where it wrote in a box that does not wait: a file handed over while
  // it is up opens at once.
  bool handed_over = false;
  uruzuzu::EventLoop::get().post([&] { handed_over = true; });
  uruzuzu::EventLoop::get().process();
  EXPECT_TRUE(handed_over);
  EXPECT_EQ(close_notice(), "File Written [" + picture + "]");
  driver->then([&](QWidget* w) {
    EXPECT_EQ(As<QFileDialog>(w)->directory().absolutePath().toStdString(), dir.path());
    PressEscape(w);
  });
  seti(P + "ViewUI.FlipbookControls.screen_capture_btn.do", 1);
  EXPECT_EQ(driver->unanswered(), 0);
  // And after a restart of the player, as its help says.
  PlayerNet::TearDown();
  PlayerNet::SetUp();
  ASSERT_NE(gets(P + "WriteToImage.filename"), picture) << "a new start knows no picture of its own";
  driver->then([&](QWidget* w) {
    EXPECT_EQ(As<QFileDialog>(w)->directory().absolutePath().toStdString(), dir.path());
    PressEscape(w);
  });
  seti(P + "ViewUI.FlipbookControls.screen_capture_btn.do", 1);
  EXPECT_EQ(driver->unanswered(), 0);
}

// The picture type chosen in the save dialog's own type list is the type written: a name typed
// without an extension takes the type's, "All pictures" gives PNG, a typed extension is kept.
TEST_F(SystemDialogs, ThePictureTypeChosenInTheDialogIsTheTypeWritten) {
  modelfiles::TempDir dir;
  set_shell_size(64, 80);
  // A first picture: the dialog starts in its folder.
  sets(P + "WriteToImage.filename", dir.path() + "/first.png");
  ASSERT_EQ(close_notice(), "File Written [" + dir.path() + "/first.png]");
  ASSERT_EQ(driver->unanswered(), 0);
  // The file's first bytes tell its format.
  auto format_of = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char b[4] = {};
    in.read(reinterpret_cast<char*>(b), 4);
    if (b[0] == 0x89 && b[1] == 'P') return std::string("png");
    if (b[0] == 'B' && b[1] == 'M') return std::string("bmp");
    if (b[0] == 0xFF && b[1] == 0xD8) return std::string("jpg");
    if ((b[0] == 'I' && b[1] == 'I') || (b[0] == 'M' && b[1] == 'M')) return std::string("tif");
    if (b[1] == 0 && b[2] == 2) return std::string("tga");
    return std::string("?");
  };
  const struct {
    int type;  // place in the list: PNG, BMP, JPEG, TIFF, TGA, All pictures
    const char *typed, *saved, *format;
  } cases[] = {{2, "jpeg3", "jpeg3.jpg", "jpg"}, {1, "bmp4", "bmp4.bmp", "bmp"},  {3, "tiff5", "tiff5.tif", "tif"},
               {4, "gt7", "gt7.tga", "tga"},       {0, "png8", "png8.png", "png"},  {5, "all", "all.png", "png"},
               {1, "named.jpg", "named.jpg", "jpg"},  {0, "run.v2", "run.v2.png", "png"},
               {2, "layer 1.5m", "layer 1.5m.jpg", "jpg"}, {0, "upper.TIF", "upper.TIF", "tif"}};
  // (Each name begins with a letter no file there begins with: the name box offers no completion.)
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    driver->then([&](QWidget* w) {
      auto* d = As<QFileDialog>(w);
      ASSERT_NE(d, nullptr);
      ASSERT_TRUE(QTest::qWaitFor([d] { return QApplication::activeWindow() == d; }));
      // The type, chosen with the keys in the dialog's type list.
      auto* types = d->findChild<QComboBox*>("fileTypeCombo");
      ASSERT_NE(types, nullptr);
      ASSERT_TRUE(types->isVisible());
      types->setFocus();
      QTest::keyClick(types, Qt::Key_Home);
      for (int i = 0; i < c.type; ++i) QTest::keyClick(types, Qt::Key_Down);
      ASSERT_EQ(types->currentIndex(), c.type);
      // The name, typed into the name box (the dialog is in the folder of the last picture),
      // and the Save button.
      ASSERT_EQ(d->directory().absolutePath().toStdString(), dir.path());
      auto* edit = d->findChild<QLineEdit*>("fileNameEdit");
      ASSERT_NE(edit, nullptr);
      edit->setFocus();
      ASSERT_TRUE(edit->hasFocus());
      edit->selectAll();
      QTest::keyClicks(edit, QString::fromUtf8(c.typed));
      ASSERT_EQ(edit->text().toStdString(), c.typed);
      ASSERT_EQ(QApplication::activePopupWidget(), nullptr);
      QPushButton* save = nullptr;
      auto* box = d->findChild<QDialogButtonBox*>("buttonBox");
      ASSERT_NE(box, nullptr);
      for (QAbstractButton* b : box->buttons())
        if (box->buttonRole(b) == QDialogButtonBox::AcceptRole) save = qobject_cast<QPushButton*>(b);
      ASSERT_NE(save, nullptr);
      EXPECT_EQ(save->text().remove('&').toStdString(), "Save");
      // Clicked once this action has returned, as a user's click comes: any question the dialog
      // asks then is seen by the next action.
      QMetaObject::invokeMethod(save, [save] { QTest::mouseClick(save, Qt::LeftButton); }, Qt::QueuedConnection);
    });
    seti(P + "ViewUI.FlipbookControls.screen_capture_btn.do", 1);
    const std::string path = dir.path() + "/" + c.saved;
    EXPECT_EQ(gets(P + "WriteToImage.filename"), path);
    EXPECT_EQ(close_notice(), "File Written [" + path + "]");
    EXPECT_EQ(format_of(path), c.format);
    EXPECT_EQ(driver->unanswered(), 0);
  }
}

// The name a save dialog writes: an extension that a type of the list names is kept, any other
// gets the chosen type's.
TEST(SaveName, ANameWhoseExtensionNamesNoTypeGetsTheChosenTypes) {
  const QStringList filters = {"PNG picture (*.png)", "JPEG picture (*.jpg *.jpeg)", "All pictures (*.png *.jpg *.jpeg)",
                               "All Files (*)"};
  const struct {
    const char *path, *suffix, *saved;
  } cases[] = {
      {"/p/run.v2", "png", "/p/run.v2.png"},          {"/p/layer 1.5m", "png", "/p/layer 1.5m.png"},
      {"/p/a.JPEG", "png", "/p/a.JPEG"},              {"/p/a.jpg", "png", "/p/a.jpg"},
      {"/p/run.", "jpg", "/p/run.jpg"},               {"/p/v1.2/run", "png", "/p/v1.2/run"},
      {"/p/archive.tar.gz", "jpg", "/p/archive.tar.gz.jpg"}, {"/p/run.v2", "", "/p/run.v2"},
      {"/p/.png", "jpg", "/p/.png"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(OXUFileDialog::SaveName(c.path, filters, c.suffix).toStdString(), c.saved) << c.path << " " << c.suffix;
}

TEST(PicturesFolder, IsTheUsersPicturesFolderWhenItExistsElseHome) {
  modelfiles::TempDir home;
  ScopedEnv home_env("HOME", home.path());
  ScopedEnv config_env("XDG_CONFIG_HOME", home.path());
  EXPECT_EQ(platform::pictures_folder(), home.path()) << "no user-dirs file";
  home.file("user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
  EXPECT_EQ(platform::pictures_folder(), home.path()) << "a folder that does not exist";
  std::filesystem::create_directories(home.path() + "/Bilder");
  EXPECT_EQ(platform::pictures_folder(), home.path() + "/Bilder");
  home.file("user-dirs.dirs", "XDG_PICTURES_DIR=\"" + home.path() + "/Bilder/\"\n");
  EXPECT_EQ(platform::pictures_folder(), home.path() + "/Bilder") << "an absolute path";
}

TEST_F(SystemDialogs, SeveralFilesGiveTheirNamesAndARemovedDialogDropsItsAnswer) {
  modelfiles::TempDir dir;
  for (const char* f : {"a.kd", "b.kd", "c.kd"}) dir.file(f, "x");
  ASSERT_EQ(OMbrestore_mem(OMinst_obj, "UTIL_METHODS.FileDialog multi { allowMultiSelect = 1; };", 0), 1);
  const std::string M = "multi.";
  sets(M + "filename", dir.path() + "/a.kd");
  driver
      ->then([&](QWidget* w) {
        EXPECT_EQ(As<QFileDialog>(w)->fileMode(), QFileDialog::ExistingFiles);
        TypeAndAccept(w, "\"a.kd\" \"b.kd\" \"c.kd\"");
      })
      .then([&](QWidget* w) { TypeAndAccept(w, "\"c.kd\""); })
      .then([&](QWidget* w) {
        EXPECT_EQ(SkDialogRemove(at("multi"), 0, 0), 1);
        EXPECT_EQ(geti(M + "valid"), 0);
        TypeAndAccept(w, "\"b.kd\"");
      });
  seti(M + "visible", 1);
  EXPECT_EQ(string_array(M + "filenames"), (std::vector<std::string>{"a.kd", "b.kd", "c.kd"}));
  EXPECT_EQ(gets(M + "pathname"), dir.path());
  EXPECT_EQ(geti(M + "ok"), 1);
  EXPECT_EQ(geti(M + "visible"), 0);
  EXPECT_EQ(gets(M + "filename"), dir.path() + "/a.kd") << "only a single choice writes the file name";
  // A later choice replaces the names of the one before.
  seti(M + "visible", 1);
  EXPECT_EQ(string_array(M + "filenames"), std::vector<std::string>{"c.kd"});
  EXPECT_EQ(gets(M + "pathname"), dir.path() + "/c.kd");
  // Removed while open: nothing is written.
  seti(M + "ok", 0);
  seti(M + "visible", 1);
  EXPECT_EQ(string_array(M + "filenames"), std::vector<std::string>{"c.kd"});
  EXPECT_EQ(geti(M + "ok"), 0);
  EXPECT_EQ(driver->unanswered(), 0);
  EXPECT_TRUE(errors().empty()) << errors().front();
}

TEST_F(SystemDialogs, AFailedWriteOfTheNamesIsReported) {
  modelfiles::TempDir dir;
  const std::string file = dir.file("a.kd", "x");
  ASSERT_EQ(OMbrestore_mem(OMinst_obj, R"(
    module locked {
      int visible; int ok; int cancel; int valid; int open = 1;
      string filename = ""; string pathname; string+read filenames[];
      method+notify_val update = "FileDialogUpdate";
    };
  )", 0), 1);
  driver->then([&](QWidget* w) { TypeAndAccept(w, QString::fromStdString(file)); });
  seti("locked.visible", 1);
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors().front(), ": mfcdialog: could not set filenames array size to 1");
  EXPECT_EQ(gets("locked.filename"), "") << "the second part is not written";
}

TEST_F(SystemDialogs, ColourButtonReportsTheChosenColourAsHueSaturationAndValue) {
  driver->then([](QWidget* w) {
    auto* d = As<QColorDialog>(w);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->currentColor(), QColor(255, 0, 127)) << "1.5 starts at 255, 0.5 at 127";
    d->setCurrentColor(QColor(0, 0, 255));
    PressOk(d);
  });
  setr(kColour + "red", 1.5);
  setr(kColour + "green", -2);
  setr(kColour + "blue", 0.5);
  seti(P + "configureUI.bg_color_button.Button.do", 1);
  EXPECT_EQ(geti(kColour + "ok"), 1);
  EXPECT_EQ(geti(kColour + "visible"), 0);
  EXPECT_DOUBLE_EQ(getr(kColour + "red"), 0);
  EXPECT_DOUBLE_EQ(getr(kColour + "blue"), 1);
  EXPECT_NEAR(getr(kColour + "hue"), 240 / 360.0, 1e-6);
  EXPECT_DOUBLE_EQ(getr(kColour + "sat"), 1);
  EXPECT_DOUBLE_EQ(getr(kColour + "val"), 1);
  EXPECT_EQ(gets(P + "configureUI.bg_color_button.Button.bgcolor"), "#0000ff");

  // With the hue question: white has hue 0 and Yes moves it to 1.0.
  driver->then([](QWidget* w) {
         auto* d = As<QColorDialog>(w);
         ASSERT_NE(d, nullptr);
         d->setCurrentColor(QColor(255, 255, 255));
         PressOk(d);
       })
      .then([](QWidget* w) {
        auto* box = As<QMessageBox>(w);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle().toStdString(), "Hue selection:");
        EXPECT_EQ(box->text().toStdString(), "Hue is 0.  Would you like it moved to 1.0?");
        EXPECT_EQ(box->icon(), QMessageBox::Question);
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
        box->button(QMessageBox::Yes)->click();
      });
  seti(P + "configureUI.bg_color_button.promptHue", 1);
  seti(P + "configureUI.bg_color_button.Button.do", 1);
  EXPECT_DOUBLE_EQ(getr(kColour + "hue"), 1.0);
  EXPECT_DOUBLE_EQ(getr(kColour + "sat"), 0);
  EXPECT_DOUBLE_EQ(getr(kColour + "val"), 1);

  // Cancel keeps the colour; a dialog removed while open writes only visible.
  driver->then([](QWidget* w) { PressEscape(w); }).then([](QWidget* w) {
    EXPECT_EQ(SkDialogRemove(at(P + "configureUI.bg_color_button.OXUcolor"), 0, 0), 1);
    As<QColorDialog>(w)->setCurrentColor(QColor(1, 2, 3));
    PressOk(w);
  });
  seti(P + "configureUI.bg_color_button.Button.do", 1);
  EXPECT_EQ(geti(kColour + "ok"), 0);
  EXPECT_EQ(geti(kColour + "cancel"), 1);
  EXPECT_EQ(geti(kColour + "visible"), 0);
  EXPECT_DOUBLE_EQ(getr(kColour + "red"), 1);
  seti(kColour + "cancel", 0);
  seti(P + "configureUI.bg_color_button.Button.do", 1);
  EXPECT_EQ(geti(kColour + "visible"), 0);
  EXPECT_EQ(geti(kColour + "cancel"), 0);
  EXPECT_DOUBLE_EQ(getr(kColour + "red"), 1);
  EXPECT_EQ(driver->unanswered(), 0);
}

TEST(RGBtoHSV, GivesHueSaturationAndValue) {
  struct Case {
    double r, g, b, hue, sat, val;
  } cases[] = {
      {0, 0, 0, 0, 0, 0},           {1, 1, 1, 0, 0, 1},           {0.4, 0.4, 0.4, 0, 0, 0.4},
      {0, 1, 0, 120 / 360.0, 1, 1}, {0, 0, 1, 240 / 360.0, 1, 1}, {1, 0, 0, 0, 1, 1},
      {1, 0, 1, 300 / 360.0, 1, 1}, {1, 0.5, 0, 30 / 360.0, 1, 1}, {0.5, 0.25, 0.5, 300 / 360.0, 0.5, 0.5},
      {1, 1, 0, 60 / 360.0, 1, 1},  // a tie goes to red
  };
  for (const Case& c : cases) {
    double value = -1, saturation = -1, hue = -1;
    RGBtoHSV(0, nullptr, c.r, c.g, c.b, &value, &saturation, &hue);
    EXPECT_NEAR(hue, c.hue, 1e-9) << c.r << " " << c.g << " " << c.b;
    EXPECT_NEAR(saturation, c.sat, 1e-9) << c.r << " " << c.g << " " << c.b;
    EXPECT_NEAR(value, c.val, 1e-9) << c.r << " " << c.g << " " << c.b;
  }
}

}  // namespace
