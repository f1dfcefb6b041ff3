#include "player/shell/Startup.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "foundation/SkFile.h"
#include "foundation/TextHelpers.h"
#include "kit/kernel/event_loop.h"

#include "kit/gd/gd_modules.h"
#include "kit/kernel/om.h"
#include "kit/ui/ui_templates.h"
#include "player/modules/Console.h"
#include "player/modules/PlayerMethods.h"
#include "player/network/ApplicationNetwork.h"
#include "player/shell/CommandLine.h"

namespace {

// The kernel line this player is built for.
constexpr int kMajor = 73;
constexpr int kMinor = 1;

void check_kernel_version() {
  if (OMmajor_version == kMajor && OMminor_version >= kMinor) return;
  if (std::getenv("XP_SUPPRESS_VERSION_WARNINGS") != nullptr) return;
  bool newer = OMmajor_version > kMajor || (OMmajor_version == kMajor && OMminor_version > kMinor);
  char found[32];
  std::snprintf(found, sizeof found, "%d.%d", OMmajor_version, OMminor_version);
  const char* path = std::getenv("LD_LIBRARY_PATH");
  ConsolePrintf(
      "WARNING: this version of RED/Uruzuzu is designed to use version %d.%d of\ndynamic load library \"%s\", but this "
      "version is %s: it is %d.%d.\nIt is likely that this library was found in the following place:\n %s\nIf this is "
      "incorrect, please edit your %s env. variable.\n\n",
      kMajor, kMinor, "uruzuzu", newer ? "newer" : "older", OMmajor_version, OMminor_version, path ? path : "",
      "LD_LIBRARY_PATH");
  (void)found;
}

// The string value of `path` under the kit's instance root ("" when it has none).
std::string string_value(const char* path) {
  OMobj_id id = OMfind_str_subobj(OMinst_obj, path, 0);
  if (OMis_null_obj(id)) return std::string();
  char* text = OMret_str_val(id, nullptr);
  std::string value = text != nullptr ? text : "";
  std::free(text);
  return value;
}

bool is_file(const std::string& path) {
  const SkFile file(path.c_str());
  struct stat st {};
  return ::stat(file.DiskPath(), &st) == 0 && S_ISREG(st.st_mode);
}

// The time between two looks at whether the network has taken the file before.
constexpr int64_t kHandOverPollMs = 100;

}  // namespace

bool RegisterNetworkAndMethods() {
  // The kit's widget and graphics-display templates come with its base initialisation; the player's own names are
  // bound before the restore, because the kernel runs the at-instance methods as the restore ends.
  kitui::ui_templates_init();
  GDkit_init();
  int count = 0;
  const PlayerMethod* methods = player_methods(&count);
  for (int i = 0; i < count; ++i) OMadd_named_func(methods[i].func, OMstr_to_name(methods[i].name));
  return OMbrestore_mem(OMinst_obj, application_network_text().c_str(), 0) == 1;
}

int StartKit(const std::string& arguments) {
  std::vector<char> buffer(4096, '\0');
  arguments.copy(buffer.data(), buffer.size() - 1);
  OMpre_init(nullptr, 0, buffer.data(), 1);
  check_kernel_version();
  OMset_my_proc_name(OMstr_to_name("uruzuzu"));
  OMset_init_state(0);
  OMbase_init();
  RegisterNetworkAndMethods();
  OMfinish_init();
  return 1;
}

void OpenCommandLineFile(std::string& file) {
  OMobj_id app = OMfind_subobj(OMinst_obj, OMstr_to_name("Application"), 0);
  const char* value = file_value_for(file);
  OMset_name_str_val(app, OMstr_to_name(value), file.c_str());
  OMset_name_int_val(app, OMstr_to_name("activate"), 1);
}

std::string ModelOnShow() { return string_value("Application.Playback_TAVO.geom_player.georepParam.filename"); }

std::string HandOverFile(KeptFile& kept, const std::string& file) {
  const std::string model = ModelOnShow();
  if (file.empty() && !kept.file().empty() && !is_file(kept.file())) kept.name(model, model);
  std::string send = kept.hand_over(file, model);
  if (!send.empty()) OpenCommandLineFile(send);
  return send;
}

namespace {
// The queue of the player running in this process (kernel's thread only).
std::weak_ptr<HandOverQueue>& running_queue() {
  static std::weak_ptr<HandOverQueue> queue;
  return queue;
}

// Whether a file waits in the values the file router empties as it moves their file on.
bool network_busy() {
  for (const char* value : {"Application.filename", "Application._kdv_file", "Application.akd_file"})
    if (!string_value(value).empty()) return true;
  return false;
}
}  // namespace

