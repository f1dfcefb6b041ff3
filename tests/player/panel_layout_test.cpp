// The panels of the player laid out offscreen at the default font on a 1280 x 740 window: in
// every page of the control panel, the configure dialog and the advanced settings, no two shown
// controls of one parent overlap and no text is wider than the room its control gives it; the
// option menus show their titles whole beside them, and no slider repeats the label beside it.
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QWidget>
#include <algorithm>

#include "kit/gd/gd.h"
#include "kit/gd/gd_modules.h"
#include "kit/ui/WidgetLayer.h"
#include "model_files.h"
#include "offscreen_app.h"
#include "player/shell/ViewPlace.h"
#include "triangle_book.h"
#include "kit/gd/gd_window.h"
#include "player_fixture.h"

namespace {

const std::string P = "Application.Playback_TAVO.";

// The room a text has in its control, measured with the control's own font metrics.
int room_of(QWidget* w) {
  QStyle* style = w->style();
  if (qobject_cast<QCheckBox*>(w))
    return w->width() - style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w) -
           style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, w);
  if (qobject_cast<QRadioButton*>(w))
    return w->width() - style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, w) -
           style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, w);
  // A push button's text has its face inside the bevel.
  if (qobject_cast<QPushButton*>(w)) return w->width() - 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, w);
  if (qobject_cast<QAbstractButton*>(w)) return w->width() - 2 * style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, w);
  // A number field's value has the edit part, less the edit's margin of 2 on each side.
  if (auto* field = qobject_cast<QAbstractSpinBox*>(w)) return field->findChild<QLineEdit*>()->contentsRect().width() - 4;
  return static_cast<QLabel*>(w)->contentsRect().width();
}

std::string name_of(QWidget* w) {
  std::string path;
  for (QWidget* at = w; at != nullptr; at = at->parentWidget())
    path = at->objectName().toStdString() + (path.empty() ? "" : "/" + path);
  return path;
}

// The faults of the shown controls under `top`.
std::vector<std::string> faults(QWidget* top) {
  std::vector<std::string> found;
  QList<QWidget*> all = top->findChildren<QWidget*>();
  all.prepend(top);
  for (QWidget* parent : all) {
    if (!parent->isVisible()) continue;
    std::vector<QWidget*> shown;
    for (QObject* o : parent->children()) {
      auto* c = qobject_cast<QWidget*>(o);
      if (c == nullptr || c->isWindow() || !c->isVisible() || c->objectName().isEmpty()) continue;
      shown.push_back(c);
    }
    for (std::size_t i = 0; i < shown.size(); ++i)
      for (std::size_t j = i + 1; j < shown.size(); ++j)
        if (shown[i]->geometry().intersects(shown[j]->geometry()))
          found.push_back("overlap: " + name_of(shown[i]) + " and " + name_of(shown[j]));
  }
  for (QWidget* w : all) {
    if (!w->isVisible()) continue;
    QString text;
    if (auto* l = qobject_cast<QLabel*>(w); l != nullptr && !l->text().contains('\n'))
      text = l->text();
    else if (auto* f = qobject_cast<QAbstractSpinBox*>(w))
      text = f->text();
    else if (auto* b = qobject_cast<QAbstractButton*>(w); b != nullptr && b->icon().isNull())
      text = b->text();
    if (text.isEmpty()) continue;
    if (w->fontMetrics().horizontalAdvance(text) > room_of(w))
      found.push_back("text wider than its control: " + name_of(w) + " \"" + text.toStdString() + "\"");
  }
  return found;
}

// The shown title labels under `top` (option menus' and sliders'), their texts without the
// spaces a network pads them with.
std::vector<std::string> titles(QWidget* top) {
  std::vector<std::string> found;
  for (auto* l : top->findChildren<QLabel*>())
    if (l->isVisible() && l->objectName().endsWith(".title")) found.push_back(l->text().trimmed().toStdString());
  std::sort(found.begin(), found.end());
  return found;
}

