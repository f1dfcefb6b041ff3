#include "player/shell/PlayerApp.h"

#include <unistd.h>

#include <sys/stat.h>

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <cstdio>
#include <cstring>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>
#include <functional>
#include <memory>
#include <string>

#include "foundation/DialogHost.h"
#include "foundation/RuntimeType.h"
#include "kit/gd/gd.h"
#include "kit/gd/gd_window.h"
#include "kit/kernel/err.h"
#include "kit/kernel/event_loop.h"
#include "kit/kernel/om.h"
#include "kit/modules/kit_modules.h"
#include "kit/ui/WidgetLayer.h"
#include "platform/Display.h"
#include "player/modules/Console.h"
#include "player/modules/DialogOwner.h"
#include "player/modules/ExtractFolder.h"
#include "player/modules/HoldThread.h"
#include "player/modules/PlayerMethods.h"
#include "player/modules/SystemInformation.h"
#include "player/shell/CommandLine.h"
#include "player/shell/ExitCleanup.h"
#include "player/shell/Oxu4AVBinding.h"
#include "player/shell/PlayerKeys.h"
#include "player/shell/RuntimeFolder.h"
#include "player/shell/SingleInstance.h"
#include "player/shell/Startup.h"
#include "player/shell/TermSignals.h"
#include "player/shell/ViewPlace.h"

namespace {

constexpr char kUsage[] =
    "Usage: oxu_ikv [-newwindow] [-showconsole | -showconsoleverbose] [FILE]\n"
    "Plays TAVO interactive 3-D model files.\n"
    "\n"
    "  FILE                  a model (.kd), a view script (.kdv) or a journal (.akd); a player\n"
    "                        already running on the same display takes it over (a relative\n"
    "                        name is read against this start's current folder) and this\n"
    "                        start ends\n"
    "  -newwindow            a player of its own, beside one already running\n"
    "  -showconsole          print the player's diagnostics on standard output\n"
    "  -showconsoleverbose   the same, with the kernel's and the kit's notices\n"
    "  --                    ends the options: every word after it names the file\n"
    "  --help                this text\n"
    "  --version             the program's name and version\n"
    "\n"
    "The options count only as words of their own: a file named site-development.kd opens.\n"
    "Every other word names the file, exactly as given (also one that starts with -, such as\n"
    "-x.kd or ./-x.kd, and every word after --); more than one file is an error, and so is a\n"
    "word before -- that starts with -- and names no existing file.\n"
    "\n"
    "Keys: F11 full screen, Esc leave it, Ctrl+O open, Ctrl+S save picture, F1 help, Ctrl+Q quit,\n"
    "Space play or stop the view script, Left and Right step a state.\n";

// Drives the kernel's event loop from Qt: runs its work, then waits until its next timer or a
// request from another thread.
class KernelPump {
 public:
  KernelPump(QApplication& app, kitui::WidgetLayer& ui) : app_(app), ui_(ui) {
    timer_.setSingleShot(true);
    // On time, never early: a coarse timer may fire some milliseconds before the kernel's timer
    // is due, and the process would wake a second time for it at every tick.
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { run(); });
    uruzuzu::EventLoop::get().set_wakeup([this] {
      QMetaObject::invokeMethod(
          &timer_, [this] { run(); }, Qt::QueuedConnection);
    });
  }
  ~KernelPump() { uruzuzu::EventLoop::get().set_wakeup(nullptr); }

  void run() {
    auto& loop = uruzuzu::EventLoop::get();
    // A modal dialog holds the loop until it closes (its passes here run nothing and plan no
    // wake-up); closing it wakes this pump again.
    loop.process();
    ui_.sync();
    if (loop.exiting()) {
      app_.quit();
      return;
    }
    int64_t ms = loop.ms_until_due();
    if (ms >= 0) timer_.start(static_cast<int>(std::min<int64_t>(ms, 1 << 30)));
  }

 private:
  QApplication& app_;
  kitui::WidgetLayer& ui_;
  QTimer timer_;
};

