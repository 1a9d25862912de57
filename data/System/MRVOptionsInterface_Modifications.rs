// The options screen, page 4 (modifications): the five page buttons (1000-5000),
// defaults (1), apply (2), ok (3), cancel (4), and the page's controls by
// window id. Lists answer their selected line, check boxes whether they
// are checked, sliders their position 0..1.

window
{
	class "zpwndstd";
	sid "ID_OPTIONS_MODIFICATIONS";
	id 904;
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
	window { class "list"; sid "ID_OPTIONS_MODS"; id 5001; pos 30, 96, 330, 330; backcolor 0xC0101820; border; text_color 0xFFF0E0C0; }
	window { class "list"; sid "ID_OPTIONS_MOD_TEXT"; id 5004; pos 380, 96, 350, 270; backcolor 0x80101820; text_color 0xFFF0E0C0; }
	window { class "text"; sid "ID_OPTIONS_MOD_STATE"; id 5003; pos 380, 386, 170, 40; nostdbackground; vercenter; font_color 0xFFF0E0C0; }
	window { class "button"; sid "ID_OPTIONS_MOD_TOGGLE"; id 5002; str_id "opt_mod_toggle"; pos 560, 386, 170, 40; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "button"; sid "ID_OPTIONS_B1"; id 1; str_id "str_defaults"; pos 30, 480, 160, 40; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "button"; sid "ID_OPTIONS_B2"; id 2; str_id "str_apply"; pos 210, 480, 160, 40; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "button"; sid "ID_OPTIONS_B3"; id 3; str_id "str_ok"; pos 390, 480, 160, 40; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "button"; sid "ID_OPTIONS_B4"; id 4; str_id "str_cancel"; pos 570, 480, 160, 40; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
}
