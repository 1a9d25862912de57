// The options screen, page 1 (sound): the five page buttons (1000-5000),
// defaults (1), apply (2), ok (3), cancel (4), and the page's controls by
// window id. Lists answer their selected line, check boxes whether they
// are checked, sliders their position 0..1.

window
{
	class "zpwndstd";
	sid "ID_OPTIONS_SOUND";
	id 901;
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
	window { class "text"; sid "ID_OPTIONS_L2001"; id 92001; str_id "opt_label_music"; pos 30, 96, 150, 22; nostdbackground; vercenter; font_color 0xFFF0E0C0; }
	window { class "slider3"; sid "ID_OPTIONS_C2001"; id 2001; pos 190, 96, 170, 22; backcolor 0xFF304050;
		slider_left_button_texture "Resources\Interface\Gui\slider_left.t"; slider_right_button_texture "Resources\Interface\Gui\slider_right.t";
		slider_button_texture "Resources\Interface\Gui\slider_thumb.t"; }
	window { class "text"; sid "ID_OPTIONS_L2002"; id 92002; str_id "opt_label_sound"; pos 30, 128, 150, 22; nostdbackground; vercenter; font_color 0xFFF0E0C0; }
	window { class "slider3"; sid "ID_OPTIONS_C2002"; id 2002; pos 190, 128, 170, 22; backcolor 0xFF304050;
		slider_left_button_texture "Resources\Interface\Gui\slider_left.t"; slider_right_button_texture "Resources\Interface\Gui\slider_right.t";
		slider_button_texture "Resources\Interface\Gui\slider_thumb.t"; }
	window { class "text"; sid "ID_OPTIONS_L2003"; id 92003; str_id "opt_label_voice"; pos 30, 160, 150, 22; nostdbackground; vercenter; font_color 0xFFF0E0C0; }
	window { class "slider3"; sid "ID_OPTIONS_C2003"; id 2003; pos 190, 160, 170, 22; backcolor 0xFF304050;
		slider_left_button_texture "Resources\Interface\Gui\slider_left.t"; slider_right_button_texture "Resources\Interface\Gui\slider_right.t";
		slider_button_texture "Resources\Interface\Gui\slider_thumb.t"; }
	window { class "text"; sid "ID_OPTIONS_L2004"; id 92004; str_id "opt_label_ambient"; pos 30, 192, 150, 22; nostdbackground; vercenter; font_color 0xFFF0E0C0; }
	window { class "slider3"; sid "ID_OPTIONS_C2004"; id 2004; pos 190, 192, 170, 22; backcolor 0xFF304050;
		slider_left_button_texture "Resources\Interface\Gui\slider_left.t"; slider_right_button_texture "Resources\Interface\Gui\slider_right.t";
		slider_button_texture "Resources\Interface\Gui\slider_thumb.t"; }
	window { class "text"; sid "ID_OPTIONS_L2005"; id 92005; str_id "opt_label_unit_sounds"; pos 30, 224, 150, 22; nostdbackground; vercenter; font_color 0xFFF0E0C0; }
	window { class "checkbox"; sid "ID_OPTIONS_C2005"; id 2005; pos 190, 224, 24, 22; }
	window { class "text"; sid "ID_OPTIONS_L2006"; id 92006; str_id "opt_label_no_sound"; pos 30, 256, 150, 22; nostdbackground; vercenter; font_color 0xFFF0E0C0; }
	window { class "checkbox"; sid "ID_OPTIONS_C2006"; id 2006; pos 190, 256, 24, 22; }
	window { class "text"; sid "ID_OPTIONS_L2007"; id 92007; str_id "opt_label_music_decoding"; pos 30, 288, 150, 22; nostdbackground; vercenter; font_color 0xFFF0E0C0; }
	window { class "list"; sid "ID_OPTIONS_C2007"; id 2007; pos 190, 288, 170, 42; backcolor 0xC0101820; border; text_color 0xFFF0E0C0; }
	window { class "button"; sid "ID_OPTIONS_B1"; id 1; str_id "str_defaults"; pos 30, 480, 160, 40; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "button"; sid "ID_OPTIONS_B2"; id 2; str_id "str_apply"; pos 210, 480, 160, 40; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "button"; sid "ID_OPTIONS_B3"; id 3; str_id "str_ok"; pos 390, 480, 160, 40; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "button"; sid "ID_OPTIONS_B4"; id 4; str_id "str_cancel"; pos 570, 480, 160, 40; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
}