// Runs the window system's events (no user input) until a shown window is on screen, for at most
// a given time; a window that is not shown, or on screen already, is not waited for.
class ExposeWait : public QObject {
 public:
  explicit ExposeWait(QWidget* w) : window_(w != nullptr && w->isVisible() ? w->windowHandle() : nullptr) {
    if (window_ != nullptr) window_->installEventFilter(this);
  }
  ~ExposeWait() override {
    if (window_ != nullptr) window_->removeEventFilter(this);
  }
  void run(int limit_ms) {
    if (window_ == nullptr || window_->isExposed()) return;
    QTimer::singleShot(limit_ms, &loop_, &QEventLoop::quit);
    loop_.exec(QEventLoop::ExcludeUserInputEvents);
  }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Expose && window_->isExposed()) loop_.quit();
    return false;
  }

 private:
  QWindow* window_;
  QEventLoop loop_;
};

// Closes every modal dialog and message box, innermost first: each one's own loop returns, and
// the work that opened it goes on to its end.
void close_modal_widgets() {
  QWidget* last = nullptr;
  while (QWidget* modal = QApplication::activeModalWidget()) {
    if (modal == last) break;  // it refused to close
    last = modal;
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      dialog->reject();
    } else {
      modal->close();
    }
  }
}

// The words that end the start before anything else: --help, --version, unknown options that
// start with "--" and name no existing file, and more than one file. Answers the exit code, or
// -1 to go on.
// Qt's messages. A fatal one ends the player as any failure to start does: one line on standard
// error, what the process made removed (the single instance's names, a private run-time folder),
// exit code 2, where Qt would abort. Qt's own QT_FATAL_WARNINGS and QT_FATAL_CRITICALS make such
// messages fatal as well. While the application object is made, the other messages are held back:
// one that comes before a fatal one goes into its line (Qt says why it cannot connect, then that
// it cannot start); the rest are printed once it is made.
namespace qt_messages {

QtMessageHandler previous = nullptr;
std::mutex lock;
bool holding = false;
std::vector<std::pair<QtMsgType, QString>> held;

bool made_fatal(QtMsgType type) {
  const char* variable = type == QtWarningMsg    ? "QT_FATAL_WARNINGS"
                         : type == QtCriticalMsg ? "QT_FATAL_CRITICALS"
                                                 : nullptr;
  const char* value = variable != nullptr ? std::getenv(variable) : nullptr;
  return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

QString first_line(const QString& text) { return text.section('\n', 0, 0).trimmed(); }

void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type != QtFatalMsg && !made_fatal(type)) {
    {
      std::lock_guard<std::mutex> guard(lock);
      if (holding) {
        held.emplace_back(type, text);
        return;
      }
    }
    if (previous != nullptr) previous(type, context, text);
    return;
  }
  QString why = first_line(text);
  {
    std::lock_guard<std::mutex> guard(lock);
    for (const auto& [held_type, held_text] : held)
      if (held_type != QtDebugMsg && held_type != QtInfoMsg) why = first_line(held_text) + "; " + why;
  }
  std::fprintf(stderr, "oxu_ikv: Qt cannot go on: %s\n", why.toLocal8Bit().constData());
  exit_cleanup::run_all();
  std::fflush(nullptr);
  std::_Exit(2);
}

void install() {
  holding = true;
  previous = qInstallMessageHandler(&handle);
}

// The application object is made: the messages held back are printed.
void made() {
  std::vector<std::pair<QtMsgType, QString>> out;
  {
    std::lock_guard<std::mutex> guard(lock);
    holding = false;
    out.swap(held);
  }
  for (const auto& [type, text] : out)
    if (previous != nullptr) previous(type, QMessageLogContext(), text);
}

}  // namespace qt_messages

// A wait as the start's messages give it: seconds and tenths, however long.
std::string seconds_text(std::chrono::milliseconds waited) {
  char text[48];
  std::snprintf(text, sizeof text, "%.1f seconds", static_cast<double>(waited.count()) / 1000.0);
  return text;
}

int early_exit_code(int argc, char** argv, const CommandWords& words) {
  // Words after "--" name files, whatever they look like.
  int options_end = argc;
  for (int i = 1; i < argc && options_end == argc; ++i)
    if (std::strcmp(argv[i], "--") == 0) options_end = i;
  for (int i = 1; i < options_end; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || (argc == 2 && std::strcmp(argv[i], "-h") == 0)) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("oxu_ikv (Tavo Model Player) %s\n", kPlayerVersion);
      return 0;
    }
  }
  for (int i = 1; i < options_end; ++i) {
    struct stat st;
    if (std::strncmp(argv[i], "--", 2) == 0 && ::stat(argv[i], &st) != 0) {
      std::fprintf(stderr, "oxu_ikv: unknown option %s\n\n%s", argv[i], kUsage);
      return 2;
    }
  }
  if (const std::string fault = file_count_fault(words); !fault.empty()) {
    std::fprintf(stderr, "%s\n\n%s", fault.c_str(), kUsage);
    return 2;
  }
  return -1;
}

