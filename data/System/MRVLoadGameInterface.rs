// The load screen: the list of saves (16464232), load (24234234) and
// cancel (14234232); the information panel of the selected save: picture
// (22342342), briefing text (43533534), emblem (95645644), game kind
// (43533536), mission (43533537), save time (43533538) and turn (43533535).
// The screen centres the frame.

window
{
	class "zpwndstd";
	sid "ID_LOADGAME";
	id 16460000;
	pos 0, 0, 720, 460;
	tex_background "Resources\Interface\Gui\background.t";
	background_tiling 1;
	backcolor 0xF0203040;
	border;
	movelock;
	noparent;
	makewindow;

	window { class "zpwndstd"; sid "ID_LOADGAME_BAND"; id 16460001; pos 0, 0, 720, 36;
		tex_background "Resources\Interface\Panels\panel_common_title_short.t"; }
	window { class "text"; sid "ID_LOADGAME_CAPTION"; id 16460002; str_id "gm_load"; pos 0, 0, 720, 36; nostdbackground; calign; vercenter;
		font "std_bold"; font_color 0xFF302010; }
	window { class "list"; sid "ID_LOADGAME_LIST"; id 16464232; pos 20, 52, 300, 334; backcolor 0xC0101820; border;
		text_color 0xFFF0E0C0; }
	window { class "zpwndstd"; sid "ID_LOADGAME_PICTURE"; id 22342342; pos 340, 52, 205, 128; backcolor 0xFF000000; border; }
	window { class "zpwndstd"; sid "ID_LOADGAME_EMBLEM"; id 95645644; pos 560, 52, 64, 64; nostdbackground; }
	window { class "text"; sid "ID_LOADGAME_KIND"; id 43533536; pos 340, 188, 360, 20; nostdbackground; font_color 0xFFF0E0C0; }
	window { class "text"; sid "ID_LOADGAME_MISSION"; id 43533537; pos 340, 208, 360, 20; nostdbackground; font_color 0xFFF0E0C0; }
	window { class "text"; sid "ID_LOADGAME_TIME"; id 43533538; pos 340, 228, 360, 20; nostdbackground; font_color 0xFFF0E0C0; }
	window { class "text"; sid "ID_LOADGAME_TURN"; id 43533535; pos 340, 248, 360, 20; nostdbackground; font_color 0xFFF0E0C0; }
	window { class "list"; sid "ID_LOADGAME_TEXT"; id 43533534; pos 340, 272, 360, 114; backcolor 0x80101820; text_color 0xFFF0E0C0; }
	window { class "button"; sid "ID_LOADGAME_LOAD"; id 24234234; str_id "gm_load"; pos 150, 400, 180, 40; calign;
		tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; }
	window { class "button"; sid "ID_LOADGAME_CANCEL"; id 14234232; str_id "str_cancel"; pos 390, 400, 180, 40; calign;
		tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; }
}
