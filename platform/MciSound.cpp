#include "platform/MciSound.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace platform {
namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool same(const std::string& a, const char* b) { return lower(a) == b; }

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Reads a whole decimal number of milliseconds or a volume.
bool number(const std::string& text, unsigned& out) {
  if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
  if (*end != '\0' || v > 0xffffffffull) return false;
  out = static_cast<unsigned>(v);
  return true;
}

// The mixer library and its audio base, opened when a sound is first opened: a player that plays
// no sound never loads them (with their dozens of codec and sound-server libraries).
struct Mixer {
  decltype(&SDL_InitSubSystem) init_subsystem = nullptr;
  decltype(&SDL_QuitSubSystem) quit_subsystem = nullptr;
  decltype(&Mix_OpenAudio) open_audio = nullptr;
  decltype(&Mix_CloseAudio) close_audio = nullptr;
  decltype(&Mix_LoadMUS) load_music = nullptr;
  decltype(&Mix_FreeMusic) free_music = nullptr;
  decltype(&Mix_PlayingMusic) playing_music = nullptr;
  decltype(&Mix_VolumeMusic) volume_music = nullptr;
  decltype(&Mix_MusicDuration) music_duration = nullptr;
  decltype(&Mix_FadeInMusicPos) fade_in_music_pos = nullptr;
  decltype(&Mix_HaltMusic) halt_music = nullptr;
};

template <typename F>
bool bind(void* library, const char* name, F& f) {
  f = reinterpret_cast<F>(dlsym(library, name));
  return f != nullptr;
}

