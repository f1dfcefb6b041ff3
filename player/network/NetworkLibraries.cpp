/*
 * Declares, as one string of network text, the display values, module templates and default
 * parameters that the player's dialogs build on. UIdisplay stands first, and both the dialogs'
 * layout and FontInfo read their line height from it. Later templates extend earlier ones:
 * FileDialog gives the open and save dialogs, and SkColorButton wraps a ColorDialog and in turn
 * gives UIcolorButton, which the settings dialog uses for the background colour. The modules hold
 * state and name in quotes the function behind each method; the notify flags tell which event runs
 * it, such as a changed value, instancing or removal.
 */
#include "player/network/NetworkParts.h"

// The C++ compiler sees only a raw string that ends at the first )NET", so that sequence must not
// occur inside, and a slip in the network text does not stop the build. In ColorDialog, red 1,
// green 0, blue 0 scale to bytes 255, 0, 0 and hexcolour #ff0000, which SkColorButton shows as its
// button's background. In FontInfo, LOGPIXELSX and LOGPIXELSY of 120 give a scale of 120 / 96.0 =
// 1.25, and fontChoice is 1 for large fonts, 2 for custom ones. FloatMUX marks output nonotify so
// that writing it does not set off update again.
const char* const kNetworkLibraries = R"NET(
// Display values: the first display's size and the line height of the first font. The widget
// layer writes the real ones before the windows are made.
group UIdisplay {
  int width = 1280;
  int height = 1024;
  int lineHeight = 18;
};
library RUN_TAVO_METHODS {
  group OpenHelp {
    method+notify_val OpenHelp = "OpenWinHelp";
  };
  group viewerInclude {
    method+notify_val Handle_AzEl = "Handle_AzEl";
  };
  group runTAVOInclude {
    ptr filePtr;
    int hasFilePtr = 0;
  };
};
library JOURNAL_METHODS {
  group playJournal {
    ptr filePtr;
  };
};
library UTIL_METHODS {
  module FileDialog {
    group &parent;
    int visible;
    int ok;
    int cancel;
    int x;
    int y;
    int isModal;
    int active;
    int autoUnmanage;
    int okButton;
    int open = 1;
    string defaultExtension = "*.*";
    string searchPattern = "All Files (*.*)|*.*||";
    string pathname = "02";
    string filenames[];
    string filename = "";
    string title;
    int confirmFileWrite = 0;
    int allowMultiSelect = 0;
    int valid = 1;
    method+notify_val update = "FileDialogUpdate";
    method+notify_deinst remove = "SkDialogRemove";
  };
  module ColorDialog {
    group &parent;
    int visible;
    int ok;
    int cancel;
    float red = 1.0;
    float green = 1.0;
    float blue = 1.0;
    float hue = 0.0;
    float sat = 0.0;
    float val = 0.0;
    int promptHue = 0;
    float colour[] = {red, green, blue};
    byte ucolour[] = colour * 255;
    string hexcolour = str_format("#%02x%02x%02x", ucolour[0], ucolour[1], ucolour[2]);
    byte color[] => ucolour;
    int valid = 1;
    method+notify_val update = "ColourDialogUpdate";
    method+notify_deinst remove = "SkDialogRemove";
  };
  FileDialog SkOpenFileDialog { filename = ""; };
  FileDialog SkSaveFileDialog { open = 0; confirmFileWrite = 1; };
  macro SkColorButton {
    group &parent;
    int x = 0;
    int y = 0;
    int width = 40;
    int height = 40;
    int visible = 1;
    float red = 1.0;
    float green = 1.0;
    float blue = 1.0;
    int promptHue = 0;
    UIbutton Button {
      label = "";
      bgcolor = OXUcolor.hexcolour;
    };
    Button.parent => parent;
    Button.x = x;
    Button.y = y;
    Button.width = width;
    Button.height = height;
    Button.visible = visible;
    ColorDialog OXUcolor {
      visible = Button.do;
    };
    OXUcolor.red = red;
    OXUcolor.green = green;
    OXUcolor.blue = blue;
    OXUcolor.promptHue = promptHue;
    float hue = OXUcolor.hue;
    float sat = OXUcolor.sat;
    float val = OXUcolor.val;
  };
  SkOpenFileDialog UIfileSB { };
  module OXUMakeWindowTopmost {
    group &WindowIn;
    int+notify activate;
    int+notify topmost;
    method+notify_val+notify_inst OXUMakeWindowTopmost = "OXUMakeWindowTopmost";
  };
  SkColorButton UIcolorButton { };
  group copyMultInclude { };
  group misc_util_include {
    double volume;
  };
  module SystemInformation {
    ptr handle;
    int vis;
    int go;
    group VersionInfo {
      string OperatingSystemName;
      string OperatingSystemExtraInfo;
      string OXU_IKV_VERSION;
      string OXU_IKV_Build_Date;
      int winmajor;
      int winminor;
      int platform;
      int build;
      int isNT;
    };
    group WindowsInfo {
      int WindowBorderHeight;
      int WindowMenuHeight;
      int WindowBorderWidth;
      int NumberOfThreads;
    };
    group VolumeInfo {
      float volume = 0.8;
      module HandleAudio {
        int enable = 1;
        // 1 while the sound is off because this session found no sound output: the user's
        // choice is still on.
        int+nonotify no_output = 0;
        float volume = VolumeInfo.volume;
        int increase;
        int decrease;
        method+notify_inst instance = "InitVolume";
        method+notify_deinst delete = "DeleteVolume";
        method+notify_val set = "SetVolume";
      };
    };
    group FontInfo {
      int fontHeight => UIdisplay.lineHeight;
      int fontLineHeight => UIdisplay.lineHeight;
      int LOGPIXELSX;
      int LOGPIXELSY;
      int isSmallFonts;
      int isLargeFonts;
      int isCustomFonts;
      int fontChoice = isLargeFonts + 2 * isCustomFonts;
      float fontScaleFromSmallX = LOGPIXELSX / 96.0;
      float fontScaleFromSmallY = LOGPIXELSY / 96.0;
      float fontScaleFromSmall = (fontScaleFromSmallX + fontScaleFromSmallY) / 2;
    };
    group HelpInfo {
      string module_names[];
      string help_topics[];
    };
    method+notify_inst OXUGetSystemInfo = "Skset_system_info";
  };
  module OXUcopyMultiple {
    int active = 1;
    prim input;
    prim out1;
    prim out2;
    prim out3;
    prim out4;
    prim out5;
    method+notify_val OXUcopyMultiple = "OXUcopyMultiple";
  };
  module FloatMUX {
    int active = 1;
    float input_0; float input_1; float input_2; float input_3; float input_4; float input_5;
    float input_6; float input_7; float input_8; float input_9; float input_10; float input_11;
    float input_12; float input_13; float input_14; float input_15; float input_16; float input_17;
    float input_18; float input_19; float input_20; float input_21; float input_22; float input_23;
    float+nonotify output;
    method+notify_val update = "UIwdgtPalFltMUX";
  };
};
library SKCONFIG {
  group SKParam {
    string dezSuf = "/*.x";
    string tgaSuf = "/*.png";
    string imgTgaSuf = "/*.png;*.bmp;*.tga;*.jpg;*.tif";
    group Viewer {
      float AzElScaleMax = 20.0;
      float AzElScale = 1.0;
      float AzElElev = 90.0;
      float PrintXres = 2000.0;
      float PrintYres = 1500.0;
      int AutoNorm = 3;
      int Renderer = 1;
      int Color = 0;
    };
    group General { int LogDefault = 1; };
    group Krig3DGeo { };
    group Krig3D { };
    group KrigZ { };
    group MapSpheres { };
    group FenceGeo { };
    group KrigFence { };
    group ColorLegend {
      string Units = "ppm";
      int LabelDensity = 2;
    };
    group GenAxes { };
    group OutputImages {
      int Xres = 640;
      int Yres = 480;
    };
    group DataPaths {
      string data = "$XP_PATH<0>/data/";
      string applications = "$XP_PATH<0>/applications/";
    };
  };
};
library OXU_EXIT {
  module Exiter {
    int+notify+req Trigger;
    method+notify_val Exiter = "Exiter";
  };
};
)NET";
