// The player program with additions for the tests: its dialogs and message boxes close at once,
// unshown (printed on standard error). Once its view shows something, the view window's picture
// is saved as OXU_CAPTURE_DIR/window.png and the view's picture is written through the picture
// output (WriteToImage) to OXU_CAPTURE_DIR/output.png; then it prints
// "captured: renderer <index in use>" and runs on until it is ended. With OXU_REPORT_IDLE set
// instead, it only prints "idle after the first frame" the first time the event loop waits for
// events with no kernel work pending once the view has shown something. On the event loop's
// first pass it prints whether the main window is shown and on screen (exposed), the model
// loader's file and the file still waiting for the file router:
// "first pass: shown <0|1> on screen <0|1> loader [<file>] waiting [<file>]".
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/DialogHost.h"
#include "kit/gd/gd.h"
#include "kit/gd/gd_draw.h"
#include "kit/gd/gd_window.h"
#include "kit/kernel/event_loop.h"
#include "kit/kernel/om.h"
#include "platform/MessageBox.h"
#include "player/shell/PlayerApp.h"

namespace {

std::string capture_dir;
bool report_idle = false;
int timer = 0;

void say_when_idle() {
  static QMetaObject::Connection waiting;
  waiting = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, [] {
    if (uruzuzu::EventLoop::get().ms_until_due() == 0) return;  // kernel work is waiting
    QObject::disconnect(waiting);
    std::printf("idle after the first frame\n");
    std::fflush(stdout);
  });
}

void try_capture() {
  OMobj_id view_id = OMfind_str_subobj(OMinst_obj, "Application.Playback_TAVO.Iscene.View.View", 0);
  if (OMis_null_obj(view_id)) return;
  auto* view = static_cast<GDview*>(GDget_local(view_id, GDview_init));
  std::vector<gd::DrawItem> items;
  if (view != nullptr) gd::collect_view(view, items);
  if (items.empty()) return;
  gd::ViewWindow* window = nullptr;
  for (QWidget* w : QApplication::allWidgets())
    if (auto* v = dynamic_cast<gd::ViewWindow*>(w); v != nullptr && v->isVisible()) window = v;
  if (window == nullptr || window->width() < 2) return;
  uruzuzu::EventLoop::get().remove_timer(timer);
  if (report_idle) {
    say_when_idle();
    return;
  }
  window->picture().save(QString::fromStdString(capture_dir + "/window.png"));
  OMobj_id name = OMfind_str_subobj(OMinst_obj, "Application.Playback_TAVO.WriteToImage.filename", 0);
  OMset_str_val(name, (capture_dir + "/output.png").c_str());
  std::printf("captured: renderer %d\n", window->renderer_in_use());
  std::fflush(stdout);
}

std::string text_at(const char* path) {
  char* text = OMret_str_val(OMfind_str_subobj(OMinst_obj, path, 0), nullptr);
  std::string out = text != nullptr ? text : "";
  std::free(text);
  return out;
}

void report_first_pass() {
  bool shown = false, on_screen = false;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible() || !w->windowTitle().startsWith("Tavo Model Player")) continue;
    shown = true;
    on_screen = w->windowHandle() != nullptr && w->windowHandle()->isExposed();
  }
  std::printf("first pass: shown %d on screen %d loader [%s] waiting [%s]\n", shown ? 1 : 0, on_screen ? 1 : 0,
              text_at("Application.Playback_TAVO.geom_player.LoadFile.filename").c_str(),
              text_at("Application.filename").c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  oxudialogs::CloseDialogsUnshown(true);
  platform::close_message_boxes_unshown(true);
  uruzuzu::EventLoop::get().post(report_first_pass);
  const char* idle = std::getenv("OXU_REPORT_IDLE");
  report_idle = idle != nullptr && *idle != '\0';
  if (const char* dir = std::getenv("OXU_CAPTURE_DIR"); report_idle || (dir != nullptr && *dir != '\0')) {
    if (dir != nullptr) capture_dir = dir;
    uruzuzu::EventLoop::get().post([] { timer = uruzuzu::EventLoop::get().add_timer(200, try_capture); });
  }
  return RunPlayer(argc, argv);
}