class PanelLayout : public PlayerNet {
 protected:
  void SetUp() override {
    offscreen_app();
    PlayerNet::SetUp();
    ui = std::make_unique<kitui::WidgetLayer>();
    ui->build(OMinst_obj, std::string(OXU_BUILD_DIR) + "/runtime/pixmaps");
    seti(P + "ViewUI.Shell.width", 1280);
    seti(P + "ViewUI.Shell.height", 740);
    seti(P + "ViewUI.Shell.visible", 1);
    ui->sync();
    QApplication::processEvents();
    ui->sync();
  }
  void TearDown() override {
    ui.reset();
    PlayerNet::TearDown();
  }
  QWidget* w(const std::string& path) { return ui->widget_of((P + path).c_str()); }
  // The main window of width x height with the control panel open and the script list shown.
  void open_panel(int width, int height) {
    seti(P + "ViewUI.Shell.width", width);
    seti(P + "ViewUI.Shell.height", height);
    seti(P + "ViewUI.FlipbookControls.info_KDV.set", 1);
  }
  // The main window once `page` of the control panel is shown.
  QWidget* show_page(int page) {
    seti(P + "control_panelUI.control_TAVO_radio.selectedItem", page);
    ui->sync();
    QApplication::processEvents();
    ui->sync();
    return w("ViewUI.Shell");
  }
  void check(const std::string& what, const std::string& window, std::vector<std::string> shown_titles) {
    ui->sync();
    QApplication::processEvents();
    ui->sync();
    QWidget* top = w(window);
    ASSERT_NE(top, nullptr) << what;
    for (const std::string& f : faults(top)) ADD_FAILURE() << what << ": " << f;
    std::sort(shown_titles.begin(), shown_titles.end());
    EXPECT_EQ(titles(top), shown_titles) << what;
  }
  std::unique_ptr<kitui::WidgetLayer> ui;
};

TEST_F(PanelLayout, EveryPageOfTheControlPanelReads) {
  seti(P + "ViewUI.FlipbookControls.info_KDV.set", 1);
  // The sliders' titles ("Scale Factor", "Elev", "Delay (Seconds):") stand in labels beside them.
  const struct {
    const char* name;
    std::vector<std::string> titles;
  } pages[] = {{"Az-El", {"Run:"}}, {"Info", {"Run:"}}, {"Settings", {"Renderer:", "Run:"}}};
  for (int page = 0; page < 3; ++page) {
    seti(P + "control_panelUI.control_TAVO_radio.selectedItem", page);
    check(pages[page].name, "ViewUI.Shell", pages[page].titles);
  }
}

TEST_F(PanelLayout, ConfigureDialogAndAdvancedSettingsRead) {
  seti(P + "configureUI.shell.visible", 1);
  check("configure", "configureUI.shell", {"Default Renderer", "Default Window Settings", "Run:"});
  seti(P + "control_panelUI.view_settings_toggle.set", 1);
  for (int page = 0; page < 2; ++page) {
    seti(P + "Uscene_editor.advanced_radio.selectedItem", page);
    check(page == 0 ? "view settings" : "light settings", "Uscene_editor.edit_shell",
          page == 0 ? std::vector<std::string>{} : std::vector<std::string>{"Edit:"});
  }
}