// The player's taking of the lines of later starts: they are claimed on the listener thread,
// also while a dialog holds the kernel's thread, and queued for that thread: each counts as handed
// over once the file router has moved its file on. None is claimed before the player runs; the
// lines claimed and not opened when it closes go back to their starts, which become the next player.
struct Taker {
  std::atomic<SingleInstance*> instance{nullptr};  // while lines are taken
  kitui::WidgetLayer* ui = nullptr;                // the kernel's thread only
};

SingleInstance::WakeUp take_lines(const std::shared_ptr<Taker>& taker,
                                  const std::shared_ptr<HandOverQueue>& hand_overs) {
  return [taker, hand_overs] {
    SingleInstance* in = taker->instance.load();
    if (in == nullptr) return;
    std::string line;
    std::uint64_t number = 0;
    while (in->Take(line, number)) {
      uruzuzu::EventLoop::get().post([taker, hand_overs, file = forwarded_file(line), number] {
        if (taker->instance.load() == nullptr || uruzuzu::EventLoop::get().exiting()) return;
        hand_overs->add(file, [taker, number](const std::string& refusal) {
          if (SingleInstance* open = taker->instance.load()) open->Confirm(number, refusal);
        });
        if (taker->ui != nullptr)
          platform::raise_window(
              taker->ui->widget_of(OMfind_str_subobj(OMinst_obj, "Application.Playback_TAVO.ViewUI.Shell", 0)));
      });
    }
  };
}

// " (process N)" for a player's process that is known, "" otherwise.
std::string process_text(std::uint64_t pid) {
  return pid != 0 ? " (process " + std::to_string(pid) + ")" : std::string();
}

// What holds a player that has files in hand, as a start tells it (a parenthesis, "" when the
// player said nothing of it).
const char* doing_text(PlayerDoing doing) {
  switch (doing) {
    case PlayerDoing::kDialog: return " (a dialog or message box of it is open)";
    case PlayerDoing::kOpening: return " (it is opening another file)";
    case PlayerDoing::kHeld: return " (a view script or a delay of it holds it for a timed step)";
    case PlayerDoing::kEarlierFiles: return " (it opens the files handed over before first)";
    case PlayerDoing::kNothingKnown: break;
  }
  return "";
}

// A wait of a later start that lasts, as the start tells it (`what` names its file).
void say_wait(const StartNote& note, const std::string& what) {
  const std::string waited = seconds_text(note.waited);
  const std::string player = process_text(note.player);
  switch (note.wait) {
    case StartWait::kStarting:
      std::fprintf(stderr,
                   "oxu_ikv: the player that is running%s is still starting and takes no file yet; this start has "
                   "waited %s to hand over %s, and waits up to %s in all; Ctrl+C stops it, and nothing is handed "
                   "over then\n",
                   player.c_str(), waited.c_str(), what.c_str(), seconds_text(CurrentHandOverLimits().start).c_str());
      break;
    case StartWait::kInHand:
      std::fprintf(stderr,
                   "oxu_ikv: the player that is running has taken over %s and opens it as soon as it can%s; this "
                   "start waits until then (%s so far; Ctrl+C stops it, and the file may still open)\n",
                   what.c_str(), doing_text(note.doing), waited.c_str());
      break;
    case StartWait::kNotAnswering:
      std::fprintf(stderr,
                   "oxu_ikv: the player that is running%s does not answer (%s); this start has waited %s to hand "
                   "over %s; Ctrl+C stops it, %s\n",
                   player.c_str(),
                   note.doing == PlayerDoing::kOpening ? "its window is busy opening a file"
                                                       : "its window is busy, or the player is stopped or hangs",
                   waited.c_str(), what.c_str(),
                   note.in_hand ? "and the player, which has the file in hand, may still open it"
                                : "and nothing is handed over then");
      break;
    case StartWait::kQueueFull:
      std::fprintf(stderr,
                   "oxu_ikv: the player that is running has %zu files in hand and takes no more until it has opened "
                   "one%s; this start has waited %s to hand over %s; Ctrl+C stops it, and nothing is handed over "
                   "then\n",
                   SingleInstanceData::kLines, doing_text(note.doing), waited.c_str(), what.c_str());
      break;
    case StartWait::kBlockBusy:
      std::fprintf(stderr,
                   "oxu_ikv: another process holds the lock of the player's hand-over block and does not let it go "
                   "(a start of the player stopped with Ctrl+Z, say); this start has waited %s to hand over %s; "
                   "Ctrl+C stops it\n",
                   waited.c_str(), what.c_str());
      break;
  }
}

