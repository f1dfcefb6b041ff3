// The module that fills SystemInformation once per process: program version and build date,
// the operating system, the main shell's border sizes, screen font scaling, the help index and
// a thread count.
#pragma once

#include <string>

#include "kit/kernel/om.h"

class ObjectHandle;

// The player's version, as the About box and `oxu_ikv --version` show it.
inline constexpr char kPlayerVersion[] = "Version 10.0";

// Registered method; 0 when the module has no VersionInfo, else 1. Does its work once per process.
int Skset_system_info(OMobj_id id, int mask, int seq);
// The work of one run (what follows the once-per-process test), on the module's handle.
void FillSystemInformation(const ObjectHandle& module);

// Fills HelpInfo's module_names and help_topics from the help index at `path`: every line of
// exactly two words (separated by blanks, tabs or commas) is a pair; no pairs when the file
// cannot be read.
void ReadHelpIndex(const ObjectHandle& help, const char* path);

// Outer and client sizes of the main shell, read through handles that print their failures.
// The kit's shells take their width and height as the size of their client area (the window
// manager's frame lies outside), so until the shell's window exists its client size is its
// outer size.
void GetShellSize(int& width, int& clientWidth, int& height, int& clientHeight, int& menuHeight);

// What the operating system tells of its version.
struct VersionQuery {
  bool ok = false;
  int platform = 0;  // 0, 1, 2: the platform ids that have names; any other has none
  int major = 0;
  int minor = 0;
  int build = 0;
  std::string servicePack;  // the extra text beside the version
};
// Platform id of a system that has no name in the table (this one).
constexpr int kPlatformOther = -1;
// The running system: its name and release from uname, major.minor.patch of the release.
VersionQuery QueryVersion();
// The system's name by platform and version, "Unknown" when the query failed.
std::string OperatingSystemName(const VersionQuery& q);
// The extra text, with "Build <n>" when the build number is not 0.
std::string OperatingSystemExtraInfo(const VersionQuery& q);
