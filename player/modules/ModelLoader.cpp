#include "player/modules/ModelLoader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "foundation/SkFile.h"
#include "foundation/SkFileReader.h"
#include "foundation/TextHelpers.h"
#include "player/modules/CameraControl.h"
#include "player/modules/Console.h"
#include "player/modules/ExtractFolder.h"
#include "player/modules/ModelCheck.h"
#include "player/modules/ModelTrailer.h"
#include "player/modules/ObjectArray.h"
#include "player/modules/ObjectHandle.h"
#include "player/modules/Soundtrack.h"
#include "player/shell/Oxu4AVBinding.h"
#include "player/shell/Startup.h"
#include "platform/MessageBox.h"

namespace {

constexpr char kReading[] = "Reading Advanced TAVO Information...";
constexpr char kStandardList[] = "$XP_PATH<0>/runtime/tavo/Standard Library/StandardLibrary.txt";

int g_remembered_percent = 0;
// Set while the loader puts back the name of the model on show after a file it could not open.
bool g_putting_back = false;

void show_message(int x, int y, int progress, int percent, const char* text) {
  if (pShowMessage) pShowMessage(x, y, 400, 100, progress, percent, text);
}

void hide_message() {
  if (pHideMessage) pHideMessage();
}

// Writes the bytes [from, to) of the model file to a new file `out` (replacing one of that name,
// never following a link); false when either cannot be opened.
bool copy_bytes(const char* model, std::int64_t from, std::int64_t to, const char* out) {
  const int in = ::open(SkFile(model).DiskPath(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  const int fd = ::open(out, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    ::close(in);
    return false;
  }
  std::vector<char> buffer(1 << 16);
  for (std::int64_t at = from; at < to;) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(to - at, static_cast<std::int64_t>(buffer.size())));
    const ssize_t got = ::pread(in, buffer.data(), want, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    std::size_t written = 0;
    while (written < static_cast<std::size_t>(got)) {
      const ssize_t w = ::write(fd, buffer.data() + written, static_cast<std::size_t>(got) - written);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) break;
      written += static_cast<std::size_t>(w);
    }
    if (written < static_cast<std::size_t>(got)) break;
    at += got;
  }
  ::close(fd);
  ::close(in);
  return true;
}

// The standard script library: one script file per line of the list file; a script that is
// missing or empty ends the list.
void read_standard_library(ObjectArray<String>& files, ObjectArray<String>& names, ObjectArray<String>& notes) {
  SkFileReader reader;
  if (reader.Open(MakeFilename(kStandardList).c_str())) {
    int i = 0;
    while (reader.ReadLine("\n", true, true, false) != -1) {
      const String path = reader.CurrentLine();
      const String script = ReadStringFromFile(path.c_str());
      if (script.length() == 0) break;
      String name, note;
      if (!FindKeyValue(script, "NAME", name)) name = "Unknown";
      if (!FindTaggedBlock(script, "NOTES", "NOTES_END", note, 0, false)) note = "Unknown";
      files.set(i, path);
      names.set(i, name);
      notes.set(i, note);
      ++i;
    }
    reader.Close();
  }
  files.write();
  names.write();
  notes.write();
}

// Stops a running view script: Playback_TAVO.ViewUI.FlipbookControls.Stop_KDV.do = 1, inside a
// change context of the loader; a missing object on the way is passed over.
void stop_view_script(const ObjectHandle& loader) {
  OMpush_ctx(loader.object, 0, 0, 0);
  ObjectHandle top = loader.parent().parent();
  ObjectHandle stop = top.child("ViewUI").child("FlipbookControls").child("Stop_KDV");
  stop.set_int("do", 1);
  OMpop_ctx(loader.object);
}

// What a model's trailer tells of it; without a trailer (or before one is read) nothing.
struct ModelInfo {
  String author = "<Unknown>", name = "<Unknown>", notes = "<No Notes In File>";
  String soundtrack;     // the extracted soundtrack, or empty
  String defaultScript;  // the extracted script marked DEFAULT, or empty
};

// Reads the trailer's description and extracts its soundtrack and scripts into the private folder
// (made when a model first brings a trailer), filling the model's script lists.
void read_trailer(const String& file, const String& trailer, std::int64_t soundStart, std::int64_t soundEnd,
                  ModelInfo& info, ObjectArray<String>& files, ObjectArray<String>& names, ObjectArray<String>& notes) {
  String value;
  if (FindKeyValue(trailer, "AUTHOR", value)) info.author = value;
  value = "";
  if (FindKeyValue(trailer, "KDNAME", value)) info.name = value;
  value = "";
  if (FindTaggedBlock(trailer, "KDNOTES", "KDNOTES_END", value, 0, false)) info.notes = value;

  const String folder = ExtractFolder();
  if (folder.length() == 0) {
    ConsolePrintf("No folder for the model's scripts and soundtrack could be made.\n");
    return;
  }
  String extension;
  if (soundStart > 0 && soundEnd > 0 && FindKeyValue(trailer, "SOUNDT_TYPE", extension)) {
    info.soundtrack = folder + "soundtrack." + ExtractedFileName(extension);
    copy_bytes(file.c_str(), soundStart, soundEnd, info.soundtrack.c_str());
  }

  TaggedBlocks blocks(trailer, "KDV_START", "KDV_END");
  String block;
  for (int n = 0; blocks.next(block, true); ++n) {
    String name;
    if (!FindKeyValue(block, "NAME", name) || name.length() == 0) name.Format("Script_%d", n + 1);
    const String path = folder + ExtractedFileName(name) + ".kdv";
    WriteStringToFile(block.c_str(), path.c_str(), true);
    String note;
    if (!FindTaggedBlock(block, "NOTES", "NOTES_END", note, 0, false)) note = "";
    names.set(n, name);
    files.set(n, path);
    notes.set(n, note);
    String unused;
    if (FindKeyValue(block, "DEFAULT", unused)) info.defaultScript = path;
  }
}

// Shows the model's description, soundtrack and script lists, in one go, as the model is read for
// the view: the model's own list when it brought scripts, else the standard one.
void show_model_info(ObjectHandle& h, const ModelInfo& info, ObjectArray<String>& files,
                     ObjectArray<String>& names, ObjectArray<String>& notes) {
  h.set_string("author", info.author.c_str());
  h.set_string("name", info.name.c_str());
  h.set_string("notes", info.notes.c_str());
  if (info.soundtrack.length() > 0)
    h.set_string("soundtrack", info.soundtrack.c_str());
  else
    h.clear_soundtrack();
  files.write();
  names.write();
  notes.write();
  if (h.has_child("use_std_lib")) h.set_int("use_std_lib", files.size() > 0 ? 0 : 1);
}

}  // namespace

