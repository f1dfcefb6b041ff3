/*
 * Supplies the first and last pieces of the Application macro, which enclose the playback, panel
 * and dialog pieces joined between them. The tail declares application-level values and links them
 * to members of Playback_TAVO. Neither piece is complete network text alone.
 */
#include "player/network/NetworkParts.h"

// The macro's brace stays open here; closing it would put the pieces that follow outside
// Application.
const char* const kNetworkApplicationHead = R"NET(
macro Application {
  RUN_TAVO_METHODS.viewerInclude viewerInclude { };
  RUN_TAVO_METHODS.runTAVOInclude runTAVOInclude { };
  JOURNAL_METHODS.playJournal playJournal { };
  RUN_TAVO_METHODS.OpenHelp OpenHelp { };
  UTIL_METHODS.copyMultInclude copyMultInclude { };
  UTIL_METHODS.OXUcopyMultiple OXUcopyMultiple { };
  UTIL_METHODS.FloatMUX FloatMUX { };
  SKCONFIG.SKParam SKParam { };
  UTIL_METHODS.misc_util_include misc_util_include { };
)NET";

// The last brace closes the macro the head opened. OXUhandleKDsystem takes its trigger from
// timer.Val, while the file names, title and activate flag carry nonotify, so setting one of them
// does not itself start the method. The control panel's onTopToggle links to topmost by the path
// Application.topmost, as MakeTopmost does.
const char* const kNetworkApplicationTail = R"NET(
  string+nonotify filename = "";
  string+nonotify akd_file = "";
  string+nonotify _kdv_file = "";
  string+nonotify titleBar = "";
  int+nonotify activate = 1;
  int topmost = 0;
  timer timer {
    TimeStep = 500;
    Active = 1;
    Val = 0.0;
    ValStep = 1e-06;
  };
  module OXUhandleKDsystem {
    int visible => Playback_TAVO.ViewUI.Shell.visible;
    double trigger => timer.Val;
    string+nonotify inFile => filename;
    string+nonotify outFile => Playback_TAVO.geom_player.LoadFile.filename;
    string+nonotify inKDV => _kdv_file;
    string+nonotify outKDV => Playback_TAVO.Animator.filename;
    string+nonotify inAKD => akd_file;
    string+nonotify outAKD => Playback_TAVO.Animator.old_akd_filename;
    int+nonotify startAKD => Playback_TAVO.Animator.startNew;
    string+nonotify inTitle => titleBar;
    string+nonotify outTitle => Playback_TAVO.ViewUI.titleBar;
    int+nonotify inActivate => activate;
    int+nonotify outActivate => MakeTopmost.activate;
    int+nonotify chosen => Playback_TAVO.geom_player.dialog.ok;
    string chosenFolder => Playback_TAVO.geom_player.dialog.pathname;
    string+nonotify chosenFile => Playback_TAVO.geom_player.dialog.filename;
    method+notify_val handleKDsystem = "OXUhandleKDsystem";
  };
  UTIL_METHODS.OXUMakeWindowTopmost MakeTopmost {
    WindowIn => Playback_TAVO.ViewUI.Shell;
    activate = 1;
    topmost = Application.topmost;
  };
  UTIL_METHODS.SystemInformation SystemInformation {
    handle = Playback_TAVO.ViewUI.Shell.handle.window;
    vis = Playback_TAVO.ViewUI.Shell.visible;
    VolumeInfo.volume = 0.8;
  };
};
)NET";
