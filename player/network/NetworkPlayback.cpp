/*
 * Declares, as one string of network text, the playback half of the player: script and journal
 * playing, picture saving, the 3-D scene, model loading, and the main window with its bottom bar.
 * Control runs mostly through values: a button sets one, a module whose method is notified by it
 * runs, and labels, sliders and loops that refer to the result follow. Scripts go through
 * Animator, models through geom_player, and both meet in georepParam, GeomRep and the bar. The
 * bar, the view window and the script settings share do_fullscreen and bottom_panel_height, so
 * they must agree about the room the bar takes.
 */
#include "player/network/NetworkParts.h"

// NetworkParts.h must stay included above this definition: a const pointer at namespace scope is
// local to its file unless an earlier extern declaration gives it external linkage. The value is
// four adjacent raw literals that the compiler joins into one string, so the C++ comments between
// them are not in the text, while the // lines inside the literals are. Backslashes also reach the
// network text as written, as in \n or the \" of the v_commands strings. Playback_TAVO is opened
// here and deliberately not closed, because the parts joined after this one continue inside it; an
// extra closing brace at the end would cut them off.
const char* const kNetworkPlayback = R"NET(
  macro Playback_TAVO {
    macro Colors {
      group ToolAreaColor {
        string foreground = "#000000";
        string background = "#D1D1D1";
      };
      group ActiveTextColor {
        string foreground = "#000000";
        string background = "#FBFBFB";
      };
    };
    int doRNC = 0;
    int do_fullscreen = 0;
    int window_fullscreen = 0;
    int bottom_panel_height = 39;
    int autohide = 0;
    float scale_true = -1.0;
    module HelpFunc {
      int trigger = ViewUI.FlipbookControls.help_btn.do;
      string+req help_file = "$XP_PATH<0>/runtime/help/tavo.chm";
      string+req help_topic = "tavo_index.htm";
      method+notify_val OpenHelp = "OpenWinHelp";
    };
    macro aboutUI {
      // The box is as high as its texts need at its width (the kit fits an information box to
      // them); it opens in the upper middle of the screen.
      UIinfoDialog about_info {
        x = (UIdisplay.width - width) / 2;
        y = UIdisplay.height / 6;
        width = 400;
        visible => control_panelUI.about_btn.do;
        title = "Tavo Model Player - " + Application.SystemInformation.VersionInfo.OXU_IKV_VERSION;
        message = "Plays TAVO interactive 3-D model files: their states, view scripts and soundtracks. "
                  + "It turns, scales and flies through the model and saves pictures of the view.\n\n"
                  + "Made with:\n"
                  + "Qt 6 (GNU LGPL version 3)\n"
                  + "SDL2 and SDL2_mixer (zlib licence)\n"
                  + "GLM (MIT licence)\n"
                  + "stb (public domain or MIT licence)\n"
                  + "libtiff (libtiff licence, BSD-style)\n"
                  + "zlib (zlib licence)\n"
                  + "pugixml (MIT licence)\n"
                  + "FreeType (FreeType licence)\n"
                  + "Fontconfig (MIT-style licence)\n"
                  + "Mesa and libglvnd (MIT-style licences)";
      };
    };
    macro WriteToImage {
      int trigger = ViewUI.FlipbookControls.screen_capture_btn.do;
      string filename;
      UTIL_METHODS.SkSaveFileDialog dialog {
        parent => ViewUI.Shell;
        visible = WriteToImage.trigger;
        // One filter per format the picture output writes; a name without an extension takes
        // the chosen filter's.
        searchPattern = "PNG picture|*.png|BMP picture|*.bmp|JPEG picture|*.jpg;*.jpeg|TIFF picture|*.tif;*.tiff|TGA picture|*.tga|All pictures|*.png;*.bmp;*.jpg;*.jpeg;*.tif;*.tiff;*.tga||";
        defaultExtension = "*.png";
        title = "Choose .PNG or .BMP File:";
        filename => WriteToImage.filename;
      };
      module OXUSaveViewToImage {
        string+req filename = WriteToImage.filename;
        int+req+nonotify width = Iscene.View.ViewUI.ViewWindow.width;
        int+req+nonotify height = Iscene.View.ViewUI.ViewWindow.height;
        group+nonotify &view_data => Iscene.View.FieldOutput.output;
        int+nonotify output = Iscene.View.View.output_enabled;
        int+nonotify refresh = Iscene.View.View.refresh;
        int+nonotify clear = Iscene.View.FieldOutput.clear;
        method+notify_val OXUSaveViewToImage = "OXUSaveTAVOToImage";
      };
    };
    macro Animator {
      string filename;
      string soundtrack;
      module PlayKDV {
        string+req filename = Animator.filename;
        double trigger = Animator.loop_kdv.count;
        int doPlay = ViewUI.FlipbookControls.Play_KDV.do;
        int doPause;
        int doStop = ViewUI.FlipbookControls.Stop_KDV.do;
        int rePlay = 0;
        int playControl = 1;
        int backwards = 0;
        int cycle = control_panelUI.RunOption_KDV.selectedItem;
        int run_loop = Animator.loop_kdv.run;
        int+nonotify isPlaying;
        int+nonotify cur_scene;
        int+nonotify cur_frame;
        int+nonotify scene_lengths[];
        ptr+nonotify filePtr;
        int+nonotify hasFilePtr = 0;
        ptr+nonotify arcPtr;
        int+nonotify hasArcPtr = 0;
        group Set_KDV {
          group &viewer_macro => Playback_TAVO;
          group &view_settings => Az_El;
          group &editor => Uscene_editor;
          group &scene => Iscene;
          int RNC => doRNC;
          string notes;
          string scene_name;
          double pause_until;
          double eye_before;
          double eye_left;
          double audio_start;
          double audio_begin;
          double audio_end;
          int cur_frame = geom_player.GeomRep.CCurrentFrame;
          int tot_frames = geom_player.GeomRep.CTotalFrames;
          int run_mode = geom_player.georepParam.run_mode;
          double delay = control_panelUI.delay.value;
          float bg_red = Iscene.View.View.back_col[0];
          float bg_green = Iscene.View.View.back_col[1];
          float bg_blue = Iscene.View.View.back_col[2];
          int shell_x = ViewUI.Shell.x;
          int shell_y = ViewUI.Shell.y;
          int shell_width = ViewUI.Shell.width;
          int shell_height = ViewUI.Shell.height;
          int view_width = ViewUI.Shell.clientWidth;
          int view_height = add_rw(ViewUI.Shell.clientHeight, (1 - do_fullscreen) * (-1 * bottom_panel_height));
          int window_fullscreen = Playback_TAVO.window_fullscreen;
          int autohide = Playback_TAVO.autohide;
          int perspective = Uscene_editor.Camera_Editor.GDcamera_edit.perspec;
          float fov = Uscene_editor.Camera_Editor.GDcamera_edit.fov;
          float from_z = Uscene_editor.Camera_Editor.GDcamera_edit.from_z;
          string soundtrack = Animator.soundtrack;
          int enable_audio = Application.SystemInformation.VolumeInfo.HandleAudio.enable;
          int no_sound_output = Application.SystemInformation.VolumeInfo.HandleAudio.no_output;
          float volume = Application.SystemInformation.VolumeInfo.HandleAudio.volume;
        };
        method+notify_val OXUloadKDV = "OXUloadKDV";
        method+notify_inst OXUinitKDV = "OXUinitKDV";
        method+notify_deinst OXUdelKDV = "OXUdelKDV";
      };
      copy_on_change copyPlay {
        trigger = PlayKDV.isPlaying * PlayKDV.playControl;
        input = PlayKDV.isPlaying * PlayKDV.playControl;
        output => loop_kdv.run;
      };
      loop loop_kdv {
        run = 0;
        cycle = 1;
        start_val = 0.0;
        end_val = 1000000000.0;
        incr = 1.0;
      };
      string old_akd_filename;
      int startNew = playJournal.startNew;
      loop loop {
        run = playJournal.isPlaying;
        cycle = 1;
        start_val = 0.0;
        end_val = 1000000000.0;
        incr = 1.0;
      };
      parse_v run_journal {
        trigger = old_akd_filename;
        v_commands = "playJournal.startNew = 1;";
        relative => Animator;
        on_inst = 0;
      };
      module playJournal {
        ptr+nonotify filePtr;
        int+nonotify hasFilePtr = 0;
        int+nonotify isPlaying = 0;
        int+nonotify curLine = 0;
        int+nonotify NE = 0;
        int startNew;
        int pause;
        int stop = ViewUI.FlipbookControls.Stop_KDV.do;
        double step = Animator.loop.count;
        double delay = control_panelUI.delay.value;
        string+req+nonotify file = Animator.old_akd_filename;
        method+notify_val OXUplayJournal = "OXUplayJournal";
        method+notify_inst OXUinitJournal = "OXUinitJournal";
        method+notify_deinst OXUdelJournal = "OXUdelJournal";
      };
    };
    parse_v set_light {
      trigger = Uscene_editor.Light_Editor.TransformLight.do;
      v_commands = "Uscene_editor.Track_Editor.TransformSelect.Transform_Light.do=1;Uscene_editor.Light_Editor.IUI.General.IUI.Transform_int = Uscene_editor.Light_Editor.IUI.General.IUI.Transform_int + 1;";
      relative => Playback_TAVO;
      on_inst = 0;
    };
)NET"
// The scene (the graphics display's 3-D scene template) with the player's view window, and the
// view selector.
R"NET(
    Iscene3D Iscene {
      Camera {
        Camera {
          norm_scale = 1.0;
          auto_norm = 0;
        };
      };
      View {
        View {
          renderer = 1;
          refresh = 1;
          output_enabled = 0;
          video = 0;
          back_col = {0, 0, 0};
          // Captures are taken at the size of the view's window.
          width = ViewUI.ViewWindow.width;
          height = ViewUI.ViewWindow.height;
        };
        FieldOutput { flip = 1; };
        macro ViewUI {
          UIpanel ViewWindow {
            parent => Playback_TAVO.ViewUI.Panel;
            x = control_panelUI.control_width;
            y = 0;
            width = Playback_TAVO.ViewUI.Panel.width - x;
            height = Playback_TAVO.ViewUI.Panel.clientHeight - (1 - do_fullscreen) * bottom_panel_height;
            bgcolor = "#000000";
            int vscroll = 0;
          };
        };
      };
    };
    GDview_selector Scene_Select {
      index = 0;
      views => val_list(Iscene.View.View);
    };
)NET"
R"NET(
    macro geom_player {
      group &in_view => Iscene.View.View;
      timer timer {
        TimeStep = georepParam.delay;
        Active = georepParam.TimerActive;
      };
      module georepParam {
        string+req+nonotify filename;
        int direction;
        int run;
        int run_back;
        int step;
        int step_back;
        int goto_start;
        int goto_end;
        int run_mode;
        int pause;
        int stop;
        int TimerActive;
        int delay = 0;
        int isPlayingAKD = Animator.playJournal.isPlaying;
        double timerTrigger = geom_player.timer.Val;
        int+nonotify total_frames = GeomRep.CTotalFrames;
        int+nonotify cur_frame = GeomRep.CCurrentFrame;
        method+notify_val OXUcontrolTAVO = "OXUcontrolTAVO";
      };
      module LoadFile {
        string+req filename = "";
        group+nonotify &params => georepParam;
        int+nonotify do_script = Animator.startNew;
        string+nonotify files_KDV[];
        string+nonotify names_KDV[];
        string+nonotify notes_KDV[];
        int+nonotify use_std_lib;
        string+nonotify std_files_KDV[];
        string+nonotify std_names_KDV[];
        string+nonotify std_notes_KDV[];
        string+nonotify soundtrack = Animator.soundtrack;
        string+nonotify author;
        string+nonotify name;
        string+nonotify notes = "";
        string+nonotify journal_script_file = Animator.filename;
        int+nonotify shell_x = ViewUI.Shell.x;
        int+nonotify shell_y = ViewUI.Shell.y;
        int+nonotify shell_width = ViewUI.Shell.width;
        int+nonotify shell_height = ViewUI.Shell.height;
        method+notify_val+notify_inst LoadTAVO = "LoadTAVO";
        method+notify_deinst DeleteTAVO = "DeleteTAVO";
      };
      // The kinds of files the player opens. The choice goes to the file router, which passes it
      // on by its kind as it passes a file handed over. The dialog starts with the model on show,
      // until a file is chosen in it.
      UTIL_METHODS.FileDialog dialog {
        parent => ViewUI.Shell;
        visible = 0;
        defaultExtension = "*.kd";
        searchPattern = "Models, view scripts and journals|*.kd;*.kdv;*.akd|Models|*.kd|View scripts|*.kdv|Journals|*.akd||";
        title = "Choose KD File:";
        filename = LoadFile.filename + "";
      };
      module GeomRep {
        string CAnimInFile = georepParam.filename;
        group &CGDView => in_view;
        int CCurrentFrame = 0;
        int CTotalFrames = 0;
        method+notify_inst ConInstance = "ANIM_GeomRep__ConInstance__stub";
        method+notify_inst inst = "ANIM_GeomRep__inst";
        method+notify_deinst free = "ANIM_GeomRep__free";
        method+notify_val CUpdate = "ANIM_GeomRep__CUpdate__stub";
      };
      module animDelay {
        int trigger;
        int+nonotify active = 1;
        int+nonotify delay = georepParam.delay;
        method+notify_val OXUdelay = "OXUdelay";
      };
    };
    module cause_delay {
      int+nonotify active = 1;
      int delay;
      method+notify_val OXUdelay = "OXUdelay";
    };
    module FlashMessage {
      string+req message;
      group+nonotify &shell => ViewUI.Shell;
      int+nonotify active = 1;
      float+nonotify seconds = 1.0;
      int+nonotify width = 400;
      int+nonotify height = 100;
      int+nonotify x = ViewUI.Shell.x + ((ViewUI.Shell.width - width) > 0) * ((ViewUI.Shell.width - width) / 2);
      int+nonotify y = ViewUI.Shell.y + ((ViewUI.Shell.height - height) > 0) * ((ViewUI.Shell.height - height) / 2);
      method+notify_val OXUflash_message = "OXUflash_message";
    };
)NET"
// The main window, its panel and the bottom button bar.
R"NET(
    macro ViewUI {
      string titleBar = "";
      string name = titleBar + "Tavo Model Player";
      UIshell Shell {
        x = UIdisplay.width * 0.1;
        y = UIdisplay.height * 0.1;
        int temp_width = Application.SystemInformation.WindowsInfo.WindowBorderWidth + UIdisplay.width * 0.8;
        int temp_height = Application.SystemInformation.WindowsInfo.WindowBorderHeight
          + (1 - do_fullscreen) * (bottom_panel_height + Application.SystemInformation.WindowsInfo.WindowMenuHeight)
          + UIdisplay.height * 0.7;
        width = switch(is_valid(temp_width) + 1, UIdisplay.width * 0.8, temp_width);
        height = switch(is_valid(temp_height) + 1, UIdisplay.height * 0.7, temp_height);
        title = ViewUI.name;
        visible = 0;
        showStatusBar = 0;
        // The bottom bar's buttons stand apart down to this size: its left buttons end at 129,
        // the state label takes a fifth of the rest and the frame slider keeps 40 pixels before
        // the three buttons at the right edge.
        int minWidth = 360;
        int minHeight = 240;
      };
      UIpanel Panel {
        parent => Shell;
        x = 0;
        y = 0;
        width = Shell.clientWidth;
        height = Shell.clientHeight;
        int clientHeight = Shell.clientHeight;
        bgcolor = Colors.ToolAreaColor.background;
      };
      UIcommand Restore_Fullscreen {
        parent => Shell;
        visible = 0;
        label = "Restore Window";
        message = "Restore Window to Non-Fullscreen Mode";
        do = add_rw(ViewUI.MakeWindowFS.fullscreen, 1);
      };
      module MakeWindowFS {
        group+nonotify &shell => ViewUI.Shell;
        int+req fullscreen = Playback_TAVO.window_fullscreen;
        int+nonotify do_fs = Playback_TAVO.do_fullscreen;
        int+nonotify autohide = Playback_TAVO.autohide;
        method+notify_val+notify_inst Skfull_screen_window = "Skfull_screen_window";
      };
      OXU_EXIT.Exiter Exiter {
        Trigger = Shell.visible;
        int active = equals(Shell.visible, 0);
      };
      macro FlipbookControls {
        group &fb_parent => ViewUI.Panel;
        group &georepParam => geom_player.georepParam;
        int isPlayingKDV = switch(is_valid(Animator.PlayKDV.isPlaying) + 1, 0, Animator.PlayKDV.isPlaying);
        int isPlayingAKD = Animator.playJournal.isPlaying;
        // A model is on show once the flipbook has a file: before that no script can play.
        int has_model = switch(is_valid(georepParam.filename) + 1, 0, strlen(georepParam.filename) > 0);
        group StepForward { int do = georepParam.step; };
        group StepBack { int do = georepParam.step_back; };
        UIframe control_panel {
          parent => ViewUI.Panel;
          x = 0;
          y = ViewUI.Panel.clientHeight - height;
          width = ViewUI.Panel.width;
          height = bottom_panel_height;
          visible = 1 - do_fullscreen;
          bgcolor = Colors.ToolAreaColor.background;
        };
        UItoggle info_KDV {
          parent => control_panel;
          x = 3; y = 1; width = 30; height = 30;
          label = "TAVO Info";
          pixmap = "AltAzButton.bmp";
        };
        UIbutton OpenPlay_KDV {
          parent => control_panel;
          x = info_KDV.x + info_KDV.width + 4; y = 1; width = 30; height = 30;
          label = "Open .KD File";
          pixmap = "OpenButton.bmp";
          do => geom_player.dialog.visible;
        };
        UIbutton screen_capture_btn {
          parent => control_panel;
          x = OpenPlay_KDV.x + OpenPlay_KDV.width + 1; y = 1; width = 30; height = 30;
          label = "Screen Capture";
          pixmap = "ScreenCaptureButton.bmp";
        };
        UIbutton Play_KDV_inactive {
          parent => control_panel;
          x = screen_capture_btn.x + screen_capture_btn.width + 1; y = 1; width = 30; height = 30;
          label = "Play Script";
          pixmap = "PlayButton_Gray.bmp";
          visible = 1 - has_model;
          active = 0;
        };
        UIbutton Play_KDV {
          parent => control_panel;
          x = screen_capture_btn.x + screen_capture_btn.width + 1; y = 1; width = 30; height = 30;
          label = "Play Script";
          pixmap = "PlayButton_Green.bmp";
          visible = has_model;
          active = has_model;
          do => control_panelUI.Handle_KDV_Play.play;
        };
        UIbutton Stop_KDV {
          parent => control_panel;
          x = screen_capture_btn.x + screen_capture_btn.width + 1; y = 1; width = 30; height = 30;
          label = "Stop";
          pixmap = "StopButton.bmp";
          visible = isPlayingKDV * (1 - isPlayingAKD);
          active = isPlayingKDV * (1 - isPlayingAKD);
        };
        UIlabel curFrame_lbl {
          parent => control_panel;
          x = Play_KDV.x + Play_KDV.width + 5; y = 7;
          width = (control_panel.width - 10) / 5; height = 18;
          alignment = 2;
          label = "State 0 of 0";
        };
        UIslider curFrame {
          parent => control_panel;
          x = curFrame_lbl.x + curFrame_lbl.width + 5; y = curFrame_lbl.y - 1;
          width = control_panel.width - 5 - x - 90; height = 17;
          title = "";
          min = 1;
          max = 0;
          decimalPoints = 0;
          immediateMode = 1;
          showValue = 0;
          value => add_rw(georepParam.cur_frame, 1);
        };
        UIbutton topView_btn {
          parent => control_panel;
          x = curFrame.x + curFrame.width + 5; y = 1; width = 30; height = 30;
          label = "Top View";
          pixmap = "TopViewButton.bmp";
          do => Az_El.toTop;
        };
        UItoggle fullscreen_toggle {
          parent => control_panel;
          x = topView_btn.x + topView_btn.width; y = 1; width = 30; height = 30;
          label = "Full Screen";
          pixmap = "FullScreenButton.bmp";
          set => Playback_TAVO.window_fullscreen;
        };
        UIbutton help_btn {
          parent => control_panel;
          x = fullscreen_toggle.x + fullscreen_toggle.width; y = 1; width = 30; height = 30;
          label = "Help";
          pixmap = "HelpButton.bmp";
        };
        parse_v fixFrameNumber {
          trigger = georepParam.cur_frame + georepParam.total_frames;
          v_commands = "label = str_format(\"State %d of %d\",(georepParam.cur_frame + 1) * (georepParam.total_frames > 0),georepParam.total_frames);";
          relative => curFrame_lbl;
        };
        parse_v fixFrameTotal {
          trigger = georepParam.total_frames;
          v_commands = "max = georepParam.total_frames;";
          relative => curFrame;
        };
        parse_v fixtitle {
          trigger = georepParam.filename;
          v_commands = "name => titleBar + \"Tavo Model Player  [\" + FlipbookControls.georepParam.filename + \"]\";";
          relative => ViewUI;
          on_inst = 0;
        };
      };
    };
)NET";