void ShowLoadProgress(int done, int total, int x, int y) {
  if (done == total) {
    g_remembered_percent = 0;
    show_message(x, y, 1, 0, kReading);
    return;
  }
  if (total <= 0) return;
  const int percent = static_cast<int>(static_cast<long long>(done) * 100 / total);
  if (percent == g_remembered_percent) return;
  g_remembered_percent = percent;
  show_message(x, y, 1, percent, kReading);
}

int LoadTAVO(OMobj_id id, int mask, int seq) {
  ObjectHandle h(id, mask, seq);  // quiet
  ObjectHandle params = h.child("params", true, false);
  const String file = h.get_filename("filename");
  const String shown = params.get_string("filename");
  if (g_putting_back) {
    g_putting_back = false;
    if (file == shown) return 1;
  }

  // A file that cannot be played is refused before anything of the model on show is let go:
  // the user is told which file and why, and the model on show stays whole, with its name.
  std::string reason;
  if (file.length() >= 3 && !CheckModelFile(file.c_str(), reason)) {
    const std::string text = std::string("The model file \"") + file.c_str() + "\" could not be opened.\n\n" + reason +
                             (shown.length() > 0 ? std::string("\n\nThe model on show stays open.") : std::string());
    FileRefused(file.c_str(), reason);
    // The name of the model on show is back (in the file name field too) before the box is up.
    g_putting_back = true;
    h.set_string("filename", shown.c_str());
    platform::message_box(text.c_str(), "Tavo Model Player");
    return 0;
  }

  stop_view_script(h);
  StopSoundtrack();
  DeleteExtractedFiles();

  // The model's lists are made here and written with its description as the model goes to the
  // view: the list beside a model is always its own.
  ObjectArray<String> files(false, false, h.child("files_KDV"));
  ObjectArray<String> names(false, false, h.child("names_KDV"));
  ObjectArray<String> notes(false, false, h.child("notes_KDV"));
  ObjectArray<String> stdFiles(false, true, h.child("std_files_KDV"));
  ObjectArray<String> stdNames(false, true, h.child("std_names_KDV"));
  ObjectArray<String> stdNotes(false, true, h.child("std_notes_KDV"));

  h.quiet = false;
  if (stdFiles.size() == 0) read_standard_library(stdFiles, stdNames, stdNotes);

  ModelInfo info;
  if (file.length() < 3 || !FileExists(file.c_str())) {
    show_model_info(h, info, files, names, notes);
    return 0;
  }

  const int x = h.get_int("shell_x") + std::max(h.get_int("shell_width") - 400, 0) / 2;
  const int y = h.get_int("shell_y") + std::max(h.get_int("shell_height") - 100, 0) / 2;
  show_message(x, y, 0, 0, "Checking for Advanced TAVO Information...");
  String trailer;
  std::int64_t soundStart = -1, soundEnd = -1;
  if (ReadTAVOTrailer(file.c_str(), trailer, soundStart, soundEnd)) {
    show_message(x, y, 0, 0, kReading);
    ShowLoadProgress(trailer.length(), trailer.length(), x, y);
    read_trailer(file, trailer, soundStart, soundEnd, info, files, names, notes);
  }
  show_message(x, y, 0, 0, "Opening TAVO File...");
  show_model_info(h, info, files, names, notes);

  OMpush_ctx(params.object, 0, 0, 0);
  params.set_string("filename", file.c_str());
  OMpop_ctx(params.object);
  // The model is read: it is shown centred and fitted in its own turn, which the panel shows.
  ObjectHandle player = h.parent().parent();
  player.quiet = true;
  ShowModelPose(player);
  // The model's default script plays on it once it is shown.
  if (info.defaultScript.length() > 0) h.set_string("journal_script_file", info.defaultScript.c_str());
  hide_message();
  return 1;
}

int DeleteTAVO(OMobj_id id, int, int) {
  OMobj_id footer = OMfind_subobj(id, OMstr_to_name("footer_ptr"), 0);
  void* p = nullptr;
  if (OMget_ptr_val(footer, &p, 0) == 1 && p != nullptr) delete static_cast<String*>(p);
  OMset_ptr_val(footer, nullptr, 0);
  return 1;
}