// The azimuth buttons show the angles of the turn the azimuth is in, whole, in every turn the
// azimuth's range reaches (-720 to 1080, whose top shows the turn from 720: "-720" is the longest
// text), and the number fields of the page show their whole values at the ends of their ranges,
// all in the page's own font size.
TEST_F(PanelLayout, AzimuthButtonsAndFieldsShowWholeNumbersInEveryTurn) {
  seti(P + "ViewUI.FlipbookControls.info_KDV.set", 1);
  seti(P + "control_panelUI.control_TAVO_radio.selectedItem", 0);
  const struct {
    double dial;  // the azimuth / 3.6
    int turn;
    double elevation, scale, roll;
  } cases[] = {{-190.0, -2, -90.0, 25.0, -360.0}, {-90.0, -1, -90.0, 25.0, 359.9}, {10.0, 0, 20.0, 0.01, 0.0},
               {110.0, 1, 90.0, 1.0, -180.5},     {210.0, 2, -45.5, 12.34, 90.0},  {300.0, 2, 0.0, 1.0, 360.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE("azimuth " + std::to_string(c.dial * 3.6));
    setr(P + "Az_El.dialVal", c.dial);
    setr(P + "Az_El.elevVal", c.elevation);
    setr(P + "Az_El.scaleVal", c.scale);
    setr(P + "Az_El.rollVal", c.roll);
    check("Az-El", "ViewUI.Shell", {"Run:"});
    ASSERT_EQ(geti(P + "Az_El.AzEl_Mult"), c.turn);
    for (int angle = 0; angle < 360; angle += 15) {
      auto* button = qobject_cast<QPushButton*>(w("Az_El.AZ" + std::to_string(angle)));
      ASSERT_NE(button, nullptr);
      EXPECT_EQ(button->text().toStdString(), std::to_string(angle + 360 * c.turn));
    }
    for (const char* field : {"Az_El.UIelev_field", "Az_El.scale_field", "Az_El.roll"}) {
      auto* f = qobject_cast<QAbstractSpinBox*>(w(field));
      ASSERT_NE(f, nullptr) << field;
      EXPECT_FALSE(f->text().isEmpty()) << field;
    }
    // The page's values are in one font size, the page's own.
    const qreal size = w("control_panelUI.az_el_panel")->font().pointSizeF();
    for (const char* field : {"Az_El.UIazimuth_field", "Az_El.UIelev_field", "Az_El.scale_field", "Az_El.roll", "Az_El.Spin_inc"})
      EXPECT_EQ(w(field)->font().pointSizeF(), size) << field;
  }
}

// In a window of 700 x 450 every control of each page of the control panel can be reached: the
// scrolled window holds the pages and the script list above the play options and scrolls, and
// each control in it, scrolled into view, lies whole in its view and in the frames around it;
// the file name and the play options lie inside the window above the bottom bar.
TEST_F(PanelLayout, EveryControlOfTheControlPanelIsInReachInASmallWindow) {
  open_panel(700, 450);
  for (int page = 0; page < 3; ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    QWidget* shell = show_page(page);
    ASSERT_EQ(shell->size(), QSize(700, 450));
    auto* area = qobject_cast<QScrollArea*>(w("control_panelUI.main_panel_scrWin"));
    ASSERT_NE(area, nullptr);
    EXPECT_TRUE(area->verticalScrollBar()->isVisible());
    EXPECT_EQ(geti(P + "control_panelUI.slider_width"), 13);
    QWidget* options = w("control_panelUI.play_options_frame");
    QWidget* file = w("control_panelUI.filename_frm");
    EXPECT_FALSE(area->geometry().intersects(options->geometry()));
    EXPECT_FALSE(area->geometry().intersects(file->geometry()));
    const QRect above_bar(0, 0, shell->width(), shell->height() - 39);
    int reached = 0;
    for (QWidget* c : shell->findChildren<QWidget*>()) {
      if (c->objectName().isEmpty() || !c->isVisible() || c->isWindow() || c == area || c == area->widget()) continue;
      const std::string name = name_of(c);
      if (area->widget()->isAncestorOf(c)) {
        // Inside a nested scrolled window (the notes) it scrolls there.
        bool nested = false;
        for (QWidget* up = c->parentWidget(); up != area->widget(); up = up->parentWidget())
          nested = nested || qobject_cast<QScrollArea*>(up) != nullptr;
        if (nested) continue;
        area->ensureWidgetVisible(c, 0, 0);
        QApplication::processEvents();
        const QRect in_view(c->mapTo(area->viewport(), QPoint(0, 0)), c->size());
        EXPECT_TRUE(area->viewport()->rect().contains(in_view)) << name << " cannot be scrolled into view";
        for (QWidget* up = c->parentWidget(); up != area->widget(); up = up->parentWidget()) {
          const QRect in_up(c->mapTo(up, QPoint(0, 0)), c->size());
          EXPECT_TRUE(up->rect().contains(in_up)) << name << " is cut by " << name_of(up);
        }
        ++reached;
      } else if (file->isAncestorOf(c) || options->isAncestorOf(c)) {
        const QRect in_shell(c->mapTo(shell, QPoint(0, 0)), c->size());
        EXPECT_TRUE(above_bar.contains(in_shell)) << name;
        ++reached;
      }
    }
    EXPECT_GT(reached, 15);
  }
}

// At the smallest window (360 x 240) with the control panel open, on each page no two shown
// controls of one parent overlap, and the file name, the scrolled pages and the play options lie
// one below the other (the pages, cut at their foot, apart from the options), above the bottom
// bar, the play options inside their frame's border.
TEST_F(PanelLayout, NothingOverlapsAtTheSmallestWindow) {
  open_panel(360, 240);
  for (int page = 0; page < 3; ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    QWidget* shell = show_page(page);
    ASSERT_EQ(shell->size(), QSize(360, 240));
    for (const std::string& f : faults(shell)) {
      if (f.rfind("overlap", 0) == 0) ADD_FAILURE() << f;
    }
    const auto in_shell = [&](const char* name) {
      QWidget* c = w(name);
      return QRect(c->mapTo(shell, QPoint(0, 0)), c->size());
    };
    const QRect file = in_shell("control_panelUI.filename_frm"), pages = in_shell("control_panelUI.main_panel_scrWin"),
                options = in_shell("control_panelUI.play_options_frame");
    EXPECT_LE(file.bottom(), pages.top());
    EXPECT_LT(pages.bottom() + 1, options.top()) << "the pages cut at their foot touch the play options";
    EXPECT_LE(options.bottom(), shell->height() - geti(P + "bottom_panel_height"));
    // The play options stand inside their frame's border.
    auto* frame = qobject_cast<QFrame*>(w("control_panelUI.play_options_frame"));
    ASSERT_NE(frame, nullptr);
    for (QWidget* c : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (!c->isVisible()) continue;
      EXPECT_TRUE(frame->contentsRect().contains(c->geometry())) << name_of(c);
    }
  }
}

// Notes longer than their window scroll: the notes' scrolled window gets the virtual height of
// the text and a vertical scroll bar, also when the model's notes arrive after start-up.
TEST_F(PanelLayout, LongNotesScroll) {
  seti(P + "ViewUI.FlipbookControls.info_KDV.set", 1);
  seti(P + "control_panelUI.control_TAVO_radio.selectedItem", 1);
  std::string notes;
  for (int line = 1; line <= 40; ++line) notes += "Line " + std::to_string(line) + " of the model's notes, long enough to wrap.\n";
  sets(P + "geom_player.LoadFile.notes", notes);
  ui->sync();
  QApplication::processEvents();
  ui->sync();
  auto* area = qobject_cast<QScrollArea*>(w("control_panelUI.notes_scr_win"));
  ASSERT_NE(area, nullptr);
  EXPECT_GT(geti(P + "control_panelUI.notes_scr_win.virtualHeight"), geti(P + "control_panelUI.notes_scr_win.height"));
  EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
}

// The seven picture buttons of the bottom bar name what they do in a tooltip, which shows also
// while the main window is not the active one.
TEST_F(PanelLayout, BottomBarButtonsHaveTooltips) {
  const std::pair<const char*, const char*> buttons[] = {
      {"info_KDV", "TAVO Info"},     {"OpenPlay_KDV", "Open .KD File"}, {"screen_capture_btn", "Screen Capture"},
      {"Stop_KDV", "Stop"},          {"Play_KDV_inactive", "Play Script"}, {"Play_KDV", "Play Script"},
      {"topView_btn", "Top View"},   {"fullscreen_toggle", "Full Screen"}, {"help_btn", "Help"}};
  int shown = 0;
  for (const auto& [name, tip] : buttons) {
    QWidget* b = w(std::string("ViewUI.FlipbookControls.") + name);
    ASSERT_NE(b, nullptr) << name;
    shown += b->isVisible() ? 1 : 0;
    EXPECT_EQ(b->toolTip().toStdString(), tip) << name;
  }
  EXPECT_EQ(shown, 7) << "one of the stop and play buttons is shown in their place";
  EXPECT_TRUE(w("ViewUI.Shell")->testAttribute(Qt::WA_AlwaysShowToolTips));
  // The spin toggles of the Az-El page, which show only ">" and "<", say what they do.
  seti(P + "ViewUI.FlipbookControls.info_KDV.set", 1);
  ui->sync();
  for (const char* spin : {"Az_El.Spincw", "Az_El.Spinccw"}) {
    QWidget* toggle = w(spin);
    ASSERT_NE(toggle, nullptr) << spin;
    EXPECT_TRUE(toggle->toolTip().startsWith("Spin the azimuth")) << spin;
  }
}

// With a model on show, each page of the control panel shown and nothing happening for 2 s (the
// kernel's timers ticking, the widgets brought in step after every pass as the player does),
// nothing is painted again and the view draws no picture.
TEST_F(PanelLayout, NothingIsDrawnAgainWhileNothingChanges) {
  struct Painted : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++paints;
      return false;
    }
  } painted;
  modelfiles::TempDir dir;
  trianglebook::load(dir, P);
  auto* view = static_cast<GDview*>(GDget_local(at(P + "Iscene.View.View"), GDview_init));
  ASSERT_NE(view, nullptr);
  ViewPlace place(view, w("Iscene.View.ViewUI.ViewWindow"));
  place.resize(200, 150);
  place.realise();
  place.show();
  ASSERT_NE(place.view_window(), nullptr);
  int view_changes = 0;
  const GDview_changed_func count = [](GDview*, void* n) { ++*static_cast<int*>(n); };
  GDview_add_changed_listener(count, &view_changes);
  seti(P + "ViewUI.FlipbookControls.info_KDV.set", 1);
  const auto pass_ms = [this](int ms) {
    for (int at_ms = 0; at_ms < ms; at_ms += 50) {
      uruzuzu::EventLoop::get().advance(50);
      ui->sync();
      QApplication::processEvents();
    }
  };
  for (const char* page : {"Az-El", "Info", "Settings"}) {
    SCOPED_TRACE(page);
    const std::string name = page;
    seti(P + "control_panelUI.control_TAVO_radio.selectedItem", name == "Az-El" ? 0 : name == "Info" ? 1 : 2);
    check(page, "ViewUI.Shell", name == "Settings" ? std::vector<std::string>{"Renderer:", "Run:"} : std::vector<std::string>{"Run:"});
    pass_ms(500);  // the page settles: its first paints and layouts
    painted.paints = 0;
    view_changes = 0;
    const int draws = place.view_window()->draws();
    qApp->installEventFilter(&painted);
    pass_ms(2000);
    qApp->removeEventFilter(&painted);
    EXPECT_EQ(painted.paints, 0);
    EXPECT_EQ(view_changes, 0);
    EXPECT_EQ(place.view_window()->draws(), draws);
  }
  EXPECT_GT(place.view_window()->draws(), 0) << "the model was drawn";
  GDview_remove_changed_listener(count, &view_changes);
}

