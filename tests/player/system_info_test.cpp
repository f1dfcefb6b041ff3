// System information: the system's name and extra text by version, the module's run at start-up
// (version, build date, border sizes, the main shell shown) once per process, and a run with the
// border already known (fonts, the help index of the installation, the thread count).
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "model_files.h"
#include "player/modules/ObjectArray.h"
#include "player/modules/ObjectHandle.h"
#include "player/modules/SystemInformation.h"
#include "player/shell/Oxu4AVBinding.h"
#include "player_fixture.h"

namespace {

TEST(SystemName, ByPlatformAndVersion) {
  struct Case {
    int platform, major, minor;
    const char* name;
  } cases[] = {
      {0, 3, 1, "Microsoft(R) Windows 3.1(TM)"},
      {1, 4, 0, "Microsoft(R) Windows 95 (TM)"},
      {1, 4, 10, "Microsoft(R) Windows 98 (TM)"},
      {1, 4, 90, "Microsoft(R) Windows Millenium Edition (TM)"},
      {1, 4, 7, "Unknown Microsoft(R) Win32 Operating System [7]"},
      {2, 3, 51, "Microsoft(R) Windows NT 3.51(TM)"},
      {2, 4, 0, "Microsoft(R) Windows NT 4.0 (TM)"},
      {2, 5, 0, "Microsoft(R) Windows 2000 (TM)"},
      {2, 5, 1, "Microsoft(R) Windows XP (TM)"},
      {2, 5, 2, "Unknown Microsoft(R) Windows NT OS [2]"},
      {2, 6, 0, "Microsoft(R) Windows Vista (TM)"},
      {2, 6, 3, "Microsoft(R) Windows Vista (TM)"},  // only the major version counts
      {2, 10, 0, "Unknown"},
      {kPlatformOther, 6, 1, "Unknown OS"},
  };
  for (const Case& c : cases) {
    VersionQuery q;
    q.ok = true;
    q.platform = c.platform;
    q.major = c.major;
    q.minor = c.minor;
    EXPECT_EQ(OperatingSystemName(q), c.name) << c.platform << " " << c.major << "." << c.minor;
  }
  EXPECT_EQ(OperatingSystemName(VersionQuery{}), "Unknown") << "a failed query";
}

TEST(SystemName, ExtraTextCarriesTheBuild) {
  VersionQuery q;
  q.ok = true;
  q.servicePack = "Service Pack 2";
  q.build = 2600;
  EXPECT_EQ(OperatingSystemExtraInfo(q), "Service Pack 2 Build 2600");
  q.servicePack.clear();
  EXPECT_EQ(OperatingSystemExtraInfo(q), "Build 2600");
  q.build = 0;
  EXPECT_EQ(OperatingSystemExtraInfo(q), "");
  EXPECT_EQ(OperatingSystemExtraInfo(VersionQuery{}), "");
}

TEST(SystemName, ThisSystemFromUname) {
  struct utsname u;
  ASSERT_EQ(uname(&u), 0);
  const VersionQuery q = QueryVersion();
  EXPECT_EQ(OperatingSystemName(q), "Unknown OS");
  EXPECT_EQ(OperatingSystemExtraInfo(q).rfind(std::string(u.sysname) + " " + u.release, 0), 0u);
  EXPECT_EQ(q.major, std::atoi(u.release));
}

const std::string kInfo = "Application.SystemInformation.";

// The helper library is bound before the network is restored, as at start-up.
class SystemInfo : public PlayerNet {
 protected:
  void SetUp() override {
    ASSERT_EQ(BindOxu4AV(std::string(OXU_BUILD_DIR) + "/lib/liboxu4av.so"), 1);
    PlayerNet::SetUp();
  }
};

TEST_F(SystemInfo, StartUpRunFillsVersionBorderAndShowsTheShell) {
  EXPECT_EQ(gets(kInfo + "VersionInfo.OXU_IKV_VERSION"), "Version 10.0");
  EXPECT_EQ(gets(kInfo + "VersionInfo.OXU_IKV_Build_Date"), "6/18/2012");
  EXPECT_EQ(gets(kInfo + "VersionInfo.OperatingSystemName"), "Unknown OS");
  EXPECT_EQ(gets(kInfo + "VersionInfo.OperatingSystemExtraInfo"), OperatingSystemExtraInfo(QueryVersion()));
  EXPECT_EQ(geti(kInfo + "VersionInfo.isNT"), 0);
  EXPECT_EQ(geti(kInfo + "VersionInfo.winmajor"), QueryVersion().major);
  // The shell has no window yet: no border, so the main window is sized by its client area.
  EXPECT_EQ(geti(kInfo + "WindowsInfo.WindowBorderHeight"), 0);
  EXPECT_EQ(geti(kInfo + "WindowsInfo.WindowBorderWidth"), 0);
  EXPECT_EQ(geti(kInfo + "WindowsInfo.WindowMenuHeight"), 0);
  EXPECT_EQ(geti("Application.Playback_TAVO.ViewUI.Shell.width"), geti("UIdisplay.width") * 8 / 10);
  EXPECT_EQ(geti("Application.Playback_TAVO.ViewUI.Shell.visible"), 1);
  EXPECT_EQ(gets("Application.Playback_TAVO.aboutUI.about_info.title"), "Tavo Model Player - Version 10.0");
  // Returning at the border step, the start-up run leaves fonts, help and threads alone.
  EXPECT_EQ(geti(kInfo + "FontInfo.isSmallFonts", 0) + geti(kInfo + "FontInfo.isCustomFonts", 0), 0);

  // Once per process: a later run changes nothing, also after the values were cleared.
  sets(kInfo + "VersionInfo.OXU_IKV_VERSION", "");
  EXPECT_EQ(Skset_system_info(at("Application.SystemInformation"), 1, 0), 1);
  EXPECT_EQ(gets(kInfo + "VersionInfo.OXU_IKV_VERSION"), "");
  ASSERT_EQ(OMbrestore_mem(OMinst_obj, "group lacking { method+notify_inst run = \"Skset_system_info\"; };", 0), 1);
  EXPECT_EQ(Skset_system_info(at("lacking"), 2, 0), 0) << "no VersionInfo";
}

TEST_F(SystemInfo, BorderOfAShellWithAWindowIsOuterLessClient) {
  const std::string shell = "Application.Playback_TAVO.ViewUI.Shell.";
  int token = 0;
  ASSERT_EQ(OMset_ptr_val(at(shell + "handle.window"), &token, 0), 1);
  seti(shell + "width", 1000);
  seti(shell + "clientWidth", 990);
  seti(shell + "height", 700);
  seti(shell + "clientHeight", 660);
  int w, cw, h, ch, menu;
  GetShellSize(w, cw, h, ch, menu);
  EXPECT_EQ(w - cw, 10);
  EXPECT_EQ(h - ch, 40);
  EXPECT_EQ(menu, 0);
}

// The texts of a network string array, read as the modules read them.
std::vector<std::string> texts(const std::string& path) {
  ObjectArray<String> array(false, true, ObjectHandle(at(path), 0, 0, true));
  std::vector<std::string> out;
  for (int i = 0; i < array.size(); ++i) out.emplace_back(array.get(i).c_str());
  return out;
}

TEST_F(SystemInfo, RunWithAKnownBorderFillsFontsHelpAndThreads) {
  ASSERT_EQ(OMbrestore_mem(OMinst_obj,
                           "group Two { UTIL_METHODS.SystemInformation SystemInformation { WindowsInfo.WindowBorderHeight = 8; "
                           "HelpInfo.module_names = {\"old\"}; }; };",
                           0),
            1);
  const std::string two = "Two.SystemInformation.";
  EXPECT_EQ(gets(two + "VersionInfo.OXU_IKV_VERSION"), "<none>") << "the module ran once already";
  FillSystemInformation(ObjectHandle(at("Two.SystemInformation"), 2, 0));
  EXPECT_EQ(gets(two + "VersionInfo.OXU_IKV_VERSION"), "Version 10.0");
  // No screen here: 96 pixels per inch, small fonts.
  EXPECT_EQ(geti(two + "FontInfo.LOGPIXELSX"), 96);
  EXPECT_EQ(geti(two + "FontInfo.isSmallFonts"), 1);
  EXPECT_EQ(geti(two + "FontInfo.isLargeFonts") + geti(two + "FontInfo.isCustomFonts"), 0);
  // The installation's help index replaces the lists: pairs of a module and its help page.
  const std::vector<std::string> modules = texts(two + "HelpInfo.module_names");
  const std::vector<std::string> topics = texts(two + "HelpInfo.help_topics");
  ASSERT_FALSE(modules.empty());
  EXPECT_EQ(modules.size(), topics.size());
  EXPECT_EQ(modules[0], "Playback_TAVO");
  EXPECT_EQ(topics[0], "tavo_index.htm");
  EXPECT_EQ(geti(two + "WindowsInfo.NumberOfThreads"), static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)));
  EXPECT_EQ(geti(two + "WindowsInfo.WindowMenuHeight", -1), -1) << "the border step did not run";
}

TEST_F(SystemInfo, HelpIndexPairsAreLinesOfTwoWords) {
  modelfiles::TempDir dir;
  const std::string index =
      dir.file("index.txt", "Viewer viewer.htm\r\nScripts,scripts.htm\none\nthree words here\n\nPick \t pick.htm\n");
  const std::string help = "Application.SystemInformation.HelpInfo.";
  ReadHelpIndex(ObjectHandle(at("Application.SystemInformation.HelpInfo"), 0, 0), index.c_str());
  EXPECT_EQ(texts(help + "module_names"), (std::vector<std::string>{"Viewer", "Scripts", "Pick"}));
  EXPECT_EQ(texts(help + "help_topics"), (std::vector<std::string>{"viewer.htm", "scripts.htm", "pick.htm"}));
}

}  // namespace