namespace {
// The file router moves a file to its module now (written on the kernel's thread).
std::atomic<bool> g_router_moving{false};
// What a start is told of a hand-over whose file another took the place of.
constexpr char kReplacedByChoice[] =
    "the file chosen in the player's Open dialog took its place before the player came to open it";
constexpr char kReplaced[] = "another file took its place before the player came to open it";

// Whether a module's file is the one the router moved (the module may have resolved its name).
bool same_file(const std::string& module_file, const std::string& moved) {
  return module_file == moved || module_file == MakeFilename(moved.c_str()).c_str();
}
}  // namespace

void FileRouterMovingFile(const std::string& file) {
  g_router_moving.store(true);
  if (auto queue = running_queue().lock()) queue->moving(file);
}

void FileRouterMovedFile() {
  g_router_moving.store(false);
  if (auto queue = running_queue().lock()) queue->moved();
}

bool FileRouterOpening() { return g_router_moving.load(); }

void FileRouterReplacing(const std::string& file) {
  if (auto queue = running_queue().lock()) queue->replacing(file);
}

void FileRefused(const std::string& file, const std::string& reason) {
  if (auto queue = running_queue().lock()) queue->refused(file, reason);
}

void HandOverQueue::add(const std::string& file, Done done) {
  if (closed_) return;
  running_queue() = shared_from_this();
  waiting_.push_back({file, std::move(done)});
  feed();
}

bool HandOverQueue::value_holds_sent() const {
  const std::string path = std::string("Application.") + file_value_for(sent_);
  return string_value(path.c_str()) == sent_;
}

void HandOverQueue::answer(const std::string& refusal) {
  Done done = std::move(in_network_);
  in_network_ = nullptr;
  moving_ = false;
  if (done) done(refusal);
}

void HandOverQueue::take_back() {
  closed_ = true;
  waiting_.clear();
  if (in_network_) {
    if (moving_) {
      answer("");  // its module has it: opened
    } else {
      // Still waiting in the network: the router will not move it, and its line goes back. A file
      // that took its place in the value (a choice in the Open dialog) is not the hand-over's: it
      // stays.
      if (value_holds_sent()) {
        OMobj_id app = OMfind_subobj(OMinst_obj, OMstr_to_name("Application"), 0);
        OMset_name_str_val(app, OMstr_to_name(file_value_for(sent_)), "");
      }
      in_network_ = nullptr;
    }
  }
  moving_ = false;
  if (timer_ != 0) {
    uruzuzu::EventLoop::get().remove_timer(timer_);
    timer_ = 0;
  }
}

void HandOverQueue::moving(const std::string& file) { moving_ = in_network_ && file == sent_; }

void HandOverQueue::refused(const std::string& file, const std::string& reason) {
  if (!moving_ || !in_network_ || !same_file(file, sent_)) return;
  answer(reason.empty() ? std::string("it cannot be opened") : reason);
}

void HandOverQueue::replacing(const std::string& file) {
  if (in_network_ && !moving_ && file == sent_) answer(kReplacedByChoice);
}

void HandOverQueue::moved() {
  if (in_network_) {
    if (moving_) {
      answer("");  // its module took the file
    } else if (!value_holds_sent()) {
      // The router moved another file, and the hand-over's is no longer in its value: it never
      // reaches its module.
      answer(kReplaced);
    }
  }
  moving_ = false;
  // Called inside the router's run: the next file goes to the network from the loop.
  if (!in_network_ && !waiting_.empty())
    uruzuzu::EventLoop::get().post([self = weak_from_this()] {
      if (auto queue = self.lock()) queue->feed();
    });
}

void HandOverQueue::feed() {
  if (closed_) return;
  while (!network_busy()) {
    // The file in the network is gone from its value without the router telling: it never reached
    // its module.
    if (in_network_) answer(kReplaced);
    if (waiting_.empty()) break;
    HandOver next = std::move(waiting_.front());
    waiting_.pop_front();
    Done done = next.done ? std::move(next.done) : [](const std::string&) {};
    sent_ = HandOverFile(*kept_, next.file);
    if (sent_.empty()) {
      done("");  // nothing to open: the player came to the front
    } else {
      in_network_ = std::move(done);
    }
  }
  auto& loop = uruzuzu::EventLoop::get();
  const bool more = !waiting_.empty() || in_network_;
  if (!more && timer_ != 0) {
    loop.remove_timer(timer_);
    timer_ = 0;
  } else if (more && timer_ == 0) {
    timer_ = loop.add_timer(kHandOverPollMs, [self = shared_from_this()] { self->feed(); });
  }
}
