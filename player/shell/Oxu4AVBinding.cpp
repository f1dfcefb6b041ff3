/*
 * Looks up a table of names in a shared library and copies six of the addresses into typed global
 * pointers, but only when the whole table resolves. At start-up the library's path is built from
 * the running executable's folder, and a failed bind ends the process, so the pointers are set
 * whenever the load returns.
 */
#include "player/shell/Oxu4AVBinding.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/MessageBox.h"

oxu4av::ShowMessageFn pShowMessage = nullptr;
oxu4av::HideMessageFn pHideMessage = nullptr;
oxu4av::FlashMessageFn pFlashMessage = nullptr;
oxu4av::PrintBitmapFileFn pPrintBitmapFile = nullptr;
oxu4av::DatePartsToNumberFn pDatePartsToNumber = nullptr;
oxu4av::NumberToTimeStrFormatFn pNumberToTimeStrFormat = nullptr;

namespace {

// BindOxu4AV picks entries by index (2 is PrintBitmapFile, 19 is HideMessage), so a changed order
// would put wrong addresses behind the typed pointers.
const char* const kEntryPoints[20] = {
    "GetApplication", "CaptureDCToFile", "PrintBitmapFile", "TimeStrToNumber", "NumberToTimeStr",
    "NumberToTimeStrFormat", "DatePartsToNumber", "NumbersToString", "StringToNumber", "TimeToSeason",
    "CurrentDate", "ReadFromINI", "WriteToINI", "ShowSplash", "HideSplash",
    "SetCaption", "GetMenuedWindowHeight", "FlashMessage", "ShowMessage", "HideMessage"};

void* g_entries[20];

}  // namespace

std::string ProgramFolder() {
  std::vector<char> buffer(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  // readlink cuts a long path without an error, so a result filling all 4095 bytes is rejected as
  // possibly truncated.
  if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size() - 1) return std::string();
  const std::string path(buffer.data(), static_cast<std::size_t>(n));
  const std::size_t slash = path.rfind('/');
  if (path[0] != '/' || slash == std::string::npos) return std::string();
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

int BindOxu4AV(const std::string& path) {
  // An empty name would give the program itself.
  if (path.empty()) return 0;
  // RTLD_NOW makes unresolved functions fail here, as 0, rather than at a first call.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return 0;
  bool all = true;
  for (int i = 0; i < 20; ++i) {
    g_entries[i] = dlsym(library, kEntryPoints[i]);
    if (g_entries[i] == nullptr) all = false;
  }
  if (!all) {
    dlclose(library);
    // These addresses die with the handle; the typed pointers have not been touched yet.
    for (void*& p : g_entries) p = nullptr;
    return -1;
  }
  pPrintBitmapFile = reinterpret_cast<oxu4av::PrintBitmapFileFn>(g_entries[2]);
  pNumberToTimeStrFormat = reinterpret_cast<oxu4av::NumberToTimeStrFormatFn>(g_entries[5]);
  pDatePartsToNumber = reinterpret_cast<oxu4av::DatePartsToNumberFn>(g_entries[6]);
  pFlashMessage = reinterpret_cast<oxu4av::FlashMessageFn>(g_entries[17]);
  pShowMessage = reinterpret_cast<oxu4av::ShowMessageFn>(g_entries[18]);
  pHideMessage = reinterpret_cast<oxu4av::HideMessageFn>(g_entries[19]);
  // The handle stays open, since the pointers lead into the library.
  return 1;
}

int LoadOxu4AV(const std::function<void()>& before_failing) { return LoadOxu4AVFrom(ProgramFolder(), before_failing); }

int LoadOxu4AVFrom(const std::string& programFolder, const std::function<void()>& before_failing) {
  const int bound = programFolder.empty() ? 0 : BindOxu4AV(programFolder + "/../lib/liboxu4av.so");
  if (bound == 1) return 1;
  if (before_failing) before_failing();
  platform::message_box(bound == 0 ? "Error loading Oxu4AV.dll.  Aborting." : "Error loading functions from Oxu4AV.dll.  Aborting.",
                        "Error!");
  // std::exit does not unwind the callers' locals, so clean-up they hold has to happen in
  // before_failing.
  std::exit(-1);
}
