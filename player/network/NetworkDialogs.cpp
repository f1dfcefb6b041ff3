#include "player/network/NetworkParts.h"

// The settings dialog, the scene editors with the advanced settings window, and the end of
// Playback_TAVO.
const char* const kNetworkDialogs = R"NET(
    macro configureUI {
      // Its bottom stands above the main window's button bar where the screen has room (the main
      // window's view ends at 0.8 of the display's height).
      UIshell shell {
        x = UIdisplay.width * 0.51 - 310; width = 310; height = 400;
        int y_above_bar = UIdisplay.height * 0.8 - height - 10;
        y = switch((y_above_bar < UIdisplay.height * 0.57) + 1, UIdisplay.height * 0.57, switch((y_above_bar > 0) + 1, 0, y_above_bar));
        visible => control_panelUI.config_settings.do;
        title = "Tavo Model Player: Settings";
      };
      UIpanel panel { parent => shell; x = 0; y = 0; width = shell.clientWidth; height = shell.clientHeight; bgcolor = Colors.ToolAreaColor.background; };
      UIoptionMenu renderer_options { parent => panel; x = 5; y = 5; width = 290; height = 24; title = "Default Renderer     "; strings = {"Software", "OpenGL"}; selectedItem => config_options.renderer; };
      UIlabel background_color_lbl { parent => panel; x = 5; y = renderer_options.y + 29; width = 103; height = 24; label = "Background Color:"; };
      UTIL_METHODS.UIcolorButton bg_color_button { parent => panel; x = 113; y = background_color_lbl.y; height = 24; };
      bg_color_button.OXUcolor.red => config_options.background_red;
      bg_color_button.OXUcolor.green => config_options.background_green;
      bg_color_button.OXUcolor.blue => config_options.background_blue;
      UItoggle info_toggle { parent => panel; x = 5; y = background_color_lbl.y + 29; width = 290; height = UIdisplay.lineHeight; label = "Show Info by default"; set => config_options.show_info; };
      UItoggle onTop_toggle { parent => panel; x = 5; y = info_toggle.y + info_toggle.height + 5; width = 290; height = UIdisplay.lineHeight; label = "TAVO Player always on top"; set => config_options.topmost; };
      UIframe window_frame { parent => panel; x = 5; y = onTop_toggle.y + onTop_toggle.height + 5; width = 290; height = 85; };
      UIoptionMenu window_options { parent => window_frame; x = 2; y = 2; width = 280; height = 24; title = "Default Window Settings"; strings = {"Auto Position", "Full Screen", "Set Size/Pos"}; selectedItem => config_options.window_settings; };
      // The startup place and size lie on the screen; the size is at least the main window's least.
      UIlabel start_pos_lbl { parent => window_frame; x = 2; y = 30; width = 130; height = 20; alignment = 2; label = "Startup Position (X/Y):"; active = window_options.selectedItem == 2; };
      UIfield start_x_field { parent => window_frame; x = 135; y = 30; width = 60; height = 20; min = 0; max = UIdisplay.width - 1; decimalPoints = 0; mode = 1; value => config_options.start_x; active = window_options.selectedItem == 2; };
      UIfield start_y_field { parent => window_frame; x = 200; y = 30; width = 60; height = 20; min = 0; max = UIdisplay.height - 1; decimalPoints = 0; mode = 1; value => config_options.start_y; active = window_options.selectedItem == 2; };
      UIlabel start_size_lbl { parent => window_frame; x = 2; y = 55; width = 130; height = 20; alignment = 2; label = "Startup Size (W/H):"; active = window_options.selectedItem == 2; };
      UIfield start_w_field { parent => window_frame; x = 135; y = 55; width = 60; height = 20; min = ViewUI.Shell.minWidth; max = UIdisplay.width; decimalPoints = 0; mode = 1; value => config_options.start_w; active = window_options.selectedItem == 2; };
      UIfield start_h_field { parent => window_frame; x = 200; y = 55; width = 60; height = 20; min = ViewUI.Shell.minHeight; max = UIdisplay.height; decimalPoints = 0; mode = 1; value => config_options.start_h; active = window_options.selectedItem == 2; };
      UIframe run_settings_frame { parent => panel; x = 5; y = window_frame.y + window_frame.height + 5; width = 290; height = 45; };
      UIoptionMenu run_options { parent => run_settings_frame; x = 2; y = 9; width = 135; height = 24; title = "Run:"; strings = {"Once", "Cycle", "Bounce"}; selectedItem => config_options.run_option; };
      UIlabel run_delay_label { parent => run_settings_frame; x = 142; y = 0; width = 140; height = 15; label = str_format("Delay (Seconds):  %.2f", config_options.delay); };
      UIslider run_delay { parent => run_settings_frame; x = 142; y = 16; width = 140; height = 16; min = 0.0; max = 3.0; decimalPoints = 2; increment = 0.1; showValue = 0; value => config_options.delay; };
      UIframe audio_frm { parent => panel; x = 5; y = run_settings_frame.y + run_settings_frame.height + 5; width = 290; height = 50; };
      UItoggle audio_toggle { parent => audio_frm; x = 2; y = 2; width = 90; height = UIdisplay.lineHeight; label = "Enable Audio"; set => Application.SystemInformation.VolumeInfo.HandleAudio.enable; };
      UIlabel audio_val_lbl { parent => audio_frm; x = audio_frm.width - 80; y = 2; width = 75; height = UIdisplay.lineHeight; label = str_format("Volume:  %.2f", audio_slider.value); active = audio_toggle.set; };
      UIslider audio_slider { parent => audio_frm; x = 2; y = 24; width = 284; height = 16; min = 0.0; max = 1.0; immediateMode = 1; showValue = 0; decimalPoints = 2; value => Application.SystemInformation.VolumeInfo.HandleAudio.volume; active = audio_toggle.set; };
      UIbutton write_config_btn { parent => panel; x = 5; y = audio_frm.y + audio_frm.height + 5; width = 290; height = 24; label = "Write Settings to Config"; do => config_options.accept; };
      UIbutton Reset_config_btn { parent => panel; x = 5; y = write_config_btn.y + 29; width = 290; height = 24; label = "Reset Config to Default"; do => config_options.reset; };
      // Closes the dialog, also where no window manager gives it a frame to close it by.
      UIbutton close_btn { parent => panel; x = 5; y = Reset_config_btn.y + 29; width = 290; height = 24; label = "Close"; };
      parse_v close_parse_v {
        trigger = close_btn.do;
        v_commands = "control_panelUI.config_settings.do = 0;";
        relative => Playback_TAVO;
        on_inst = 0;
      };
      module config_options {
        int accept;
        int reset;
        // Shown: the dialog's own choices (Show Info, window placement) are read from the file.
        int shown => control_panelUI.config_settings.do;
        int+nonotify renderer = Uscene_editor.View_Editor.GDview_edit.renderer;
        float+nonotify background_red = Iscene.View.View.back_col[0];
        float+nonotify background_green = Iscene.View.View.back_col[1];
        float+nonotify background_blue = Iscene.View.View.back_col[2];
        int+nonotify show_info = 0;
        int+nonotify topmost = Application.topmost;
        int+nonotify window_settings = 0;
        int+nonotify start_x = ViewUI.Shell.x;
        int+nonotify start_y = ViewUI.Shell.y;
        int+nonotify start_w = ViewUI.Shell.width;
        int+nonotify start_h = ViewUI.Shell.height;
        int+nonotify control_width = control_panelUI.control_width;
        int+nonotify run_option = control_panelUI.RunOption_KDV.selectedItem;
        double+nonotify delay = control_panelUI.delay.value;
        int+nonotify enable_audio = Application.SystemInformation.VolumeInfo.HandleAudio.enable;
        int+nonotify audio_no_output = Application.SystemInformation.VolumeInfo.HandleAudio.no_output;
        float+nonotify volume = Application.SystemInformation.VolumeInfo.HandleAudio.volume;
        int+nonotify output_start_x;
        int+nonotify output_start_y;
        int+nonotify output_start_w;
        int+nonotify output_start_h;
        int+nonotify trigger_fullscreen = Playback_TAVO.window_fullscreen;
        string+nonotify output_string;
        int+nonotify output_update;
        method+notify_val+notify_inst Configure_XML_TAVO = "Configure_XML_TAVO";
      };
      parse_v update_output_parse_v {
        trigger = config_options.output_update;
        v_commands => config_options.output_string;
        relative => configureUI;
        on_inst = 0;
      };
      parse_v window_output_parse_v {
        trigger = config_options.output_update;
        active = config_options.window_settings == 2;
        v_commands = "ViewUI.Shell.x = configureUI.config_options.output_start_x;ViewUI.Shell.y = configureUI.config_options.output_start_y;ViewUI.Shell.width = configureUI.config_options.output_start_w;ViewUI.Shell.height = configureUI.config_options.output_start_h;";
        relative => Playback_TAVO;
        on_inst = 0;
      };
      UTIL_METHODS.OXUMakeWindowTopmost MakeTopmost {
        WindowIn => configureUI.shell;
        activate = 1;
        topmost = Application.topmost;
      };
    };
)NET"
R"NET(
    Uscene_editor Uscene_editor {
      view_in => Iscene.View.View;
      UIshell edit_shell {
        // As high as its tallest page (the view's general settings) needs.
        x = 691; y = 89; width = 345; height = 275;
        visible = control_panelUI.view_settings_toggle.set;
        title = "Tavo Model Player: Advanced Settings";
      };
      UIpanel advanced_panel { parent => edit_shell; x = 0; y = 0; width = edit_shell.width; height = edit_shell.height; bgcolor = Colors.ToolAreaColor.background; };
      UIframe advanced_frm { parent => advanced_panel; x = 2; y = 2; width = advanced_panel.width - 4; height = advanced_panel.height - 4; };
      UIradioBox advanced_radio { parent => advanced_frm; x = 30; y = 2; width = 250; height = 24; strings = {"View Settings", "Light Settings"}; itemWidth = 120; horizontal = 1; selectedItem = 0; };
      // The view settings hold the panels of the view, camera, track and object editors, one at a time.
      UIlabel editor_lbl { parent => advanced_frm; x = 5; y = 30; width = 50; height = 24; label = "Editor:"; visible = advanced_radio.selectedItem == 0; };
      UIoptionMenu editor_options {
        parent => advanced_frm; x = 60; y = 30; width = 200; height = 24;
        strings = {"General", "Camera", "Transform", "Object"}; selectedItem = 0;
        visible = advanced_radio.selectedItem == 0;
      };
      UTIL_METHODS.OXUMakeWindowTopmost MakeTopmost {
        WindowIn => Uscene_editor.edit_shell;
        activate = 1;
        topmost = Application.topmost;
      };
      View_Editor {
        group IUI {
          group General {
            UIpanel general_panel { parent => advanced_frm; x = 2; y = 58; width = advanced_frm.width - 4; height = advanced_frm.height - 62; visible = advanced_radio.selectedItem == 0 && editor_options.selectedItem == 0; };
            UIlabel viewer_size_lbl { parent => general_panel; x = 5; y = 2; width = 250; height = 18; label = "Current Viewer Size: " + Iscene.View.ViewUI.ViewWindow.width + " x " + Iscene.View.ViewUI.ViewWindow.height; };
            UIlabel bg_note { parent => general_panel; x = 5; y = 22; width = 300; height = 18; label = "NOTE: Only unlocked background KD files allow color changes."; };
            group IUI {
              UIframe frameSetSize { parent => general_panel; x = 5; y = 44; width = general_panel.width - 10; height = 85; };
              UIlabel aspect_lbl { parent => frameSetSize; x = 2; y = 2; width = 80; height = 24; label = "Aspect Ratio:"; };
              UIoptionMenu aspect_option {
                parent => frameSetSize; x = 85; y = 2; width = 200; height = 24;
                strings = {"Custom", "1080p / 720p / 16:9", "480i / 480p / 4:3", "1:1", "3:2 (NTSC DVD)", "5:4 (PAL DVD)"};
                selectedItem => ViewerSetSize.option;
              };
              UIlabel size_lbl { parent => frameSetSize; x = 2; y = 30; width = 80; height = 20; label = "Viewer Size:"; };
              UIfield ViewerWidth { parent => frameSetSize; x = 85; y = 30; width = 60; height = 20; min = 0; max = 10000; decimalPoints = 0; value => ViewerSetSize.width; };
              UIfield ViewerHeight { parent => frameSetSize; x = 150; y = 30; width = 60; height = 20; min = 0; max = 10000; decimalPoints = 0; value => ViewerSetSize.height; active = aspect_option.selectedItem == 0; };
              UIbutton buttonUpdateViewer { parent => frameSetSize; x = 2; y = 55; width = 150; height = 24; label = "Set Viewer Size"; do => ViewerSetSize.accept; };
              module ViewerSetSize {
                int+req accept;
                int+nonotify option = 0;
                int+nonotify width = 640;
                int+nonotify height = 480;
                int+nonotify borderShiftHeight = Application.SystemInformation.WindowsInfo.WindowBorderHeight
                  + (1 - do_fullscreen) * (bottom_panel_height + Application.SystemInformation.WindowsInfo.WindowMenuHeight);
                int+nonotify borderShiftWidth = Application.SystemInformation.WindowsInfo.WindowBorderWidth;
                group+nonotify &shell => ViewUI.Shell;
                method+notify_val+notify_inst OXUupdateViewerShell = "OXUupdateViewerShell";
              };
              parse_v close_panel_on_update_parseV {
                trigger = buttonUpdateViewer.do;
                v_commands = "ViewUI.FlipbookControls.info_KDV.set = 0;";
                relative => Playback_TAVO;
                on_inst = 0;
              };
              UIlabel renderer_lbl { parent => general_panel; x = 5; y = frameSetSize.y + frameSetSize.height + 5; width = 80; height = 24; label = "Renderer:"; };
              UIoptionMenu renderer_options {
                parent => general_panel; x = 90; y = renderer_lbl.y; width = 200; height = 24;
                strings = {"Software", "OpenGL"}; selectedItem => GDview_edit.renderer;
              };
              UIlabel background_lbl { parent => general_panel; x = 5; y = renderer_lbl.y + 29; width = 150; height = 18; label = "Background Color:"; };
              UIlabel back_red_lbl { parent => general_panel; x = 5; y = background_lbl.y + 20; width = 12; height = 16; label = "R"; };
              UIslider back_red { parent => general_panel; x = 18; y = back_red_lbl.y; width = 80; height = 16; min = 0.0; max = 1.0; decimalPoints = 2; showValue = 0; value => GDview_edit.back_col[0]; };
              UIlabel back_green_lbl { parent => general_panel; x = 105; y = back_red_lbl.y; width = 12; height = 16; label = "G"; };
              UIslider back_green { parent => general_panel; x = 118; y = back_red_lbl.y; width = 80; height = 16; min = 0.0; max = 1.0; decimalPoints = 2; showValue = 0; value => GDview_edit.back_col[1]; };
              UIlabel back_blue_lbl { parent => general_panel; x = 205; y = back_red_lbl.y; width = 12; height = 16; label = "B"; };
              UIslider back_blue { parent => general_panel; x = 218; y = back_red_lbl.y; width = 80; height = 16; min = 0.0; max = 1.0; decimalPoints = 2; showValue = 0; value => GDview_edit.back_col[2]; };
            };
          };
        };
      };
      Track_Editor {
        group TrackInter { int vscroll => Iscene.View.ViewUI.ViewWindow.vscroll; };
        group xform_wheel { float scale = 1.0; };
        GDtrack_edit { wheel_scale => xform_wheel.scale; };
        group Track_panel {
          UIpanel track_panel { parent => advanced_frm; x = 2; y = 58; width = advanced_frm.width - 4; height = advanced_frm.height - 62; visible = advanced_radio.selectedItem == 0 && editor_options.selectedItem == 2; };
          UIbutton rnc_btn { parent => track_panel; x = 5; y = 5; width = 200; height = 24; label = "Reset / Normalize / Center"; do => RNC.RNC.do; };
          UIlabel wheel_lbl { parent => track_panel; x = 5; y = 34; width = 130; height = 20; label = "Wheel Zoom Scale:"; };
          UIfield wheel_scale { parent => track_panel; x = 140; y = 34; width = 60; height = 20; min = 0.0; max = 1000.0; decimalPoints = 3; value => xform_wheel.scale; };
          UIlabel transform_lbl { parent => track_panel; x = 5; y = 60; width = 250; height = 20; label = switch(TransformSelect.mode + 1, "Transforming: the selected object", "Transforming: the current light"); };
          UIbutton transform_object_btn { parent => track_panel; x = 5; y = 84; width = 120; height = 24; label = "Transform Object"; do => TransformSelect.Transform_Object.do; };
          UIbutton transform_light_btn { parent => track_panel; x = 130; y = 84; width = 120; height = 24; label = "Transform Light"; do => TransformSelect.Transform_Light.do; };
        };
        parse_v Do_WheelScale {
          trigger = TrackInter.vscroll;
          active = TrackInter.vscroll > 0;
          v_commands = "xform_wheel.scale = switch(TrackInter.vscroll, xform_wheel.scale*1.1, xform_wheel.scale/1.1);";
          on_inst = 0;
        };
      };
      Light_Editor {
        group Light_panel {
          UIpanel light_panel { parent => advanced_frm; x = 2; y = 30; width = advanced_frm.width - 4; height = advanced_frm.height - 34; visible = advanced_radio.selectedItem == 1; };
          UIlabel light_lbl { parent => light_panel; x = 5; y = 2; width = 100; height = 18; label = "Lights"; };
          UIoptionMenu current_light { parent => light_panel; x = 110; y = 0; width = 150; height = 22; title = "Edit:"; strings = {"Light 1", "Light 2", "Light 3", "Light 4"}; selectedItem => current; };
          UItoggle light_on { parent => light_panel; x = 5; y = 24; width = 150; height = 18; label = "Light 1 On"; set => Iscene.Lights.Light0.state; };
          UItoggle light2_on { parent => light_panel; x = 5; y = 46; width = 150; height = 18; label = "Light 2 On"; set => Iscene.Lights.Light1.state; };
          UItoggle light3_on { parent => light_panel; x = 5; y = 68; width = 150; height = 18; label = "Light 3 On"; set => Iscene.Lights.Light2.state; };
          UItoggle light4_on { parent => light_panel; x = 5; y = 90; width = 150; height = 18; label = "Light 4 On"; set => Iscene.Lights.Light3.state; };
          UIbutton transform_light_btn { parent => light_panel; x = 5; y = 115; width = 150; height = 24; label = "Transform Light"; do => TransformLight.do; };
        };
      };
      Camera_Editor {
        group IUI { group Lens { group IUI { group Perspective { int set => GDcamera_edit.perspec; }; }; }; };
        group Camera_panel {
          UIpanel camera_panel { parent => advanced_frm; x = 2; y = 58; width = advanced_frm.width - 4; height = advanced_frm.height - 62; visible = advanced_radio.selectedItem == 0 && editor_options.selectedItem == 1; };
          UItoggle perspective_toggle { parent => camera_panel; x = 5; y = 5; width = 150; height = 18; label = "Perspective"; set => IUI.Lens.IUI.Perspective.set; };
          UIlabel fov_lbl { parent => camera_panel; x = 5; y = 28; width = 100; height = 20; label = "Field of View:"; active = perspective_toggle.set; };
          UIfield fov_field { parent => camera_panel; x = 110; y = 28; width = 70; height = 20; min = 1.0; max = 170.0; decimalPoints = 3; value => GDcamera_edit.fov; active = perspective_toggle.set; };
          UIlabel from_z_lbl { parent => camera_panel; x = 5; y = 53; width = 100; height = 20; label = "Eye Distance:"; };
          UIfield from_z_field { parent => camera_panel; x = 110; y = 53; width = 70; height = 20; min = 0.01; max = 10000.0; decimalPoints = 3; value => GDcamera_edit.from_z; };
          UIlabel hither_lbl { parent => camera_panel; x = 5; y = 78; width = 100; height = 20; label = "Hither:"; };
          UIfield hither_field { parent => camera_panel; x = 110; y = 78; width = 70; height = 20; decimalPoints = 3; value => GDcamera_edit.hither; };
          UIlabel front_lbl { parent => camera_panel; x = 5; y = 103; width = 100; height = 20; label = "Front Clip:"; };
          UIfield front_field { parent => camera_panel; x = 110; y = 103; width = 70; height = 20; decimalPoints = 3; value => GDcamera_edit.front; };
          UIlabel back_lbl { parent => camera_panel; x = 5; y = 128; width = 100; height = 20; label = "Back Clip:"; };
          UIfield back_field { parent => camera_panel; x = 110; y = 128; width = 70; height = 20; decimalPoints = 3; value => GDcamera_edit.back; };
          UItoggle auto_norm_toggle { parent => camera_panel; x = 5; y = 153; width = 150; height = 18; label = "Auto Normalize"; set => GDcamera_edit.auto_norm; };
        };
      };
      Object_Editor {
        parse_v fixSpec {
          v_commands = "Iscene.Top.Props.material = {0.301,0.702,0.,20.};";
          relative => Playback_TAVO;
        };
        group Object_panel {
          UIpanel object_panel { parent => advanced_frm; x = 2; y = 58; width = advanced_frm.width - 4; height = advanced_frm.height - 62; visible = advanced_radio.selectedItem == 0 && editor_options.selectedItem == 3; };
          UIlabel curr_obj_lbl { parent => object_panel; x = 5; y = 5; width = 100; height = 20; label = "Current Object:"; };
          UItext curr_obj_text { parent => object_panel; x = 110; y = 5; width = 180; height = 20; text => View_Editor.GDobj_sel.curr_obj; };
          UIlabel material_lbl { parent => object_panel; x = 5; y = 32; width = 280; height = 18; label = "Material (ambient, diffuse, specular, gloss):"; };
          UIfield ambient_field { parent => object_panel; x = 5; y = 52; width = 60; height = 20; min = 0.0; max = 1.0; decimalPoints = 3; value => props.material[0]; };
          UIfield diffuse_field { parent => object_panel; x = 70; y = 52; width = 60; height = 20; min = 0.0; max = 1.0; decimalPoints = 3; value => props.material[1]; };
          UIfield specular_field { parent => object_panel; x = 135; y = 52; width = 60; height = 20; min = 0.0; max = 1.0; decimalPoints = 3; value => props.material[2]; };
          UIfield gloss_field { parent => object_panel; x = 200; y = 52; width = 60; height = 20; min = 0.0; max = 200.0; decimalPoints = 1; value => props.material[3]; };
          UItoggle visible_toggle { parent => object_panel; x = 5; y = 78; width = 100; height = 18; label = "Visible"; set => Object_Editor.visible; };
          UIlabel trans_lbl { parent => object_panel; x = 110; y = 78; width = 90; height = 18; label = "Transparency:"; };
          UIslider trans_slider { parent => object_panel; x = 200; y = 78; width = 90; height = 16; min = 0.0; max = 1.0; decimalPoints = 2; showValue = 0; value => props.trans; };
          UIlabel col_lbl { parent => object_panel; x = 5; y = 102; width = 150; height = 18; label = "Colour:"; };
          UIslider col_red { parent => object_panel; x = 18; y = 122; width = 80; height = 16; min = 0.0; max = 1.0; decimalPoints = 2; showValue = 0; value => props.col[0]; };
          UIslider col_green { parent => object_panel; x = 118; y = 122; width = 80; height = 16; min = 0.0; max = 1.0; decimalPoints = 2; showValue = 0; value => props.col[1]; };
          UIslider col_blue { parent => object_panel; x = 218; y = 122; width = 80; height = 16; min = 0.0; max = 1.0; decimalPoints = 2; showValue = 0; value => props.col[2]; };
          UIoptionMenu surface_mode { parent => object_panel; x = 5; y = 146; width = 250; height = 24; title = "Surfaces:"; strings = {"Inherit", "Off", "Flat", "Smooth"}; selectedItem => modes.mode[2]; };
        };
      };
    };
  };
)NET";