// The about box fits its text: the whole text shows, with no empty room below it or below the
// OK button, and the box lies on the screen.
TEST_F(PanelLayout, TheAboutBoxFitsItsText) {
  sets("Application.SystemInformation.VersionInfo.OXU_IKV_VERSION", "Version 10.0");
  seti(P + "control_panelUI.about_btn.do", 1);
  ui->sync();
  QApplication::processEvents();
  ui->sync();
  QWidget* box = w("aboutUI.about_info");
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(box->isVisible());
  auto* message = box->findChild<QLabel*>("message");
  auto* ok = box->findChild<QPushButton*>("ok");
  ASSERT_NE(message, nullptr);
  ASSERT_NE(ok, nullptr);
  EXPECT_TRUE(message->text().contains("Qt 6")) << message->text().toStdString();
  const int need = message->heightForWidth(message->width());
  EXPECT_GE(message->height(), need) << "the text is cut";
  const int spacing = box->layout()->spacing();
  EXPECT_LE(ok->y() - (message->y() + need), 2 * spacing) << "empty room below the text";
  const QMargins margins = box->layout()->contentsMargins();
  EXPECT_LE(box->height() - (ok->y() + ok->height()), margins.bottom() + 2) << "empty room below the button";
  EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(box->geometry()));
  seti(P + "control_panelUI.about_btn.do", 0);
  ui->sync();
}

