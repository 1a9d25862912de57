// The options screen, page 3 (combat): the five page buttons (1000-5000),
// defaults (1), apply (2), ok (3), cancel (4), and the page's controls by
// window id. Lists answer their selected line, check boxes whether they
// are checked, sliders their position 0..1.

window
{
	class "zpwndstd";
	sid "ID_OPTIONS_COMBAT";
	id 903;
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
	window { class "text"; sid "ID_OPTIONS_L4001"; id 94001; str_id "opt_label_arena_speed"; pos 30, 96, 150, 22; nostdbackground; vercenter; font_color 0xFFF0E0C0; }
	window { class "list"; sid "ID_OPTIONS_C4001"; id 4001; pos 190, 96, 170, 60; backcolor 0xC0101820; border; text_color 0xFFF0E0C0; }
	window { class "text"; sid "ID_OPTIONS_L4002"; id 94002; str_id "opt_label_health_bars"; pos 30, 166, 150, 22; nostdbackground; vercenter; font_color 0xFFF0E0C0; }
	window { class "list"; sid "ID_OPTIONS_C4002"; id 4002; pos 190, 166, 170, 60; backcolor 0xC0101820; border; text_color 0xFFF0E0C0; }
	window { class "text"; sid "ID_OPTIONS_L4003"; id 94003; str_id "opt_label_auto_cover"; pos 30, 236, 150, 22; nostdbackground; vercenter; font_color 0xFFF0E0C0; }
	window { class "checkbox"; sid "ID_OPTIONS_C4003"; id 4003; pos 190, 236, 24, 22; }
	window { class "text"; sid "ID_OPTIONS_L4004"; id 94004; str_id "opt_label_grid"; pos 30, 268, 150, 22; nostdbackground; vercenter; font_color 0xFFF0E0C0; }
	window { class "list"; sid "ID_OPTIONS_C4004"; id 4004; pos 190, 268, 170, 60; backcolor 0xC0101820; border; text_color 0xFFF0E0C0; }
	window { class "text"; sid "ID_OPTIONS_L4005"; id 94005; str_id "opt_label_auto_track"; pos 30, 338, 150, 22; nostdbackground; vercenter; font_color 0xFFF0E0C0; }
	window { class "checkbox"; sid "ID_OPTIONS_C4005"; id 4005; pos 190, 338, 24, 22; }
	window { class "text"; sid "ID_OPTIONS_L4006"; id 94006; str_id "opt_label_kinematics"; pos 30, 370, 150, 22; nostdbackground; vercenter; font_color 0xFFF0E0C0; }
	window { class "checkbox"; sid "ID_OPTIONS_C4006"; id 4006; pos 190, 370, 24, 22; }
	window { class "text"; sid "ID_OPTIONS_L4007"; id 94007; str_id "opt_label_arena_path"; pos 30, 402, 150, 22; nostdbackground; vercenter; font_color 0xFFF0E0C0; }
	window { class "checkbox"; sid "ID_OPTIONS_C4007"; id 4007; pos 190, 402, 24, 22; }
	window { class "text"; sid "ID_OPTIONS_L4008"; id 94008; str_id "opt_label_camera_preset"; pos 400, 96, 150, 22; nostdbackground; vercenter; font_color 0xFFF0E0C0; }
	window { class "list"; sid "ID_OPTIONS_C4008"; id 4008; pos 560, 96, 170, 60; backcolor 0xC0101820; border; text_color 0xFFF0E0C0; }
	window { class "button"; sid "ID_OPTIONS_B1"; id 1; str_id "str_defaults"; pos 30, 480, 160, 40; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "button"; sid "ID_OPTIONS_B2"; id 2; str_id "str_apply"; pos 210, 480, 160, 40; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "button"; sid "ID_OPTIONS_B3"; id 3; str_id "str_ok"; pos 390, 480, 160, 40; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "button"; sid "ID_OPTIONS_B4"; id 4; str_id "str_cancel"; pos 570, 480, 160, 40; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
}
