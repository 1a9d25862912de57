// The options screen, page 2 (game): the five page buttons (1000-5000),
// defaults (1), apply (2), ok (3), cancel (4), and the page's controls by
// window id. Lists answer their selected line, check boxes whether they
// are checked, sliders their position 0..1.

window
{
	class "zpwndstd";
	sid "ID_OPTIONS_GAME";
	id 902;
	pos 260, 242, 760, 540;
	tex_background "Resources\Interface\Gui\background.t";
	background_tiling 1;
	backcolor 0xF0203040;
	border;
	movelock;
	noparent;
	makewindow;

	window { class "zpwndstd"; sid "ID_OPTIONS_BAND"; id 910; pos 0, 0, 760, 36;
		tex_background "Resources\Interface\Panels\panel_common_title_short.t"; }
	window { class "text"; sid "ID_OPTIONS_CAPTION"; id 911; str_id "mm_options"; pos 0, 0, 760, 36; nostdbackground; calign; vercenter;
		font "std_bold"; font_color 0xFF302010; }
	window { class "button"; sid "ID_OPTIONS_PAGE0"; id 1000; str_id "opt_video"; pos 20, 46, 140, 34; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "button"; sid "ID_OPTIONS_PAGE1"; id 2000; str_id "opt_sound"; pos 166, 46, 140, 34; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "button"; sid "ID_OPTIONS_PAGE2"; id 3000; str_id "opt_game"; pos 312, 46, 140, 34; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "button"; sid "ID_OPTIONS_PAGE3"; id 4000; str_id "opt_combat"; pos 458, 46, 140, 34; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "button"; sid "ID_OPTIONS_PAGE4"; id 5000; str_id "opt_mods"; pos 604, 46, 140, 34; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "text"; sid "ID_OPTIONS_L3001"; id 93001; str_id "opt_label_autosave"; pos 30, 96, 150, 22; nostdbackground; vercenter; font_color 0xFFF0E0C0; }
	window { class "checkbox"; sid "ID_OPTIONS_C3001"; id 3001; pos 190, 96, 24, 22; }
	window { class "text"; sid "ID_OPTIONS_L3002"; id 93002; str_id "opt_label_confirm_turn"; pos 30, 128, 150, 22; nostdbackground; vercenter; font_color 0xFFF0E0C0; }
	window { class "checkbox"; sid "ID_OPTIONS_C3002"; id 3002; pos 190, 128, 24, 22; }
	window { class "text"; sid "ID_OPTIONS_L3003"; id 93003; str_id "opt_label_leader_track"; pos 30, 160, 150, 22; nostdbackground; vercenter; font_color 0xFFF0E0C0; }
	window { class "checkbox"; sid "ID_OPTIONS_C3003"; id 3003; pos 190, 160, 24, 22; }
	window { class "text"; sid "ID_OPTIONS_L3004"; id 93004; str_id "opt_label_diagnostics"; pos 30, 192, 150, 22; nostdbackground; vercenter; font_color 0xFFF0E0C0; }
	window { class "checkbox"; sid "ID_OPTIONS_C3004"; id 3004; pos 190, 192, 24, 22; }
	window { class "text"; sid "ID_OPTIONS_L3005"; id 93005; str_id "opt_label_wheel"; pos 30, 224, 150, 22; nostdbackground; vercenter; font_color 0xFFF0E0C0; }
	window { class "checkbox"; sid "ID_OPTIONS_C3005"; id 3005; pos 190, 224, 24, 22; }
	window { class "text"; sid "ID_OPTIONS_L3007"; id 93007; str_id "opt_label_unit_info"; pos 30, 256, 150, 22; nostdbackground; vercenter; font_color 0xFFF0E0C0; }
	window { class "checkbox"; sid "ID_OPTIONS_C3007"; id 3007; pos 190, 256, 24, 22; }
	window { class "text"; sid "ID_OPTIONS_L3011"; id 93011; str_id "opt_label_short_fx"; pos 30, 288, 150, 22; nostdbackground; vercenter; font_color 0xFFF0E0C0; }
	window { class "checkbox"; sid "ID_OPTIONS_C3011"; id 3011; pos 190, 288, 24, 22; }
	window { class "text"; sid "ID_OPTIONS_L3008"; id 93008; str_id "opt_label_map_speed"; pos 30, 320, 150, 22; nostdbackground; vercenter; font_color 0xFFF0E0C0; }
	window { class "list"; sid "ID_OPTIONS_C3008"; id 3008; pos 190, 320, 170, 78; backcolor 0xC0101820; border; text_color 0xFFF0E0C0; }
	window { class "text"; sid "ID_OPTIONS_L3012"; id 93012; str_id "opt_label_camera_speed"; pos 30, 408, 150, 22; nostdbackground; vercenter; font_color 0xFFF0E0C0; }
	window { class "list"; sid "ID_OPTIONS_C3012"; id 3012; pos 190, 408, 170, 60; backcolor 0xC0101820; border; text_color 0xFFF0E0C0; }
	window { class "text"; sid "ID_OPTIONS_L3010"; id 93010; str_id "opt_label_difficulty"; pos 400, 96, 150, 22; nostdbackground; vercenter; font_color 0xFFF0E0C0; }
	window { class "list"; sid "ID_OPTIONS_C3010"; id 3010; pos 560, 96, 170, 60; backcolor 0xC0101820; border; text_color 0xFFF0E0C0; }
	window { class "button"; sid "ID_OPTIONS_B1"; id 1; str_id "str_defaults"; pos 30, 480, 160, 40; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "button"; sid "ID_OPTIONS_B2"; id 2; str_id "str_apply"; pos 210, 480, 160, 40; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "button"; sid "ID_OPTIONS_B3"; id 3; str_id "str_ok"; pos 390, 480, 160, 40; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "button"; sid "ID_OPTIONS_B4"; id 4; str_id "str_cancel"; pos 570, 480, 160, 40; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
}
