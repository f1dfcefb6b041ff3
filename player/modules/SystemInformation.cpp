/*
 * Collects facts about the running system and writes them into child objects of a module.
 * Skset_system_info is the entry: it checks for VersionInfo, lets the work through once per
 * process by a file-wide flag, and hands over to FillSystemInformation. That queries the system
 * version first, passes the one result to the two text builders, and stores the fields. What
 * follows depends on WindowBorderHeight: at 0 the shell is measured and made visible and the run
 * ends there; otherwise the fonts, the help index if HelpInfo exists, and the thread count are
 * filled.
 */
#include "player/modules/SystemInformation.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QScreen>
#include <cmath>
#include <cstdio>

#include "foundation/SkFileReader.h"
#include "foundation/TextHelpers.h"
#include "player/modules/Console.h"
#include "player/modules/ObjectArray.h"
#include "player/modules/ObjectHandle.h"
#include "player/shell/Oxu4AVBinding.h"

namespace {

bool g_filled = false;  // the module has run in this process

const char* const kMainShell = "Applications.Application.Playback_TAVO.ViewUI.Shell";

// A handle on the object at a dotted path below `base`; the lookup prints a missing object, as
// child lookups of a speaking handle do, and the handle reads quietly (0 when unreadable).
ObjectHandle loud_path(OMobj_id base, const char* path) {
  OMobj_id id = OMfind_str_subobj(base, path, 0);
  if (OMis_null_obj(id))
    ConsolePrintf("[%s] Error: Attempt to load invalid or null sub object [%s].\n", OMret_obj_name(base), path);
  return ObjectHandle(id, 0, 0, true, path);
}

// The build date as the helper library writes date numbers (empty when it is not bound).
std::string build_date() {
  double number = 0.0;
  char text[256] = "";
  char second[256] = "";
  if (pDatePartsToNumber == nullptr || pNumberToTimeStrFormat == nullptr) return std::string();
  if (pDatePartsToNumber(&number, 6, 18, 2012) != 1) return std::string();
  pNumberToTimeStrFormat(text, number, "c", second);
  // The last byte is forced to zero, so the conversion to std::string stops inside the buffer even
  // if the library filled all 256 bytes.
  text[sizeof text - 1] = '\0';
  return text;
}

// Screen pixels per logical inch of the first screen (96 without one).
void screen_dpi(int& x, int& y) {
  x = y = 96;
  // Screens can be asked for only under a GUI application; with a plain QCoreApplication, or no
  // application at all, both values stay 96.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return;
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    x = static_cast<int>(std::lround(screen->logicalDotsPerInchX()));
    y = static_cast<int>(std::lround(screen->logicalDotsPerInchY()));
  }
}

void fill_fonts(const ObjectHandle& fonts) {
  int x, y;
  screen_dpi(x, y);
  // Both axes must agree for a named size, so exactly one of the three flags is 1: 120 by 120 is
  // large, while 96 by 120 or 144 by 144 counts as custom.
  const bool small = x == 96 && y == 96, large = x == 120 && y == 120;
  fonts.set_int("isSmallFonts", small ? 1 : 0);
  fonts.set_int("isLargeFonts", large ? 1 : 0);
  fonts.set_int("isCustomFonts", small || large ? 0 : 1);
  fonts.set_int("LOGPIXELSX", x);
  fonts.set_int("LOGPIXELSY", y);
}

}  // namespace

void ReadHelpIndex(const ObjectHandle& help, const char* path) {
  ObjectArray<String> names(true, false, help.child("module_names", true, false));
  ObjectArray<String> topics(true, false, help.child("help_topics", true, false));
  names.resize(500);
  topics.resize(500);
  int pairs = 0;
  SkFileReader reader;
  if (reader.Open(path)) {
    const String separators("\r\n\t ,");
    for (int n; (n = reader.ReadLine(separators, false, false, false)) >= 0;) {
      // Skipping a line leaves `pairs` where it was, so the arrays stay parallel: slot i of both
      // always comes from the same line.
      if (n != 2) continue;
      names.set(pairs, reader.GetWord(0));
      topics.set(pairs, reader.GetWord(1));
      ++pairs;
    }
  }
  // Runs after a failed open too, where it cuts the 500 slots taken above back to 0.
  names.resize(pairs);
  topics.resize(pairs);
}

namespace {

// A positive NumberOfThreads is kept, and a positive configThreads also ends the step without
// being copied over. Only when both read 0 or less is the number of online processors stored;
// sysconf gives -1 on failure, which becomes 1.
void fill_thread_count(const ObjectHandle& module) {
  ObjectHandle threads = loud_path(module.parent().object, "SystemInformation.WindowsInfo.NumberOfThreads");
  if (threads.get_int() > 0) return;
  ObjectHandle configured = loud_path(OMroot_obj, "Templates.SKCONFIG.SKParam.General.configThreads");
  if (configured.get_int() > 0) return;
  const long processors = sysconf(_SC_NPROCESSORS_ONLN);
  threads.set_int(processors > 0 ? static_cast<int>(processors) : 1);
}

}  // namespace

