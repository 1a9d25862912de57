// The options screen, page 0 (video): the five page buttons (1000-5000),
// defaults (1), apply (2), ok (3), cancel (4), and the page's controls by
// window id. Lists answer their selected line, check boxes whether they
// are checked, sliders their position 0..1.

window
{
	class "zpwndstd";
	sid "ID_OPTIONS_VIDEO";
	id 900;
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
	window { class "text"; sid "ID_OPTIONS_L1001"; id 91001; str_id "opt_label_preset"; pos 30, 96, 150, 22; nostdbackground; vercenter; font_color 0xFFF0E0C0; }
	window { class "list"; sid "ID_OPTIONS_C1001"; id 1001; pos 190, 96, 170, 96; backcolor 0xC0101820; border; text_color 0xFFF0E0C0; }
	window { class "text"; sid "ID_OPTIONS_L1002"; id 91002; str_id "opt_label_resolution"; pos 30, 202, 150, 22; nostdbackground; vercenter; font_color 0xFFF0E0C0; }
	window { class "list"; sid "ID_OPTIONS_C1002"; id 1002; pos 190, 202, 170, 78; backcolor 0xC0101820; border; text_color 0xFFF0E0C0; }
	window { class "text"; sid "ID_OPTIONS_L1004"; id 91004; str_id "opt_label_texture_a"; pos 30, 290, 150, 22; nostdbackground; vercenter; font_color 0xFFF0E0C0; }
	window { class "list"; sid "ID_OPTIONS_C1004"; id 1004; pos 190, 290, 170, 78; backcolor 0xC0101820; border; text_color 0xFFF0E0C0; }
	window { class "text"; sid "ID_OPTIONS_L1003"; id 91003; str_id "opt_label_texture_b"; pos 30, 378, 150, 22; nostdbackground; vercenter; font_color 0xFFF0E0C0; }
	window { class "list"; sid "ID_OPTIONS_C1003"; id 1003; pos 190, 378, 170, 78; backcolor 0xC0101820; border; text_color 0xFFF0E0C0; }
	window { class "text"; sid "ID_OPTIONS_L1005"; id 91005; str_id "opt_label_shadow"; pos 400, 96, 150, 22; nostdbackground; vercenter; font_color 0xFFF0E0C0; }
	window { class "list"; sid "ID_OPTIONS_C1005"; id 1005; pos 560, 96, 170, 60; backcolor 0xC0101820; border; text_color 0xFFF0E0C0; }
	window { class "text"; sid "ID_OPTIONS_L1011"; id 91011; str_id "opt_label_antialiasing"; pos 400, 166, 150, 22; nostdbackground; vercenter; font_color 0xFFF0E0C0; }
	window { class "list"; sid "ID_OPTIONS_C1011"; id 1011; pos 560, 166, 170, 60; backcolor 0xC0101820; border; text_color 0xFFF0E0C0; }
	window { class "text"; sid "ID_OPTIONS_L1006"; id 91006; str_id "opt_label_fullscreen"; pos 400, 236, 150, 22; nostdbackground; vercenter; font_color 0xFFF0E0C0; }
	window { class "checkbox"; sid "ID_OPTIONS_C1006"; id 1006; pos 560, 236, 24, 22; }
	window { class "text"; sid "ID_OPTIONS_L1008"; id 91008; str_id "opt_label_vsync"; pos 400, 268, 150, 22; nostdbackground; vercenter; font_color 0xFFF0E0C0; }
	window { class "checkbox"; sid "ID_OPTIONS_C1008"; id 1008; pos 560, 268, 24, 22; }
	window { class "text"; sid "ID_OPTIONS_L1012"; id 91012; str_id "opt_label_reflection"; pos 400, 300, 150, 22; nostdbackground; vercenter; font_color 0xFFF0E0C0; }
	window { class "checkbox"; sid "ID_OPTIONS_C1012"; id 1012; pos 560, 300, 24, 22; }
	window { class "text"; sid "ID_OPTIONS_L1010"; id 91010; str_id "opt_label_gamma"; pos 400, 332, 150, 22; nostdbackground; vercenter; font_color 0xFFF0E0C0; }
	window { class "slider3"; sid "ID_OPTIONS_C1010"; id 1010; pos 560, 332, 170, 22; backcolor 0xFF304050;
		slider_left_button_texture "Resources\Interface\Gui\slider_left.t"; slider_right_button_texture "Resources\Interface\Gui\slider_right.t";
		slider_button_texture "Resources\Interface\Gui\slider_thumb.t"; }
	window { class "text"; sid "ID_OPTIONS_L1013"; id 91013; str_id "opt_label_contour"; pos 400, 364, 150, 22; nostdbackground; vercenter; font_color 0xFFF0E0C0; }
	window { class "slider3"; sid "ID_OPTIONS_C1013"; id 1013; pos 560, 364, 170, 22; backcolor 0xFF304050;
		slider_left_button_texture "Resources\Interface\Gui\slider_left.t"; slider_right_button_texture "Resources\Interface\Gui\slider_right.t";
		slider_button_texture "Resources\Interface\Gui\slider_thumb.t"; }
	window { class "button"; sid "ID_OPTIONS_B1"; id 1; str_id "str_defaults"; pos 30, 480, 160, 40; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "button"; sid "ID_OPTIONS_B2"; id 2; str_id "str_apply"; pos 210, 480, 160, 40; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "button"; sid "ID_OPTIONS_B3"; id 3; str_id "str_ok"; pos 390, 480, 160, 40; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "button"; sid "ID_OPTIONS_B4"; id 4; str_id "str_cancel"; pos 570, 480, 160, 40; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
}