// The settings window opens with its bottom above the main window's button bar wherever the
// display has the room, at the top of the display where it has not; on a display tall enough for
// both it keeps its own place at 0.57 of the display's height.
TEST_F(PanelLayout, TheSettingsWindowOpensAboveTheButtonBar) {
  const struct {
    int display, y;  // y: the settings window's, -1 where it is above the bar
  } cases[] = {{480, 0}, {768, -1}, {1024, -1}, {1080, -1}, {2160, 1231}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.display);
    seti("UIdisplay.height", c.display);
    // The main window where the network places it, and its button bar.
    seti(P + "ViewUI.Shell.y", c.display / 10);
    seti(P + "ViewUI.Shell.height", c.display * 7 / 10 + geti(P + "bottom_panel_height"));
    const int bar = geti(P + "ViewUI.Shell.y") + geti(P + "ViewUI.Shell.height") - geti(P + "bottom_panel_height");
    const int y = geti(P + "configureUI.shell.y");
    if (c.y >= 0) {
      EXPECT_EQ(y, c.y);
    } else {
      EXPECT_LE(y + geti(P + "configureUI.shell.height"), bar);
    }
    EXPECT_GE(y, 0);
  }
}

// The about box and the settings and advanced settings windows stay where they are
// placed when they fit the screen and are moved only as far as they must be when they do not.
TEST_F(PanelLayout, DialogsAreMovedOnlyAsFarAsTheScreenNeeds) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  const auto fitted = [&](QRect r) {
    r.moveLeft(std::clamp(r.left(), screen.left(), std::max(screen.left(), screen.right() + 1 - r.width())));
    r.moveTop(std::clamp(r.top(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - r.height())));
    return r;
  };
  const struct {
    const char* dialog;
    const char* shown;
    bool move_into_view;  // placed at the screen's bottom right corner first
  } cases[] = {{"aboutUI.about_info", "control_panelUI.about_btn.do", false},
               {"aboutUI.about_info", "control_panelUI.about_btn.do", true},
               {"configureUI.shell", "control_panelUI.config_settings.do", false},
               {"configureUI.shell", "control_panelUI.config_settings.do", true},
               {"Uscene_editor.edit_shell", "control_panelUI.view_settings_toggle.set", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.dialog) + (c.move_into_view ? " at the corner" : " at its own place"));
    if (c.move_into_view) {
      seti(P + c.dialog + ".x", screen.right() - 100);
      seti(P + c.dialog + ".y", screen.bottom() - 100);
    }
    seti(P + c.shown, 1);
    ui->sync();
    QApplication::processEvents();
    ui->sync();
    QWidget* d = w(c.dialog);
    ASSERT_NE(d, nullptr);
    // The about box is as high as its text needs (TheAboutBoxFitsItsText measures that): here
    // only its place counts.
    const int width = geti(P + c.dialog + ".width");
    const bool about = std::string(c.dialog) == "aboutUI.about_info";
    const QRect given(geti(P + c.dialog + ".x"), geti(P + c.dialog + ".y"), width,
                      about ? d->height() : geti(P + c.dialog + ".height"));
    // The window with its frame, where the platform draws one, lies on the screen, and it was
    // moved no further than that needs.
    const QRect at = d->geometry(), outer = d->frameGeometry(), want = fitted(given);
    const int frame = std::max({at.left() - outer.left(), at.top() - outer.top(), outer.right() - at.right(),
                                outer.bottom() - at.bottom()});
    EXPECT_TRUE(screen.contains(outer));
    EXPECT_LE(std::abs(at.left() - want.left()), frame);
    EXPECT_LE(std::abs(at.top() - want.top()), frame);
    EXPECT_EQ(at.size(), want.size());
    // A place that fits is kept.
    const QRect inside(screen.left() + 10, screen.top() + 20, given.width(), given.height());
    seti(P + c.dialog + ".x", inside.x());
    seti(P + c.dialog + ".y", inside.y());
    ui->sync();
    EXPECT_EQ(d->geometry(), inside);
    seti(P + c.shown, 0);
    ui->sync();
  }
}

}  // namespace
