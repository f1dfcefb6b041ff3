#include "player/network/NetworkParts.h"

// The camera values and the Az-El page of the control panel.
const char* const kNetworkAzEl = R"NET(
    macro Az_El {
      int vis = 1;
      float elevVal = 90.0;
      float scaleVal = 1.0;
      // Doubles: the ring's turn follows the azimuth to a hair (see FixAzElMult).
      double dialVal = 50.0;
      double aziVal => multiply_rw(dialVal, 3.6);
      float rollDialVal = 0.0;
      float rollVal => multiply_rw(rollDialVal, 3.6);
      int AzEl_Mult;
      int toTop = 0;
      int doRNC = Playback_TAVO.doRNC + MM.do;
      // The azimuth ring: a 7 x 7 square of cells (c = 25) right of the spin column, with the
      // roll's row below it. The panel's values are all shown in the panel's own font: each
      // field is as wide as its widest value needs.
      int ring_y = scale.y + scale.height + 4;
      int ring_x = 40;
      module Handle_AzEl {
        int set_to_top_view = Az_El.toTop;
        int do_seek = 0;
        int do_RNC = Az_El.doRNC;
        double azimuth = Az_El.aziVal;
        float elevation = Az_El.elevVal;
        float roll = Az_El.rollVal;
        float scale = Az_El.scaleVal;
        int track_end = Uscene_editor.Track_Editor.GDtrack_edit.track_end;
        group+nonotify &top_obj => Iscene.View.View.picked_camera.objects[0];
        group+nonotify &view_in => geom_player.in_view;
        int+nonotify suppress_draw = 0;
        int+nonotify update = 0;
        method+notify_val Handle_AzEl = "Handle_AzEl";
      };
      // The whole turns of the azimuth, floor(azimuth / 360), with a tolerance of 1e-8 degrees:
      // -1e-9 is turn 0, 359.9999999 turn 0, 360 + 1e-9 turn 1. The top of the azimuth's range
      // (CameraControl.h), 1080, ends turn 2 (it is the pose of 720): the ring shows that turn,
      // so that every button shows an angle it can set. The ring's turns are -2 to 2.
      double az_turns = (aziVal + 1e-8) / 360;
      int az_whole = az_turns;
      int az_floor = az_whole - less_than(az_turns, az_whole);
      module FixAzElMult {
        int active = 1;
        int+req input = az_floor - gt_than(az_floor, 2);
        int+nonotify output => AzEl_Mult;
        method+notify_val+notify_inst OXUcopy_if_different = "OXUcopy_if_different";
      };
      loop loop_spin_cw {
        run = Spincw.set;
        // A spin that would leave the azimuth's range (up to 1080 degrees, a dial value of 300)
        // starts a whole turn lower: the same pose.
        start_val = UIazimuth_dial.value - 100 * gt_than(UIazimuth_dial.value + 100, 300);
        end_val = start_val + 100;
        incr = 0.8333333333;
        count => UIazimuth_dial.value;
      };
      loop loop_spin_ccw {
        run = Spinccw.set;
        start_val = UIazimuth_dial.value + 100 * less_than(UIazimuth_dial.value - 100, -200);
        end_val = start_val - 100;
        incr = -1.0 * loop_spin_cw.incr;
        count => UIazimuth_dial.value;
      };
      UIlabel scale_factor_label { parent => control_panelUI.az_el_panel; x = ring_x; y = 4; width = 75; height = 15; label = "Scale Factor"; };
      UIslider scale {
        parent => control_panelUI.az_el_panel;
        x = ring_x + 2; y = scale_factor_label.y + scale_factor_label.height; width = 6.5 * 25 + 4; height = 16;
        min = 0.01; max = 25.0; decimalPoints = 2; increment = 0.1; title = "Scale Factor"; showValue = 0;
        immediateMode = Immed_toggle.set;
        value => scaleVal;
      };
      UIfield scale_field {
        parent => control_panelUI.az_el_panel;
        width = 44; height = 17; x = scale.x + scale.width - width; y = scale_factor_label.y - 2;
        decimalPoints = 2; value => scaleVal; min = 0.01; max = 25.0;
      };
      UIbutton MM {
        parent => control_panelUI.az_el_panel;
        x = scale.x + scale.width + 1; y = scale_factor_label.y + 3; width = 30; height = 30;
        pixmap = "CenterButton.bmp"; message = "Center Model using Azimuth and Elevation";
      };
      UIbutton top_view_btn {
        parent => control_panelUI.az_el_panel;
        x = MM.x + MM.width; y = MM.y; width = 30; height = 30;
        pixmap = "TopViewButton.bmp"; message = "Set to Top View";
        do => toTop;
      };
      UIbutton AZ0 { parent => control_panelUI.az_el_panel; x = ring_x + 3 * 25; y = ring_y + 0 * 25; width = 25; height = 25; label = str_format("%d", 0 + 360 * AzEl_Mult); };
      UIbutton AZ15 { parent => control_panelUI.az_el_panel; x = ring_x + 4 * 25; y = ring_y + 0 * 25; width = 25; height = 25; label = str_format("%d", 15 + 360 * AzEl_Mult); };
      UIbutton AZ30 { parent => control_panelUI.az_el_panel; x = ring_x + 5 * 25; y = ring_y + 0 * 25; width = 25; height = 25; label = str_format("%d", 30 + 360 * AzEl_Mult); };
      UIbutton AZ45 { parent => control_panelUI.az_el_panel; x = ring_x + 6 * 25; y = ring_y + 0 * 25; width = 25; height = 25; label = str_format("%d", 45 + 360 * AzEl_Mult); };
      UIbutton AZ60 { parent => control_panelUI.az_el_panel; x = ring_x + 6 * 25; y = ring_y + 1 * 25; width = 25; height = 25; label = str_format("%d", 60 + 360 * AzEl_Mult); };
      UIbutton AZ75 { parent => control_panelUI.az_el_panel; x = ring_x + 6 * 25; y = ring_y + 2 * 25; width = 25; height = 25; label = str_format("%d", 75 + 360 * AzEl_Mult); };
      UIbutton AZ90 { parent => control_panelUI.az_el_panel; x = ring_x + 6 * 25; y = ring_y + 3 * 25; width = 25; height = 25; label = str_format("%d", 90 + 360 * AzEl_Mult); };
      UIbutton AZ105 { parent => control_panelUI.az_el_panel; x = ring_x + 6 * 25; y = ring_y + 4 * 25; width = 25; height = 25; label = str_format("%d", 105 + 360 * AzEl_Mult); };
      UIbutton AZ120 { parent => control_panelUI.az_el_panel; x = ring_x + 6 * 25; y = ring_y + 5 * 25; width = 25; height = 25; label = str_format("%d", 120 + 360 * AzEl_Mult); };
      UIbutton AZ135 { parent => control_panelUI.az_el_panel; x = ring_x + 6 * 25; y = ring_y + 6 * 25; width = 25; height = 25; label = str_format("%d", 135 + 360 * AzEl_Mult); };
      UIbutton AZ150 { parent => control_panelUI.az_el_panel; x = ring_x + 5 * 25; y = ring_y + 6 * 25; width = 25; height = 25; label = str_format("%d", 150 + 360 * AzEl_Mult); };
      UIbutton AZ165 { parent => control_panelUI.az_el_panel; x = ring_x + 4 * 25; y = ring_y + 6 * 25; width = 25; height = 25; label = str_format("%d", 165 + 360 * AzEl_Mult); };
      UIbutton AZ180 { parent => control_panelUI.az_el_panel; x = ring_x + 3 * 25; y = ring_y + 6 * 25; width = 25; height = 25; label = str_format("%d", 180 + 360 * AzEl_Mult); };
      UIbutton AZ195 { parent => control_panelUI.az_el_panel; x = ring_x + 2 * 25; y = ring_y + 6 * 25; width = 25; height = 25; label = str_format("%d", 195 + 360 * AzEl_Mult); };
      UIbutton AZ210 { parent => control_panelUI.az_el_panel; x = ring_x + 1 * 25; y = ring_y + 6 * 25; width = 25; height = 25; label = str_format("%d", 210 + 360 * AzEl_Mult); };
      UIbutton AZ225 { parent => control_panelUI.az_el_panel; x = ring_x + 0 * 25; y = ring_y + 6 * 25; width = 25; height = 25; label = str_format("%d", 225 + 360 * AzEl_Mult); };
      UIbutton AZ240 { parent => control_panelUI.az_el_panel; x = ring_x + 0 * 25; y = ring_y + 5 * 25; width = 25; height = 25; label = str_format("%d", 240 + 360 * AzEl_Mult); };
      UIbutton AZ255 { parent => control_panelUI.az_el_panel; x = ring_x + 0 * 25; y = ring_y + 4 * 25; width = 25; height = 25; label = str_format("%d", 255 + 360 * AzEl_Mult); };
      UIbutton AZ270 { parent => control_panelUI.az_el_panel; x = ring_x + 0 * 25; y = ring_y + 3 * 25; width = 25; height = 25; label = str_format("%d", 270 + 360 * AzEl_Mult); };
      UIbutton AZ285 { parent => control_panelUI.az_el_panel; x = ring_x + 0 * 25; y = ring_y + 2 * 25; width = 25; height = 25; label = str_format("%d", 285 + 360 * AzEl_Mult); };
      UIbutton AZ300 { parent => control_panelUI.az_el_panel; x = ring_x + 0 * 25; y = ring_y + 1 * 25; width = 25; height = 25; label = str_format("%d", 300 + 360 * AzEl_Mult); };
      UIbutton AZ315 { parent => control_panelUI.az_el_panel; x = ring_x + 0 * 25; y = ring_y + 0 * 25; width = 25; height = 25; label = str_format("%d", 315 + 360 * AzEl_Mult); };
      UIbutton AZ330 { parent => control_panelUI.az_el_panel; x = ring_x + 1 * 25; y = ring_y + 0 * 25; width = 25; height = 25; label = str_format("%d", 330 + 360 * AzEl_Mult); };
      UIbutton AZ345 { parent => control_panelUI.az_el_panel; x = ring_x + 2 * 25; y = ring_y + 0 * 25; width = 25; height = 25; label = str_format("%d", 345 + 360 * AzEl_Mult); };
      group Az_dial_UI {
        UTIL_METHODS.FloatMUX azimuth {
        input_0 = AZ0.do;
        input_1 = AZ15.do;
        input_2 = AZ30.do;
        input_3 = AZ45.do;
        input_4 = AZ60.do;
        input_5 = AZ75.do;
        input_6 = AZ90.do;
        input_7 = AZ105.do;
        input_8 = AZ120.do;
        input_9 = AZ135.do;
        input_10 = AZ150.do;
        input_11 = AZ165.do;
        input_12 = AZ180.do;
        input_13 = AZ195.do;
        input_14 = AZ210.do;
        input_15 = AZ225.do;
        input_16 = AZ240.do;
        input_17 = AZ255.do;
        input_18 = AZ270.do;
        input_19 = AZ285.do;
        input_20 = AZ300.do;
        input_21 = AZ315.do;
        input_22 = AZ330.do;
        input_23 = AZ345.do;
          float+nonotify tmp => add_rw(Az_El.aziVal, Az_El.AzEl_Mult * -360);
          output => multiply_rw(tmp, 1 / 15.0);
        };
      };
      UIdial UIazimuth_dial {
        parent => control_panelUI.az_el_panel;
        x = ring_x + 42; y = ring_y + 40; width = 91; height = 95;
        valuePerRev = 100; numTicks = 8; showValue = 0;
        value => dialVal;
      };
      // Compass labels inside the ring, at its corners and middles, clear of the dial.
      UIlabel NW_lbl { parent => control_panelUI.az_el_panel; x = ring_x + 26; y = ring_y + 26; width = 20; height = 14; label = "NW"; };
      UIlabel N_lbl { parent => control_panelUI.az_el_panel; x = ring_x + 83; y = ring_y + 26; width = 12; height = 14; label = "N"; };
      UIlabel NE_lbl { parent => control_panelUI.az_el_panel; x = ring_x + 129; y = ring_y + 26; width = 20; height = 14; label = "NE"; alignment = 2; };
      UIlabel W_lbl { parent => control_panelUI.az_el_panel; x = ring_x + 26; y = ring_y + 80; width = 15; height = 14; label = "W"; };
      UIlabel E_lbl { parent => control_panelUI.az_el_panel; x = ring_x + 134; y = ring_y + 80; width = 15; height = 14; label = "E"; alignment = 2; };
      UIlabel SW_lbl { parent => control_panelUI.az_el_panel; x = ring_x + 26; y = ring_y + 135; width = 20; height = 14; label = "SW"; };
      UIlabel S_lbl { parent => control_panelUI.az_el_panel; x = ring_x + 83; y = ring_y + 135; width = 12; height = 14; label = "S"; };
      UIlabel SE_lbl { parent => control_panelUI.az_el_panel; x = ring_x + 129; y = ring_y + 135; width = 20; height = 14; label = "SE"; alignment = 2; };
      // The azimuth's label and field right of AZ135, the ring's bottom right cell.
      UIlabel AZ_lbl { parent => control_panelUI.az_el_panel; x = AZ135.x + AZ135.width + 2; y = 180; width = 50; height = 17; label = "Azimuth"; };
      UIfield UIazimuth_field {
        parent => control_panelUI.az_el_panel;
        x = AZ_lbl.x; y = AZ_lbl.y + AZ_lbl.height; width = 52; height = 17; decimalPoints = 1;
        min = -720.0; max = 1080.0;
        value => multiply_rw(dialVal, 3.6);
      };
      // The elevation slider right of the ring, its label beside the slider's top, above the
      // azimuth's label.
      UIslider ELslide {
        parent => control_panelUI.az_el_panel;
        x = ring_x + 7 * 25 + 2; y = ring_y; width = 16; height = 135; vertical = 1;
        min = -90.0; max = 90.0; decimalPoints = 1; increment = 10.0; title = "Elev"; showValue = 0;
        value => elevVal;
      };
      UIlabel elev_label { parent => control_panelUI.az_el_panel; x = ELslide.x + 17; y = ELslide.y; width = 30; height = 15; label = "Elev"; };
      UIfield UIelev_field {
        parent => control_panelUI.az_el_panel;
        x = ELslide.x + 17; y = ELslide.y + 60 - value * 0.48; width = 41; height = 17; decimalPoints = 1;
        min = -90.0; max = 90.0;
        value => elevVal;
      };
      UItoggle Spincw { parent => control_panelUI.az_el_panel; x = 2; y = ring_y; width = 32; height = 20; label = ">"; message = "Spin the azimuth clockwise"; active = 1 - Spinccw.set; };
      UItoggle Spinccw { parent => control_panelUI.az_el_panel; x = 2; y = ring_y + 22; width = 32; height = 20; label = "<"; message = "Spin the azimuth counter-clockwise"; active = 1 - Spincw.set; };
      UIlabel spin_lbl { parent => control_panelUI.az_el_panel; x = 2; y = ring_y + 44; width = 30; height = 15; label = "spin"; };
      UIlabel steps_lbl { parent => control_panelUI.az_el_panel; x = 2; y = ring_y + 60; width = 30; height = 15; label = "steps"; };
      UIfield Spin_inc {
        parent => control_panelUI.az_el_panel;
        x = 2; y = ring_y + 76; width = 37; height = 17; decimalPoints = 1;
        // Degrees per step: at least a tenth, at most a quarter turn.
        min = 0.1; max = 90.0;
        value => multiply_rw(loop_spin_cw.incr, 3.6);
      };
      // The roll's row below the ring: its label, field and dial.
      UIlabel roll_lbl { parent => control_panelUI.az_el_panel; x = ring_x; y = ring_y + 7 * 25 + 9; width = 30; height = 15; label = "Roll:"; };
      UIfield roll { parent => control_panelUI.az_el_panel; x = roll_lbl.x + roll_lbl.width + 2; y = roll_lbl.y - 1; width = 50; height = 17; decimalPoints = 1; min = -360.0; max = 360.0; value => rollVal; };
      UIdial roll_dial {
        parent => control_panelUI.az_el_panel;
        x = roll.x + roll.width + 6; y = ring_y + 7 * 25 + 2; width = 33; height = 33; valuePerRev = 100; numTicks = 8;
        value => rollDialVal;
      };
      UItoggle Immed_toggle { parent => control_panelUI.az_el_panel; visible = 0; label = "Immediate"; set = 1; };
      UIlabel zoom_lbl { parent => control_panelUI.az_el_panel; visible = 0; label = "zoom *"; };
      UIfield zoom_inc { parent => control_panelUI.az_el_panel; visible = 0; value = 2.0; };
      UIlabel zoom_loop_lbl { parent => control_panelUI.az_el_panel; visible = 0; label = "repeat"; };
      UIfield zoom_loop { parent => control_panelUI.az_el_panel; visible = 0; value = 1.0; };
    };
    macro AE_xform {
      float float = 50.0;
      float azimuth => multiply_rw(float, 3.6);
      float elev = 30;
      int vis = 1;
      float scale = 1.0;
      GDxform_templ az_xform { };
      GDxform_templ el_xform { };
      GDxform_templ temp { };
      GDxform_templ merge_mat { };
      GDxform_edit az_edit {
        xform => az_xform;
        absolute = 1;
        abs_z_rot = 0.0;
        abs_scale = 1.0;
        z_rot = 180.0 - azimuth;
        scale = AE_xform.scale;
      };
      GDxform_edit el_edit {
        xform => el_xform;
        absolute = 1;
        abs_x_rot = -60.0;
        abs_scale = 1.0;
        x_rot = elev - 90;
        scale = AE_xform.scale;
      };
      DVconcat_xform concat_az_el { in1 => az_xform; in2 => el_xform; };
      DVconcat_xform concat_temp { in1 => concat_az_el.out; in2 => temp; };
      DVswitch DVswitch {
        index = vis;
        in => val_list(temp, merge_mat);
      };
      group &xform_out => DVswitch.out;
    };
)NET";