// `text` with its line breaks and runs of blanks as single blanks, no blank at either end, and
// every other control character escaped: a text read from the shared block (any process of the
// user may have written it) never drives the terminal.
std::string one_line(const std::string& text) {
  std::string out;
  for (char c : text) {
    const bool blank = c == '\n' || c == '\r' || c == '\t' || c == ' ';
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return terminal_text(out);
}

// What a start that did not become the player says; its exit code, or -1 when it runs as a player
// of its own (the single instance could not be used).
int start_outcome(const SingleInstance& instance, const std::string& handed, const std::string& named,
                  const std::string& what) {
  const std::string waited = seconds_text(instance.waited());
  switch (instance.outcome()) {
    case SingleInstance::Outcome::kTooLong:
      std::fprintf(stderr,
                   "oxu_ikv: the file name is too long to hand over to the player that is running (%zu characters "
                   "with the program's name; at most 255 fit): %s\n",
                   handed.size(), named.c_str());
      return 2;
    case SingleInstance::Outcome::kNotTaken:
      std::fprintf(stderr,
                   "oxu_ikv: the player that is running did not take over %s within %s: nothing was handed over\n",
                   what.c_str(), waited.c_str());
      return 2;
    case SingleInstance::Outcome::kNotAnswering:
      std::fprintf(stderr,
                   "oxu_ikv: the player that is running%s does not answer (it is stopped or hangs): nothing was handed "
                   "over; this start waited %s to hand over %s\n",
                   process_text(instance.player()).c_str(), waited.c_str(), what.c_str());
      return 2;
    case SingleInstance::Outcome::kNotOpened:
      std::fprintf(stderr, "oxu_ikv: the player that is running could not open %s: %s\n", what.c_str(),
                   one_line(instance.refusal()).c_str());
      return 2;
    case SingleInstance::Outcome::kPlayerClosed:
      std::fprintf(stderr,
                   "oxu_ikv: the player that was running closed before it opened %s, and this start could not take "
                   "its place within %s: nothing was handed over\n",
                   what.c_str(), waited.c_str());
      return 2;
    case SingleInstance::Outcome::kUnchecked:
      std::fprintf(stderr, "oxu_ikv: cannot tell whether the player that is running opened %s (%s); this start ends\n",
                   what.c_str(), one_line(instance.refusal()).c_str());
      return 2;
    case SingleInstance::Outcome::kStopped:
      std::fprintf(stderr, "oxu_ikv: stopped before the player that is running took over %s: nothing was handed over\n",
                   what.c_str());
      return 1;
    case SingleInstance::Outcome::kStoppedInHand:
      std::fprintf(stderr, "oxu_ikv: stopped; the player that is running has taken over %s and may still open it\n",
                   what.c_str());
      return 1;
    case SingleInstance::Outcome::kHandedOver: return 0;
    case SingleInstance::Outcome::kFirst:
    case SingleInstance::Outcome::kRefused: break;
  }
  // The instance's objects cannot be used: a player of its own, as -newwindow starts.
  std::fprintf(stderr,
               "oxu_ikv: cannot reach or become the single player of this display (%s); this player runs on its own, "
               "as with -newwindow\n",
               terminal_text(instance.refusal()).c_str());
  return -1;
}

// This start's single instance: it hands its file over to the player that runs, or becomes the
// player. Answers the player's instance (null for a player without one), or sets `code` to the
// exit code of a start that ends here.
std::unique_ptr<SingleInstance> hand_over_or_become(const CommandWords& words, const std::string& file,
                                                    const std::string& folder, const SingleInstance::WakeUp& wake,
                                                    int& code) {
  const bool newWindow = words.new_window;
  const std::string id = newWindow ? new_uuid_string() : std::string(kPlayerInstanceId);
  auto instance = std::make_unique<SingleInstance>();
  const std::string handed = hand_over_line(words.program, file, folder);
  const std::string named = forwarded_file(handed);
  const std::string what = named.empty() ? std::string("this start") : "the file " + terminal_text(named);
  StartHooks hooks;
  hooks.note = [&what](const StartNote& note) { say_wait(note, what); };
  hooks.stopped = [] { return TerminationRequested(); };
  if (instance->Create(id, handed, wake, newWindow, hooks)) {
    if (instance->took_over())
      std::fprintf(stderr,
                   "oxu_ikv: the player that was running ended before it opened %s; this start is the player now\n",
                   what.c_str());
    return instance;
  }
  code = start_outcome(*instance, handed, named, what);
  if (code >= 0) return nullptr;
  code = -1;
  instance = std::make_unique<SingleInstance>();
  if (!instance->Create(new_uuid_string(), handed, wake, true)) instance.reset();
  return instance;
}

// How the player closes. A player that cannot start, or is closing, opens no more hand-overs, and
// then gives back the lines it has taken and not opened, in one step on the kernel's thread (where
// the file router runs): the hand-overs not opened yet are taken back first (one its module has
// now counts as opened), and the starts waiting become the next player. A termination request
// gives those lines back, then closes every open dialog and message box and then the main
// window, which ends the player as the user's close does; one that comes before the window exists
// is acted on once it does.
class Closing {
 public:
  Closing(std::unique_ptr<SingleInstance>& instance, Taker& taker, HandOverQueue& hand_overs)
      : instance_(instance), taker_(taker), hand_overs_(hand_overs) {}
  void give_back() {
    hand_overs_.take_back();
    taker_.instance.store(nullptr);
    if (instance_) instance_->Close();
  }
  void terminate() {
    give_back();
    close_modal_widgets();
    if (close_window_) {
      close_window_();
    } else {
      pending_ = true;
    }
  }
  // The main window exists: how to close it. A termination that came before is acted on now.
  void window_made(std::function<void()> close, QApplication& app) {
    close_window_ = std::move(close);
    if (pending_)
      QMetaObject::invokeMethod(
          &app, [this] { terminate(); }, Qt::QueuedConnection);
  }
  void window_gone() { close_window_ = nullptr; }
  bool pending() const { return pending_; }

 private:
  std::unique_ptr<SingleInstance>& instance_;
  Taker& taker_;
  HandOverQueue& hand_overs_;
  std::function<void()> close_window_;
  bool pending_ = false;
};

// The kit started with its network; the file named on the command line waits in the network,
// and the file router moves it once the main window is shown.
KitArguments start_network(const CommandWords& words, const std::string& folder, KeptFile& kept) {
  KitArguments kit = build_kit_arguments(words, quoted_program_path(words.program), folder);
  StartKit(kit.arguments);
  if (kit.file_named) {
    kept.name(kit.file, ModelOnShow());
    std::string named = kit.file;
    OpenCommandLineFile(named);
  }
  return kit;
}

// The network and what the loop holds go, with the network's removal methods (they free what the
// modules and views hold).
void end_network() {
  OMreset();
  uruzuzu::EventLoop::get().reset();
}

// The widgets of the network, made with the 3-D view in its place in the main window. The view
// goes in as the place is made, before the window is first shown, so that the window is made for
// OpenGL from the start (an OpenGL view added to a shown window makes it again). With a file
// named, its renderer is made now too, before the file is read. Answers the view's place (null
// without a view).
std::unique_ptr<ViewPlace> build_widgets(kitui::WidgetLayer& ui, bool file_named) {
  std::unique_ptr<ViewPlace> view_place;
  OMobj_id view_id = OMfind_str_subobj(OMinst_obj, "Application.Playback_TAVO.Iscene.View.View", 0);
  auto* view = static_cast<GDview*>(GDget_local(view_id, GDview_init));
  OMobj_id place_id = OMfind_str_subobj(OMinst_obj, "Application.Playback_TAVO.Iscene.View.ViewUI.ViewWindow", 0);
  auto fill_place = [&view_place, view, file_named](QWidget* place) {
    auto* layout = new QVBoxLayout(place);
    layout->setContentsMargins(0, 0, 0, 0);
    view_place = std::make_unique<ViewPlace>(view, place);
    if (file_named) view_place->realise();
    layout->addWidget(view_place.get());
    view_place->show();
  };
  ui.set_on_made([&](OMobj_id id, QWidget* place) {
    if (view != nullptr && !view_place && OMequal_objs(id, place_id)) fill_place(place);
  });
  ui.build(OMinst_obj, ProgramFolder() + "/../runtime/pixmaps");
  ui.set_on_made(nullptr);
  if (QWidget* place = ui.widget_of(place_id); place && view && !view_place) fill_place(place);
  return view_place;
}

// What wakes the kernel's loop from the windows: the network's file timer ticks for the file
// router alone (while the router has nothing to pass on, the player sleeps through its ticks: what
// hands a file over wakes the loop), a widget's write, the player's keys; and what a hold of the
// loop shows of the network.
void connect_loop(kitui::WidgetLayer& ui, KernelPump& pump, QWidget* main_window) {
  if (OMobj_id router = OMfind_str_subobj(OMinst_obj, "Application.OXUhandleKDsystem", 0); !OMis_null_obj(router))
    uruzuzu::timer_wakes_only_when(OMfind_str_subobj(OMinst_obj, "Application.timer", 0),
                                   [router] { return FileRouterHasWork(router); });
  ui.set_after_write([&pump] { pump.run(); });
  InstallPlayerKeys(main_window, [&pump] { pump.run(); });
  set_hold_show_network([&ui] { ui.sync(); });
}

// What holds the player while later starts wait for a line in its hands, as its window's thread
// sees it: a modal dialog or message box, the loop held for a timed step, the hand-overs before.
PlayerDoing window_doing(const HandOverQueue& hand_overs) {
  if (QApplication::activeModalWidget() != nullptr || oxudialogs::OpenModalDialogs() > 0) return PlayerDoing::kDialog;
  if (FileRouterOpening()) return PlayerDoing::kOpening;
  if (uruzuzu::EventLoop::get().held()) return PlayerDoing::kHeld;
  if (hand_overs.waiting() > 0) return PlayerDoing::kEarlierFiles;
  return PlayerDoing::kNothingKnown;
}

// The lines of later starts are taken from the loop's first pass on. The player answers the starts
// while this thread runs what its listener posts (also in a dialog's loop), and notes then what
// holds it; a file being opened is told also while this thread runs nothing else (a large model is
// read).
void start_taking(SingleInstance& instance, Taker& taker, QApplication& app, const HandOverQueue& hand_overs) {
  taker.instance.store(&instance);
  instance.Open();
  struct Seen {
    std::atomic<PlayerDoing> doing{PlayerDoing::kNothingKnown};
    std::atomic<std::int64_t> at{0};
  };
  auto seen = std::make_shared<Seen>();
  const auto now_ms = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  instance.SetWindowThread(
      [&app, &hand_overs, seen, now_ms](std::function<void()> work) {
        QMetaObject::invokeMethod(
            &app,
            [work = std::move(work), &hand_overs, seen, now_ms] {
              seen->doing.store(window_doing(hand_overs));
              seen->at.store(now_ms());
              work();
            },
            Qt::QueuedConnection);
      },
      [seen, now_ms] {
        // What this thread saw holds while it answers; a file being opened holds it as it stands.
        constexpr std::int64_t kFresh = 3000;
        const PlayerDoing doing = now_ms() - seen->at.load() < kFresh ? seen->doing.load() : PlayerDoing::kNothingKnown;
        if (doing != PlayerDoing::kDialog && FileRouterOpening()) return PlayerDoing::kOpening;
        return doing;
      });
}

// The main window and the loop, from the network's widgets until the window closes. `instance`
// (null for a player without one) starts taking lines once the main window is up.
void run_main_window(QApplication& app, bool file_named, std::unique_ptr<SingleInstance>& instance, Taker& taker,
                     HandOverQueue& hand_overs, Closing& closing) {
  kitui::WidgetLayer ui;
  std::unique_ptr<ViewPlace> view_place = build_widgets(ui, file_named);
  OMobj_id shell = OMfind_str_subobj(OMinst_obj, "Application.Playback_TAVO.ViewUI.Shell", 0);
  // The main window (shown as its widgets were made) is on screen before the network goes on: the
  // model's first picture is then drawn as soon as it is read, and the steps of a view script that
  // follow wait for it. User input waits meanwhile.
  ExposeWait(ui.widget_of(shell)).run(500);
  taker.ui = &ui;
  SetDialogOwnerLookup([&ui](OMobj_id id) { return ui.widget_of(id); });
  KernelPump pump(app, ui);
  connect_loop(ui, pump, ui.widget_of(shell));
  closing.window_made(
      [&ui, &pump, shell] {
        if (QWidget* w = ui.widget_of(shell); w != nullptr && w->isVisible()) {
          w->close();
        } else {
          uruzuzu::EventLoop::get().exit(0);
          pump.run();
        }
      },
      app);
  if (instance && !closing.pending()) start_taking(*instance, taker, app, hand_overs);
  // The main window is shown once the network is instanced (its widgets were made with it). The
  // file router runs on this change and moves a file named on the command line at once, rather
  // than on its timer's first tick.
  if (!uruzuzu::EventLoop::get().exiting()) {  // not closed while it came on screen
    OMset_name_int_val(shell, OMstr_to_name("visible"), 1);
    ui.sync();
  }
  pump.run();
  if (!uruzuzu::EventLoop::get().exiting()) app.exec();
  // No forwarded line reaches a network that is going away: the lines taken and not yet sent go
  // back to their starts.
  closing.give_back();
  instance.reset();
  taker.ui = nullptr;
  closing.window_gone();
  set_hold_show_network(nullptr);
  SetDialogOwnerLookup(nullptr);
  view_place.reset();  // before its view
}

// The player's windows and the kernel's loop, on Qt: runs until the player closes and answers
// its exit code. `instance` (null for a player without one) starts taking lines once the main
// window is up.
int run_window(int argc, char** argv, const CommandWords& words, const std::string& folder,
               std::unique_ptr<SingleInstance> instance, Taker& taker, KeptFile& kept, HandOverQueue& hand_overs) {
  RemoveStaleExtractFolders();
  // Without a run-time folder of the user's, a private one for this player (before Qt looks).
  const PrivateRuntimeFolder runtime_folder;
  qt_messages::install();
  QApplication app(argc, argv);
  qt_messages::made();
  platform::release_display_check();  // Qt holds the display now
  Closing closing(instance, taker, hand_overs);
  if (instance)
    instance->SetExitNote([] {
      std::fprintf(stderr,
                   "oxu_ikv: another process holds the lock of the player's hand-over block (a start of the player "
                   "stopped with Ctrl+Z, say); the player leaves its answers beside the lines it took and ends: their "
                   "starts learn them once the lock is free, and do not open their files again\n");
    });
  TermSignals term([&closing] { closing.terminate(); });
  LoadOxu4AV([&closing] { closing.give_back(); });
  const KitArguments kit = start_network(words, folder, kept);
  // The 3-D view needs OpenGL in its window or, failing that, the software renderer.
  if (!gd::ViewWindow::can_draw()) {
    std::fprintf(stderr,
                 "oxu_ikv: cannot show 3-D views: no OpenGL context can be made for a window here and the software "
                 "renderer cannot start\n");
    closing.give_back();
    end_network();
    return 2;
  }
  run_main_window(app, kit.file_named, instance, taker, hand_overs, closing);
  end_network();
  ERRset_handler(nullptr);
  return 1;
}

}  // namespace