VersionQuery QueryVersion() {
  VersionQuery q;
  struct utsname u;
  if (uname(&u) != 0) return q;
  q.ok = true;
  q.platform = kPlatformOther;
  // Parsing stops at the first mismatch and the remaining fields keep their 0: "5.15.0-91-generic"
  // gives 5, 15, 0, and "6.1-rc3" gives 6, 1 with build 0.
  std::sscanf(u.release, "%d.%d.%d", &q.major, &q.minor, &q.build);
  q.servicePack = std::string(u.sysname) + " " + u.release;
  return q;
}

std::string OperatingSystemName(const VersionQuery& q) {
  // This test must come before the switch: a failed query leaves platform at its default 0, which
  // is also the id of a named system.
  if (!q.ok) return "Unknown";
  char text[128];
  switch (q.platform) {
    case 0:
      return "Microsoft(R) Windows 3.1(TM)";
    case 1:
      switch (q.minor) {
        case 0: return "Microsoft(R) Windows 95 (TM)";
        case 10: return "Microsoft(R) Windows 98 (TM)";
        case 90: return "Microsoft(R) Windows Millenium Edition (TM)";
        default:
          std::snprintf(text, sizeof text, "Unknown Microsoft(R) Win32 Operating System [%d]", q.minor);
          return text;
      }
    case 2:
      switch (q.major) {
        case 3: return "Microsoft(R) Windows NT 3.51(TM)";
        case 4: return "Microsoft(R) Windows NT 4.0 (TM)";
        case 6: return "Microsoft(R) Windows Vista (TM)";
        case 5:
          if (q.minor == 0) return "Microsoft(R) Windows 2000 (TM)";
          if (q.minor == 1) return "Microsoft(R) Windows XP (TM)";
          std::snprintf(text, sizeof text, "Unknown Microsoft(R) Windows NT OS [%d]", q.minor);
          return text;
        default:
          return "Unknown";
      }
    // A successful QueryVersion ends here, since it sets platform to -1.
    default:
      return "Unknown OS";
  }
}

std::string OperatingSystemExtraInfo(const VersionQuery& q) {
  if (!q.ok) return std::string();
  std::string extra = q.servicePack;
  // On Linux, release "6.8.12" yields "Linux 6.8.12 Build 12", while "5.15.0-91-generic" has build
  // 0 and gets no suffix.
  if (q.build != 0) {
    if (!extra.empty()) extra += ' ';
    extra += "Build " + std::to_string(q.build);
  }
  return extra;
}

void GetShellSize(int& width, int& clientWidth, int& height, int& clientHeight, int& menuHeight) {
  ObjectHandle shell(OMfind_str_subobj(OMroot_obj, kMainShell, 0));
  width = shell.get_int("width");
  height = shell.get_int("height");
  // Starts as null so that a lookup or read that leaves it untouched counts as no window, and the
  // client size then equals the outer size.
  void* window = nullptr;
  OMget_ptr_val(OMfind_str_subobj(shell.object, "handle.window", 0), &window, 0);
  if (window == nullptr) {
    clientWidth = width;
    clientHeight = height;
    menuHeight = 0;
    return;
  }
  clientWidth = shell.get_int("clientWidth");
  clientHeight = shell.get_int("clientHeight");
  menuHeight = clientHeight - shell.get_int("clientHeight");
}

void FillSystemInformation(const ObjectHandle& module) {
  const VersionQuery q = QueryVersion();
  ObjectHandle version = module.child("VersionInfo", true, false);
  version.set_string("OperatingSystemName", OperatingSystemName(q).c_str());
  version.set_string("OperatingSystemExtraInfo", OperatingSystemExtraInfo(q).c_str());
  version.set_string("OXU_IKV_VERSION", kPlayerVersion);
  version.set_string("OXU_IKV_Build_Date", build_date().c_str());
  version.set_int("isNT", q.ok && q.platform == 2 ? 1 : 0);
  version.set_int("platform", q.platform);
  version.set_int("build", q.build);
  version.set_int("winmajor", q.major);
  version.set_int("winminor", q.minor);

  ObjectHandle windows = module.child("WindowsInfo", true, false);
  if (windows.get_int("WindowBorderHeight") == 0) {
    int width, clientWidth, height, clientHeight, menuHeight;
    GetShellSize(width, clientWidth, height, clientHeight, menuHeight);
    windows.set_int("WindowBorderHeight", height - clientHeight);
    windows.set_int("WindowMenuHeight", menuHeight);
    windows.set_int("WindowBorderWidth", width - clientWidth);
    OMpush_ctx(module.object, 0, 0, 0);
    module.set_int("vis", 1);  // shows the main shell
    OMpop_ctx(module.object);
    return;
  }
  fill_fonts(module.child("FontInfo", true, false));
  ObjectHandle self = module;
  if (self.has_child("HelpInfo"))
    ReadHelpIndex(module.child("HelpInfo", true, false), MakeFilename("$XP_PATH<0>/runtime/help/index.txt").c_str());
  fill_thread_count(module);
}

int Skset_system_info(OMobj_id id, int mask, int seq) {
  ObjectHandle module(id, mask, seq);
  if (!module.has_child("VersionInfo")) return 0;
  if (g_filled) return 1;
  // Set before the work, so a call that arrives while FillSystemInformation is still writing
  // values returns at once. The VersionInfo test stands earlier, so a module without it does not
  // use up the single run.
  g_filled = true;
  FillSystemInformation(module);
  return 1;
}
