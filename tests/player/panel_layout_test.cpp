// The panels of the player laid out offscreen at the default font on a 1280 x 740 window: in
// every page of the control panel, the configure dialog and the advanced settings, no two shown
// controls of one parent overlap and no text is wider than the room its control gives it; the
// option menus show their titles whole beside them, and no slider repeats the label beside it.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>
#include <QWidget>
#include <algorithm>

#include "kit/ui/WidgetLayer.h"
#include "offscreen_app.h"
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
  if (qobject_cast<QAbstractButton*>(w)) return w->width() - 2 * style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, w);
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

}  // namespace