int RunPlayer(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);  // diagnostics reach a console or a log line by line
  InstallTermSignals();                 // a start that waits to hand its file over ends on Ctrl+C
  const CommandWords words = read_command_words(argc, argv);
  if (const int code = early_exit_code(argc, argv, words); code >= 0) return code;
  // Nothing is made for a player that cannot show a window.
  if (const platform::DisplayCheck display = platform::check_display(TerminationRequested); !display.missing.empty()) {
    std::fprintf(stderr, "%s\n", display.missing.c_str());
    return display.stopped ? 1 : 2;
  }
  SetConsole(words.console, words.verbose);
  ERRset_handler(&ConsoleReport);
  SetRuntimeType("-tavo");
  // A relative file is read against this start's folder, at a first start as in a hand-over.
  char* cwd = getcwd(nullptr, 0);
  const std::string folder = cwd != nullptr ? cwd : "";
  std::free(cwd);
  const std::string file = words.files.empty() ? std::string() : absolute_path(words.files.front(), folder);

  // The file kept for forwarded lines that name none, and the hand-overs waiting for the
  // network: used only on the main thread.
  auto kept = std::make_shared<KeptFile>();
  auto taker = std::make_shared<Taker>();
  auto hand_overs = std::make_shared<HandOverQueue>(kept);
  int code = -1;
  std::unique_ptr<SingleInstance> instance =
      hand_over_or_become(words, file, folder, take_lines(taker, hand_overs), code);
  if (code >= 0) return code;
  return run_window(argc, argv, words, folder, std::move(instance), *taker, *kept, *hand_overs);
}
