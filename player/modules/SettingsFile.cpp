#include "player/modules/SettingsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QMessageBox>
#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/CNumber.h"
#include "foundation/DialogHost.h"
#include "player/modules/DialogOwner.h"
#include "platform/UserFolders.h"
#include "player/modules/ScriptCommands.h"

namespace {

// A settings file is a few hundred bytes; anything much larger is not one of ours and is not
// read into memory.
constexpr off_t kMaxSettingsBytes = 1 << 20;

// ---- numbers as text, in the "C" locale whatever the user's locale is

// printf's "%g".
std::string g_text(double value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
  return std::string(buffer, result.ptr);
}

// printf's "%lf".
std::string lf_text(double value) {
  char buffer[400];  // the largest double has 309 digits before the point
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  return std::string(buffer, result.ptr);
}

const char* true_false(bool value) { return value ? "true" : "false"; }

// ---- reading attributes: a missing one is false, 0 or the empty text

bool attr_bool(const pugi::xml_node& node, const char* name) {
  const char c = node.attribute(name).value()[0];
  return c == '1' || c == 't' || c == 'T' || c == 'y' || c == 'Y';
}

// A number that is not finite (a damaged or hand-edited file) counts as 0, so that every command
// built from it stays a number the command parser takes.
double attr_double(const pugi::xml_node& node, const char* name) {
  const double value = oxu::strtod_c(node.attribute(name).value(), nullptr);
  return std::isfinite(value) ? value : 0.0;
}

int attr_int(const pugi::xml_node& node, const char* name) {
  const long value = std::strtol(node.attribute(name).value(), nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// ---- the file

// Loads the file into `doc`; a file that is missing, not a regular file, too large, unreadable
// or not well-formed leaves the document empty.
void load_settings(const SkFile& file, pugi::xml_document& doc) {
  doc.reset();
  const int fd = ::open(file.DiskPath(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  std::string bytes;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxSettingsBytes;
  if (ok) {
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::read(fd, &bytes[done], bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
  }
  ::close(fd);
  if (!ok || !doc.load_buffer(bytes.data(), bytes.size())) doc.reset();
}

// Writes the document in pugixml's default form. The new file is written beside the old one and
// then takes its place, so a write that fails half-way leaves the old file whole.
void save_settings(const SkFile& file, const pugi::xml_document& doc) {
  if (file.DiskPath()[0] == '\0') return;  // no settings folder could be found
  std::ostringstream out;
  doc.save(out);
  const std::string text = out.str();
  std::string tmp = std::string(file.DiskPath()) + ".XXXXXX";
  std::vector<char> name(tmp.begin(), tmp.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return;
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  const bool written = done == text.size() && ::fsync(fd) == 0;
  ::close(fd);
  if (!written || ::rename(name.data(), file.DiskPath()) != 0) ::unlink(name.data());
}

struct Settings {
  pugi::xml_document doc;
  pugi::xml_node settings;
  Settings() { settings = doc.append_child("Configuration").append_child("Settings"); }
  pugi::xml_node add(const char* element) { return settings.append_child(element); }
};

void set(pugi::xml_node node, const char* name, const std::string& value) {
  node.append_attribute(name).set_value(value.c_str());
}

// What the player keeps in the file by itself, beside the settings the dialog writes: the
// folder of the last picture saved. A write of the settings keeps it.
constexpr const char* kKeptElements[] = {"Pictures"};

void save_keeping(const SkFile& file, Settings& s, const pugi::xml_document& old) {
  const pugi::xml_node settings = old.child("Configuration").child("Settings");
  for (const char* element : kKeptElements)
    if (const pugi::xml_node kept = settings.child(element)) s.settings.append_copy(kept);
  save_settings(file, s.doc);
}

void save_keeping(const SkFile& file, Settings& s) {
  pugi::xml_document old;
  load_settings(file, old);
  save_keeping(file, s, old);
}

// ---- values a script set

struct NotedSetting {
  uint64_t change = 0;  // the kernel's change number when the script set them; 0: never
  std::vector<double> values;
};

std::array<NotedSetting, 3>& noted_settings() {
  static std::array<NotedSetting, 3> noted;
  return noted;
}

// Whether the module's values `names` still hold what a script set as `which`: none of them
// changed since, or they hold the script's values again.
bool set_by_script(const ObjectHandle& h, ScriptSetting which, std::initializer_list<const char*> names) {
  const NotedSetting& noted = noted_settings()[static_cast<std::size_t>(which)];
  if (noted.change == 0) return false;
  bool changed = false;
  std::vector<double> now;
  for (const char* name : names) {
    changed = changed || OMchanged_after(h.child(name).object, noted.change) != 0;
    now.push_back(h.get_float(name));
  }
  return !changed || now == noted.values;
}

// The attribute as the old file holds it, else `fallback` (the default).
std::string old_value(const pugi::xml_document& old, const char* element, const char* name, const char* fallback) {
  const pugi::xml_attribute a = old.child("Configuration").child("Settings").child(element).attribute(name);
  return a ? std::string(a.value()) : std::string(fallback);
}

void write_defaults(const SkFile& file) {
  Settings s;
  set(s.add("View"), "Renderer", "OpenGL");
  pugi::xml_node background = s.add("Background");
  for (const char* name : {"Red", "Blue", "Green"}) set(background, name, "0");
  pugi::xml_node window = s.add("Window");
  for (const char* name : {"ShowInfo", "Topmost", "FullScreen", "SetPosition"}) set(window, name, "false");
  set(window, "X", "0");
  set(window, "Y", "0");
  set(window, "Width", "640");
  set(window, "Height", "480");
  pugi::xml_node playback = s.add("Playback");
  set(playback, "Delay", "0");
  set(playback, "Run", "Once");
  pugi::xml_node audio = s.add("Audio");
  set(audio, "Enable", "true");
  set(audio, "Volume", "0.88");
  save_keeping(file, s);
}

// The dialog's values; what a script set and the user left is written as the old file holds it.
void write_from_module(const SkFile& file, const ObjectHandle& h) {
  pugi::xml_document old;
  load_settings(file, old);
  const bool scriptDelay = set_by_script(h, ScriptSetting::kDelay, {"delay"});
  const bool scriptBackground =
      set_by_script(h, ScriptSetting::kBackground, {"background_red", "background_green", "background_blue"});
  const bool scriptPlace = set_by_script(h, ScriptSetting::kWindowPlace, {"start_x", "start_y", "start_w", "start_h"});
  Settings s;
  // Renderer 0 is the software renderer and 1 OpenGL, as the dialog's menu and the view have
  // them, so that the file applied later selects the renderer that was accepted.
  set(s.add("View"), "Renderer", h.get_int("renderer") == 0 ? "Software" : "OpenGL");
  pugi::xml_node background = s.add("Background");
  for (const auto& [attr, value] : {std::pair{"Red", "background_red"}, {"Blue", "background_blue"}, {"Green", "background_green"}})
    set(background, attr, scriptBackground ? old_value(old, "Background", attr, "0") : g_text(h.get_float(value)));
  pugi::xml_node window = s.add("Window");
  set(window, "ShowInfo", true_false(h.get_int("show_info") != 0));
  set(window, "Topmost", true_false(h.get_int("topmost") != 0));
  const int placement = h.get_int("window_settings");
  set(window, "FullScreen", true_false(placement == 1));
  set(window, "SetPosition", true_false(placement != 0 && placement != 1));
  const struct {
    const char* attr;
    const char* value;
    const char* fallback;
  } place[] = {{"X", "start_x", "0"}, {"Y", "start_y", "0"}, {"Width", "start_w", "640"}, {"Height", "start_h", "480"}};
  for (const auto& p : place)
    set(window, p.attr, scriptPlace ? old_value(old, "Window", p.attr, p.fallback) : std::to_string(h.get_int(p.value)));
  pugi::xml_node playback = s.add("Playback");
  set(playback, "Delay", scriptDelay ? old_value(old, "Playback", "Delay", "0") : g_text(h.get_float("delay")));
  const int run = h.get_int("run_option");
  set(playback, "Run", run == 0 ? "Once" : run == 1 ? "Cycle" : "Bounce");
  pugi::xml_node audio = s.add("Audio");
  // Sound that this session turned off for want of an output is still the user's choice.
  set(audio, "Enable", true_false(h.get_int("enable_audio") != 0 || h.get_int("audio_no_output") != 0));
  set(audio, "Volume", g_text(h.get_float("volume")));
  save_keeping(file, s, old);
}

void set_int_pushed(const ObjectHandle& h, const char* sub, int value) {
  OMpush_ctx(h.object, 0, 0, 0);
  h.set_int(sub, value);
  OMpop_ctx(h.object);
}

bool folder_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Asks before the user's saved settings give way to the defaults; false after No, or when no
// question can be shown (the file is then kept).
bool reset_agreed(OMobj_id id) {
  if (!oxudialogs::CanShowDialogs("Configure_XML_TAVO")) return false;
  QMessageBox box(QMessageBox::Question, QStringLiteral("Reset Config to Default"),
                  QStringLiteral("Replace the saved settings with the defaults?"), QMessageBox::Yes | QMessageBox::No,
                  UIparent_cwnd(id));
  box.setDefaultButton(QMessageBox::No);
  return oxudialogs::RunModal(box) == QMessageBox::Yes;
}

// The dialog's choices that no running value of the player holds, as the file's Window element
// has them: "Show Info by default" and the window placement (with the place and size of a set
// one), so that the dialog shows them and writing it again keeps them.
void window_choices_to_dialog(const pugi::xml_node& window, const ObjectHandle& h) {
  ObjectHandle module = h;
  if (module.has_child("show_info")) set_int_pushed(h, "show_info", attr_bool(window, "ShowInfo") ? 1 : 0);
  if (attr_bool(window, "FullScreen")) {
    set_int_pushed(h, "window_settings", 1);
  } else if (attr_bool(window, "SetPosition")) {
    set_int_pushed(h, "window_settings", 2);
    set_int_pushed(h, "output_start_x", attr_int(window, "X"));
    set_int_pushed(h, "output_start_y", attr_int(window, "Y"));
    set_int_pushed(h, "output_start_w", attr_int(window, "Width"));
    set_int_pushed(h, "output_start_h", attr_int(window, "Height"));
  } else {
    set_int_pushed(h, "window_settings", 0);
  }
}

void dialog_from_file(const SkFile& file, const ObjectHandle& h) {
  pugi::xml_document doc;
  load_settings(file, doc);
  window_choices_to_dialog(doc.child("Configuration").child("Settings").child("Window"), h);
}

}  // namespace

void GetConfigurationPath(SkFile& file) {
  const std::string base = platform::application_data_folder();
  if (base.empty()) {
    file.SetFile("");
    return;
  }
  const std::string maker = base + "/Selkora";
  const std::string player = maker + "/TAVO Player";
  if (!folder_exists(maker)) {
    ::mkdir(base.c_str(), 0700);  // the settings folder itself may be missing on a new account
    ::mkdir(maker.c_str(), 0700);
    ::mkdir(player.c_str(), 0700);
  } else if (!folder_exists(player)) {
    ::mkdir(player.c_str(), 0700);
  }
  file.SetFile((player + "/configuration.xml").c_str());
}

void ConfigurationToCommands(const SkFile& file, const ObjectHandle& h) {
  pugi::xml_document doc;
  load_settings(file, doc);
  const pugi::xml_node settings = doc.child("Configuration").child("Settings");
  const pugi::xml_node view = settings.child("View");
  const pugi::xml_node background = settings.child("Background");
  const pugi::xml_node window = settings.child("Window");
  const pugi::xml_node playback = settings.child("Playback");
  const pugi::xml_node audio = settings.child("Audio");

  std::string text;
  text += std::string("Uscene_editor.View_Editor.GDview_edit.renderer = ") +
          (std::string(view.attribute("Renderer").value()) == "OpenGL" ? "1" : "0") + ";\n";
  text += "Iscene.View.View.back_col = {" + lf_text(attr_double(background, "Red")) + ", " +
          lf_text(attr_double(background, "Green")) + ", " + lf_text(attr_double(background, "Blue")) + "};\n";
  if (attr_bool(window, "ShowInfo")) text += "ViewUI.FlipbookControls.info_KDV.set = 1;";

  ObjectHandle module = h;
  if (module.has_child("topmost")) h.set_int("topmost", attr_bool(window, "Topmost") ? 1 : 0);
  window_choices_to_dialog(window, h);

  // Numbers go to their controls held to the controls' ranges: the delay slider's seconds and the
  // volume slider's 0 to 1.
  text += "control_panelUI.delay.value = " + lf_text(std::clamp(attr_double(playback, "Delay"), kDelayMin, kDelayMax)) +
          ";\n";
  const std::string run = playback.attribute("Run").value();
  text += std::string("control_panelUI.RunOption_KDV.selectedItem = ") +
          (run == "Once" ? "0" : run == "Cycle" ? "1" : "2") + ";\n";
  text += std::string("SystemInformation.VolumeInfo.HandleAudio.enable = ") + (attr_bool(audio, "Enable") ? "1" : "0") + ";\n";
  text += "SystemInformation.VolumeInfo.HandleAudio.volume = " + lf_text(std::clamp(attr_double(audio, "Volume"), 0.0, 1.0)) +
          ";\n";

  OMpush_ctx(h.object, 0, 0, 0);
  h.set_string("output_string", text.c_str());
  OMpop_ctx(h.object);
  set_int_pushed(h, "output_update", 1);
}

int Configure_XML_TAVO(OMobj_id id, int mask, int seq) {
  ObjectHandle h(id, mask, seq);  // quiet
  // A new network knows nothing a script set.
  if (mask & OM_EVENT_INST) noted_settings() = {};
  const bool accept = h.changed("accept") != 0;
  bool reset = h.changed("reset") != 0;
  SkFile file;
  GetConfigurationPath(file);
  // The dialog coming up (or going) applies nothing: it shows its own choices as the file holds
  // them now, which another player or the user may have written since this one read it.
  if (!(mask & OM_EVENT_INST) && !accept && !reset && h.changed("shown") != 0) {
    if (h.get_int("shown") != 0) dialog_from_file(file, h);
    return 1;
  }
  const bool missing = !file.FileExists();
  if (missing) reset = true;
  if (accept) {
    write_from_module(file, h);
    return 1;
  }
  if (reset) {
    if (!missing && !reset_agreed(id)) return 1;
    write_defaults(file);
    ConfigurationToCommands(file, h);
    return 1;
  }
  ConfigurationToCommands(file, h);
  if (h.get_int("window_settings") == 1) set_int_pushed(h, "trigger_fullscreen", 1);
  return 1;
}

std::string LastPictureFolder() {
  SkFile file;
  GetConfigurationPath(file);
  pugi::xml_document doc;
  load_settings(file, doc);
  const std::string folder = doc.child("Configuration").child("Settings").child("Pictures").attribute("Folder").value();
  return !folder.empty() && folder[0] == '/' && folder_exists(folder) ? folder : std::string();
}

void KeepPictureFolder(const std::string& folder) {
  SkFile file;
  GetConfigurationPath(file);
  if (folder.empty() || file.DiskPath()[0] == '\0') return;
  // A file to keep it in: the defaults when there is none yet (a file that is there but cannot be
  // read is left as it is).
  if (!file.FileExists()) write_defaults(file);
  pugi::xml_document doc;
  load_settings(file, doc);
  pugi::xml_node settings = doc.child("Configuration").child("Settings");
  if (!settings) return;
  pugi::xml_node pictures = settings.child("Pictures");
  if (pictures.attribute("Folder").value() == folder) return;
  if (!pictures) pictures = settings.append_child("Pictures");
  if (!pictures.attribute("Folder")) pictures.append_attribute("Folder");
  pictures.attribute("Folder").set_value(folder.c_str());
  save_settings(file, doc);
}

void NoteScriptSetting(ScriptSetting which, std::initializer_list<double> values) {
  NotedSetting& noted = noted_settings()[static_cast<std::size_t>(which)];
  noted.change = OMget_change_number();
  noted.values.assign(values.begin(), values.end());
}