// The bound mixer, or null when the library or one of its functions is missing (no sound then).
const Mixer* mixer() {
  static const Mixer* const bound = []() -> const Mixer* {
    void* library = dlopen("libSDL2_mixer-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    static Mixer m;
    // The audio base's functions are found through the mixer, which depends on it.
    const bool all = bind(library, "SDL_InitSubSystem", m.init_subsystem) &&
                     bind(library, "SDL_QuitSubSystem", m.quit_subsystem) &&
                     bind(library, "Mix_OpenAudio", m.open_audio) && bind(library, "Mix_CloseAudio", m.close_audio) &&
                     bind(library, "Mix_LoadMUS", m.load_music) && bind(library, "Mix_FreeMusic", m.free_music) &&
                     bind(library, "Mix_PlayingMusic", m.playing_music) &&
                     bind(library, "Mix_VolumeMusic", m.volume_music) &&
                     bind(library, "Mix_MusicDuration", m.music_duration) &&
                     bind(library, "Mix_FadeInMusicPos", m.fade_in_music_pos) &&
                     bind(library, "Mix_HaltMusic", m.halt_music);
    return all ? &m : nullptr;
  }();
  return bound;
}

// ALSA's library reports every failed look-up of a device on standard error: eight lines at
// each open on a machine without a sound card. SDL loads the library by name when it tries its
// ALSA output; loaded here first (and kept loaded), its error handler is a quiet one, which SDL
// then finds in place. Whoever opens a sound tells the user when there is no output.
void quiet_alsa_report(const char*, int, const char*, int, const char*, ...) {}

void quiet_alsa() {
  static const bool quieted = [] {
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (alsa == nullptr) return false;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    const auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
    return set != nullptr && set(&quiet_alsa_report) == 0;
  }();
  (void)quieted;
}

// The one sound device. Commands come from one thread; a stopper thread ends a play at its "to"
// time. Every touch of the mixer happens under `mutex`.
class Device {
 public:
  ~Device() {
    std::unique_lock<std::mutex> lock(mutex_);
    release(lock);
  }

  unsigned run(const std::string& command, char* answer, unsigned answerSize) {
    if (answer != nullptr && answerSize > 0) answer[0] = '\0';
    std::string text = command;
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.erase(0, 1);
    const std::size_t gap = text.find_first_of(" \t");
    const std::string verb = lower(text.substr(0, gap));
    const std::string rest = gap == std::string::npos ? std::string() : text.substr(gap + 1);
    std::unique_lock<std::mutex> lock(mutex_);
    if (verb == "open") return open(rest, lock);
    std::vector<std::string> w = words(rest);
    if (w.empty()) return kMciBadArguments;
    if (!music_ || lower(w[0]) != alias_) return kMciNoDevice;
    if (verb == "close") return w.size() == 1 ? (release(lock), kMciOk) : kMciBadArguments;
    if (verb == "stop") return w.size() == 1 ? (halt(lock), kMciOk) : kMciBadArguments;
    if (verb == "status") return w.size() == 2 && same(w[1], "length") ? length(answer, answerSize) : kMciBadArguments;
    if (verb == "setaudio") return set_volume(w);
    if (verb == "play") return play(w, lock);
    return kMciUnknownCommand;
  }

  SoundState state() {
    std::lock_guard<std::mutex> lock(mutex_);
    SoundState s;
    s.open = music_ != nullptr;
    s.alias = alias_;
    s.type = type_;
    s.file = file_;
    s.volume = volume_;
    s.playing = music_ != nullptr && mixer()->playing_music() != 0;
    return s;
  }

 private:
  // "open <file> type <t> alias <a>": the file is everything before the last keywords, so that
  // a path holding blanks needs no quotes.
  unsigned open(const std::string& rest, std::unique_lock<std::mutex>& lock) {
    std::string file, tail;
    if (!rest.empty() && rest[0] == '"') {
      const std::size_t close = rest.find('"', 1);
      if (close == std::string::npos) return kMciBadArguments;
      file = rest.substr(1, close - 1);
      tail = rest.substr(close + 1);
    } else {
      const std::string low = ' ' + lower(rest);
      std::size_t cut = std::string::npos;
      for (const char* key : {" type ", " alias "}) {
        const std::size_t at = low.rfind(key);
        if (at != std::string::npos && at > 0) cut = std::min(cut, at - 1);
      }
      if (cut == std::string::npos) return kMciBadArguments;
      file = rest.substr(0, cut);
      tail = rest.substr(cut);
    }
    std::string type, alias;
    std::vector<std::string> w = words(tail);
    if (w.size() % 2 != 0) return kMciBadArguments;
    for (std::size_t i = 0; i < w.size(); i += 2) {
      if (same(w[i], "type")) type = lower(w[i + 1]);
      else if (same(w[i], "alias")) alias = lower(w[i + 1]);
      else return kMciBadArguments;
    }
    if (file.empty() || alias.empty()) return kMciBadArguments;
    if (music_) return kMciAliasInUse;
    static const char* const kPlayable[] = {"waveaudio", "sequencer", "mpegvideo", "mpegvideo2", "avivideo"};
    if (!type.empty() && std::none_of(std::begin(kPlayable), std::end(kPlayable), [&](const char* t) { return type == t; }))
      return kMciUnsupportedType;
    if (!start_audio()) return kMciNoOutput;
    music_ = mixer()->load_music(file.c_str());
    if (!music_) {
      stop_audio();
      return kMciCannotOpen;
    }
    alias_ = alias;
    type_ = type;
    file_ = file;
    volume_ = 1000;
    mixer()->volume_music(MIX_MAX_VOLUME);
    (void)lock;
    return kMciOk;
  }

  unsigned length(char* answer, unsigned answerSize) {
    const double seconds = mixer()->music_duration(music_);
    if (!(seconds >= 0.0)) return kMciOutOfRange;
    const double ms = std::min(seconds * 1000.0, 4294967295.0);
    if (answer != nullptr && answerSize > 0)
      std::snprintf(answer, answerSize, "%u", static_cast<unsigned>(ms));
    return kMciOk;
  }

  unsigned set_volume(const std::vector<std::string>& w) {
    unsigned v = 0;
    if (w.size() != 4 || !same(w[1], "volume") || !same(w[2], "to") || !number(w[3], v)) return kMciBadArguments;
    volume_ = std::min(v, 1000u);
    mixer()->volume_music(static_cast<int>(volume_ * MIX_MAX_VOLUME / 1000));
    return kMciOk;
  }

  unsigned play(const std::vector<std::string>& w, std::unique_lock<std::mutex>& lock) {
    unsigned from = 0, to = 0;
    bool hasTo = false;
    for (std::size_t i = 1; i < w.size(); i += 2) {
      unsigned v = 0;
      if (i + 1 >= w.size() || !number(w[i + 1], v)) return kMciBadArguments;
      if (same(w[i], "from")) from = v;
      else if (same(w[i], "to")) to = v, hasTo = true;
      else return kMciBadArguments;
    }
    halt(lock);
    if (hasTo && to <= from) return to < from ? kMciOutOfRange : kMciOk;  // nothing to play
    if (mixer()->fade_in_music_pos(music_, 0, 0, from / 1000.0) != 0) return kMciCannotOpen;
    mixer()->volume_music(static_cast<int>(volume_ * MIX_MAX_VOLUME / 1000));
    if (hasTo) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(to - from);
      cancel_ = false;
      stopper_ = std::thread([this, deadline] {
        std::unique_lock<std::mutex> own(mutex_);
        if (!cv_.wait_until(own, deadline, [this] { return cancel_; })) mixer()->halt_music();
      });
    }
    return kMciOk;
  }

  // Ends a play and its stopper; the lock is let go while the stopper finishes.
  void halt(std::unique_lock<std::mutex>& lock) {
    if (stopper_.joinable()) {
      cancel_ = true;
      cv_.notify_all();
      lock.unlock();
      stopper_.join();
      lock.lock();
    }
    if (music_) mixer()->halt_music();
  }

  void release(std::unique_lock<std::mutex>& lock) {
    halt(lock);
    if (!music_) return;
    mixer()->free_music(music_);
    music_ = nullptr;
    alias_.clear();
    type_.clear();
    file_.clear();
    stop_audio();
  }

  static bool start_audio() {
    const Mixer* m = mixer();
    if (m == nullptr) return false;
    quiet_alsa();
    if (m->init_subsystem(SDL_INIT_AUDIO) != 0) return false;
    if (m->open_audio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, 2048) != 0) {
      m->quit_subsystem(SDL_INIT_AUDIO);
      return false;
    }
    return true;
  }

  static void stop_audio() {
    mixer()->close_audio();
    mixer()->quit_subsystem(SDL_INIT_AUDIO);
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  std::thread stopper_;
  bool cancel_ = false;
  Mix_Music* music_ = nullptr;
  std::string alias_, type_, file_;
  unsigned volume_ = 1000;
};

Device& device() {
  static Device d;
  return d;
}

void (*g_listener)(const char*) = nullptr;

}  // namespace

unsigned mci_send_string(const char* command, char* answer, unsigned answerSize) {
  if (command == nullptr) return kMciUnknownCommand;
  if (g_listener) g_listener(command);
  return device().run(command, answer, answerSize);
}

std::uint32_t milliseconds() {
  using namespace std::chrono;
  return static_cast<std::uint32_t>(duration_cast<std::chrono::milliseconds>(steady_clock::now().time_since_epoch()).count());
}

SoundState sound_state() { return device().state(); }

void set_mci_listener(void (*listener)(const char* command)) { g_listener = listener; }

}  // namespace platform
