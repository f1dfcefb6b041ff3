#include "player/network/NetworkParts.h"

// The left control panel: file name, the Az-El / Info / Settings pages, the script list and the
// play options. Its width is 0 while the info toggle is off and 298 while it is on.
const char* const kNetworkControlPanel = R"NET(
    macro control_panelUI {
      group &panel => ViewUI.Panel;
      int control_width = switch(ViewUI.FlipbookControls.info_KDV.set + 1, 0, 298);
      int slider_width = switch((main_panel_scrWin.height < main_panel_scrWin.virtualHeight) + 1, 0, 13);
      int isPlayingKDV = switch(is_valid(Animator.PlayKDV.isPlaying) + 1, 0, Animator.PlayKDV.isPlaying);
      int isPlayingAKD = Animator.playJournal.isPlaying;
      int use_std = switch(is_valid(geom_player.LoadFile.use_std_lib) + 1, 1, geom_player.LoadFile.use_std_lib);
      int selectedScript = 0;
      UIlabel filename_lbl { parent => filename_frm; x = 2; y = 2; width = 150; height = 18; label = "TAVO filename:"; };
      UIbutton filename_browser_btn {
        parent => filename_frm;
        x = 2; y = 22; width = 16; height = 16;
        label = "...";
        pixmap = "OpenButton12x12.bmp";
        do => geom_player.dialog.visible;
      };
      UItext filename_txt {
        parent => filename_frm;
        x = filename_browser_btn.x + filename_browser_btn.width + 2;
        y = filename_lbl.y + filename_lbl.height;
        width = filename_frm.width - x - 22; height = 18;
        text => geom_player.LoadFile.filename;
        bgcolor = Colors.ActiveTextColor.background;
      };
      UIbutton about_btn {
        parent => filename_frm;
        x = filename_txt.x + filename_txt.width + 2; y = 22; width = 16; height = 16;
        label = "...";
        pixmap = "AboutButton12x12.bmp";
      };
      UIframe filename_frm {
        parent => ViewUI.Panel;
        x = 5; y = 5;
        width = control_width - 10 - slider_width; height = 50;
        visible = ViewUI.FlipbookControls.info_KDV.set;
        bgcolor = Colors.ToolAreaColor.background;
      };
      UIradioBox control_TAVO_radio {
        parent => control_TAVO_frm;
        x = 0; y = 0; width = control_TAVO_frm.width; height = 24;
        strings = {"Az-El", "Info", "Settings"};
        itemWidth = width / 3;
        horizontal = 1;
        selectedItem = 0;
        title = "";
      };
      UIpanel az_el_panel {
        parent => control_TAVO_frm;
        x = 0; y = control_TAVO_radio.y + control_TAVO_radio.height + 5;
        width = control_TAVO_frm.width; height = control_TAVO_frm.height - y;
        visible = control_TAVO_radio.selectedItem == 0;
      };
      UIlabel name_lbl { parent => info_panel; x = 7; y = 2; width = 200; height = UIdisplay.lineHeight; label = "TAVO Name:"; };
      UItext name {
        parent => info_panel;
        x = 5; y = name_lbl.y + name_lbl.height + 1; width = info_panel.width - 10; height = 22;
        outputOnly = 1; text = geom_player.LoadFile.name;
        bgcolor = Colors.ActiveTextColor.background;
      };
      UIlabel author_lbl { parent => info_panel; x = 7; y = name.y + name.height + 4; width = 200; height = UIdisplay.lineHeight; label = "TAVO Author:"; };
      UItext author {
        parent => info_panel;
        x = 5; y = author_lbl.y + author_lbl.height + 1; width = info_panel.width - 10; height = 22;
        outputOnly = 1; text = geom_player.LoadFile.author;
        bgcolor = Colors.ActiveTextColor.background;
      };
      UIlabel notes_lbl { parent => info_panel; x = 7; y = author.y + author.height + 4; width = 200; height = UIdisplay.lineHeight; label = "TAVO Notes:"; };
      UItext notes {
        parent => notes_scr_win;
        x = 0; y = 0; width = notes_scr_win.virtualWidth; height = notes_scr_win.virtualHeight;
        outputOnly = 1; multiLine = 1; text = geom_player.LoadFile.notes;
        bgcolor = Colors.ActiveTextColor.background;
      };
      UIscrolledWindow notes_scr_win {
        parent => notes_frm;
        x = 0; y = 0; width = notes_frm.width; height = notes_frm.height;
        virtualWidth = width - 13;
        virtualHeight = switch((strlen(notes.text) > 0) + 1, height, switch((notes_frm.notes_virtHt > height) + 1, height, notes_frm.notes_virtHt));
      };
      UIframe notes_frm {
        parent => info_panel;
        x = 5; y = notes_lbl.y + notes_lbl.height + 1; width = info_panel.width - 10; height = 110;
        int notes_virtHt = (strlen(notes.text) * 10 / notes_scr_win.width) * 22;
      };
      UIpanel info_panel {
        parent => control_TAVO_frm;
        x = 0; y = control_TAVO_radio.y + control_TAVO_radio.height + 5;
        width = control_TAVO_frm.width; height = control_TAVO_frm.height - y;
        visible = control_TAVO_radio.selectedItem == 1;
      };
      UItoggle onTopToggle { parent => settings_panel; x = 5; y = 5; width = 200; height = UIdisplay.lineHeight; label = "Always on Top"; set => Application.topmost; };
      UIoptionMenu renderer_optMenu {
        parent => settings_panel;
        x = 5; y = onTopToggle.y + onTopToggle.height + 5; width = 200; height = 24;
        title = "Renderer:";
        strings = {"Software", "OpenGL"};
        selectedItem => Uscene_editor.View_Editor.GDview_edit.renderer;
        active = 1 - isPlayingAKD;
      };
      UItoggle perspective_toggle {
        parent => settings_panel;
        x = 5; y = renderer_optMenu.y + renderer_optMenu.height + 5; width = 125; height = UIdisplay.lineHeight;
        label = "Perspective Mode";
        set => Uscene_editor.Camera_Editor.IUI.Lens.IUI.Perspective.set;
      };
      UIlabel fov_label {
        parent => settings_panel;
        x = perspective_toggle.x + perspective_toggle.width + 5; y = perspective_toggle.y; width = 30; height = UIdisplay.lineHeight;
        label = "FOV"; active = perspective_toggle.set;
      };
      UIfield fov_field {
        parent => settings_panel;
        x = fov_label.x + fov_label.width; y = perspective_toggle.y; width = 60; height = UIdisplay.lineHeight;
        decimalPoints = 3; min = 1.0; max = 170.0;
        value => Uscene_editor.Camera_Editor.GDcamera_edit.fov; active = perspective_toggle.set;
        bgcolor = Colors.ActiveTextColor.background;
      };
      UIbutton flythrough_reset_btn {
        parent => settings_panel;
        x = 5; y = perspective_toggle.y + perspective_toggle.height + 5; width = 200; height = 24;
        label = "Reset After Fly Through";
      };
      UItoggle view_settings_toggle {
        parent => settings_panel;
        x = 5; y = flythrough_reset_btn.y + flythrough_reset_btn.height + 5; width = 200; height = UIdisplay.lineHeight;
        label = "Advanced Settings";
      };
      UItoggle audio_toggle {
        parent => audio_frm;
        x = 2; y = 2; width = 90; height = UIdisplay.lineHeight; label = "Enable Audio";
        set => Application.SystemInformation.VolumeInfo.HandleAudio.enable;
      };
      UIlabel audio_val_lbl {
        parent => audio_frm;
        x = audio_frm.width - 75 - 5; y = 2; width = 75; height = UIdisplay.lineHeight;
        label = str_format("Volume:  %.2f", audio_slider.value);
        active = audio_toggle.set;
      };
      UIslider audio_slider {
        parent => audio_frm;
        x = 2; y = audio_toggle.y + audio_toggle.height + 4; width = audio_frm.width - 6; height = 16;
        min = 0.0; max = 1.0; immediateMode = 1; showValue = 0; decimalPoints = 2;
        value => Application.SystemInformation.VolumeInfo.HandleAudio.volume;
        active = audio_toggle.set;
      };
      UIframe audio_frm {
        parent => settings_panel;
        x = 5; y = view_settings_toggle.y + view_settings_toggle.height + 5; width = settings_panel.width - 10; height = 50;
      };
      UIbutton config_settings {
        parent => settings_panel;
        x = 5; y = audio_frm.y + audio_frm.height + 5; width = 200; height = 24;
        label = "Configure Settings";
      };
      UIpanel settings_panel {
        parent => control_TAVO_frm;
        x = 0; y = control_TAVO_radio.y + control_TAVO_radio.height + 5;
        width = control_TAVO_frm.width; height = control_TAVO_frm.height - y;
        visible = control_TAVO_radio.selectedItem == 2;
      };
      UIframe control_TAVO_frm {
        parent => main_panel_scrWin;
        x = 0; y = 0;
        // As high as the Az-El page needs: its ring and the roll's row below it.
        width = control_width - 10 - slider_width; height = 285;
        bgcolor = Colors.ToolAreaColor.background;
      };
      UIradioBox library {
        parent => script_frame;
        x = 25; y = 0; width = script_frame.width - 25; height = 24;
        strings = {"Bundled Scripts", "Standard Scripts"};
        itemWidth = width / 2;
        horizontal = 1;
        selectedItem => control_panelUI.use_std;
      };
      UIlabel script_lbl { parent => script_frame; x = 7; y = library.y + library.height + 2; width = 150; height = 18; label = "Script to Play:"; };
      UIlist script_list {
        parent => script_frame;
        x = 5; y = script_lbl.y + script_lbl.height; width = script_frame.width - 10; height = 75;
        selectedItem => control_panelUI.selectedScript;
        strings => switch(control_panelUI.use_std + 1, geom_player.LoadFile.names_KDV, geom_player.LoadFile.std_names_KDV);
        bgcolor = Colors.ActiveTextColor.background;
      };
      UIlabel script_notes_lbl { parent => script_frame; x = 7; y = script_list.y + script_list.height + 2; width = 150; height = 18; label = "Script Description:"; };
      UItext script_notes {
        parent => script_frame;
        x = 7; y = script_notes_lbl.y + script_notes_lbl.height;
        width = script_frame.width - 14;
        height = switch(((script_frame.height - y - 2) > 100) + 1, 100, script_frame.height - y - 2);
        outputOnly = 1; multiLine = 1;
        // The selected script's notes; with none selected (a script from outside the lists
        // plays), that script's name and notes.
        text = switch((control_panelUI.selectedScript < 0) + 1,
                      switch(control_panelUI.use_std + 1, geom_player.LoadFile.notes_KDV, geom_player.LoadFile.std_notes_KDV)[control_panelUI.selectedScript],
                      control_panelUI.Handle_KDV_Play.outside_notes);
        bgcolor = Colors.ActiveTextColor.background;
      };
      UIframe script_frame {
        parent => main_panel_scrWin;
        x = 0; y = control_TAVO_frm.y + control_TAVO_frm.height + 5;
        width = control_width - 10 - slider_width;
        int normal_height = main_panel_scrWin.height - script_frame.y;
        height = switch((normal_height > 245) + 1, 245, normal_height);
      };
      UIscrolledWindow main_panel_scrWin {
        parent => ViewUI.Panel;
        x = 5;
        y = filename_frm.y + filename_frm.height;
        width = control_width - 5;
        // A gap of 4 above the play options, so that a page cut at the scrolled window's foot
        // stands apart from them.
        height = play_options_frame.y - y - 4;
        virtualWidth = width - 5 - slider_width;
        // The pages and the script frame below them (at least 245 high).
        virtualHeight = switch((height > 535) + 1, 535, height);
        visible = ViewUI.FlipbookControls.info_KDV.set;
      };
      UIoptionMenu RunOption_KDV {
        parent => play_options_frame;
        x = 2; y = 9; width = (play_options_frame.width - 10) / 2; height = 24;
        title = "Run:";
        strings = {"Once", "Cycle", "Bounce"};
        selectedItem = 0;
        active = 1 - isPlayingAKD;
      };
      UIlabel delay_label {
        parent => play_options_frame;
        // Inside the frame's border, as the option menu beside it.
        x = RunOption_KDV.x + RunOption_KDV.width + 5; y = 3; width = RunOption_KDV.width; height = 15;
        label = str_format("Delay (Seconds):  %.2f", delay.value);
      };
      UIslider delay {
        parent => play_options_frame;
        x = delay_label.x; y = delay_label.y + delay_label.height; width = RunOption_KDV.width; height = 16;
        min = 0.0; max = 3.0; decimalPoints = 2; increment = 0.1; immediateMode = 1;
        title = "Delay (Seconds):";
        showValue = 0;
        value => multiply_rw(geom_player.georepParam.delay, 0.001);
      };
      UIframe play_options_frame {
        parent => ViewUI.Panel;
        x = 5; y = ViewUI.Panel.clientHeight - bottom_panel_height - height - 1;
        width = control_width - 10 - slider_width; height = 40;
        visible = ViewUI.FlipbookControls.info_KDV.set;
        bgcolor = Colors.ToolAreaColor.background;
      };
      module Handle_KDV_Play {
        string files_KDV[] = geom_player.LoadFile.files_KDV;
        string names_KDV[] = geom_player.LoadFile.names_KDV;
        string notes_KDV[] = geom_player.LoadFile.notes_KDV;
        string std_files_KDV[] = geom_player.LoadFile.std_files_KDV;
        string std_names_KDV[] = geom_player.LoadFile.std_names_KDV;
        string std_notes_KDV[] = geom_player.LoadFile.std_notes_KDV;
        int selected = control_panelUI.selectedScript;
        int use_std = control_panelUI.use_std;
        int shell_vis = 1;
        int play;
        string in_file;
        int hide_add;
        int hide_akd;
        string add_file;
        string out_file = Animator.filename;
        string+nonotify outside_notes;
        int+nonotify trigger_add;
        int+nonotify trigger_akd;
        method+notify_val+notify_inst handle_kdv_play = "handle_kdv_play";
      };
      parse_v parse_undo_flythrough {
        trigger = flythrough_reset_btn.do;
        on_inst = 0;
        relative => Playback_TAVO;
        v_commands = "$push -usr\nUscene_editor.View_Editor.GDobj_sel.curr_obj = \"Top\";\nUscene_editor.Camera_Editor.GDcamera_edit.up = {0, 1, 0};\nUscene_editor.Camera_Editor.GDcamera_edit.from = {0, 0, 12};\nUscene_editor.Camera_Editor.GDcamera_edit.at = {0, 0, 0};\nUscene_editor.Camera_Editor.GDcamera_edit.perspec = 0;\nUscene_editor.Camera_Editor.GDcamera_edit.fov = 45;\nUscene_editor.Camera_Editor.GDcamera_edit.hither = 1;\nUscene_editor.Camera_Editor.GDcamera_edit.auto_norm = 1;\nUscene_editor.Camera_Editor.GDcamera_edit.front = -88;\nUscene_editor.Camera_Editor.GDcamera_edit.back = 112.0;\nIscene.Camera.Camera.update = 1;\n$pop\n$push -usr\nUscene_editor.Track_Editor.RNC.RNC.do = 1;\n$pop\n$push -usr\nUscene_editor.Camera_Editor.GDcamera_edit.front = -88;\nUscene_editor.Camera_Editor.GDcamera_edit.back = 112.0;\n$pop\n";
      };
    };
)NET";
