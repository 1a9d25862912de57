// The save screen: the list of saves (8242329), the name box (6745342),
// save (2342342), delete (3453435) and cancel (1342358); the information
// panel of the selected save: picture (2342343), briefing text (3453434),
// emblem (5645644), game kind (43533536), mission (43533537), save time
// (43533538) and turn (43533535). The screen centres the frame.

window
{
	class "zpwndstd";
	sid "ID_SAVEGAME";
	id 8240000;
	pos 0, 0, 720, 460;
	tex_background "Resources\Interface\Gui\background.t";
	background_tiling 1;
	backcolor 0xF0203040;
	border;
	movelock;
	noparent;
	makewindow;

	window { class "zpwndstd"; sid "ID_SAVEGAME_BAND"; id 8240001; pos 0, 0, 720, 36;
		tex_background "Resources\Interface\Panels\panel_common_title_short.t"; }
	window { class "text"; sid "ID_SAVEGAME_CAPTION"; id 8240002; str_id "gm_save"; pos 0, 0, 720, 36; nostdbackground; calign; vercenter;
		font "std_bold"; font_color 0xFF302010; }
	window { class "list"; sid "ID_SAVEGAME_LIST"; id 8242329; pos 20, 52, 300, 300; backcolor 0xC0101820; border;
		text_color 0xFFF0E0C0; }
	window { class "edit"; sid "ID_SAVEGAME_NAME"; id 6745342; pos 20, 362, 300, 24; backcolor 0xFF101820; border;
		text_color 0xFFFFFFFF; }
	window { class "zpwndstd"; sid "ID_SAVEGAME_PICTURE"; id 2342343; pos 340, 52, 205, 128; backcolor 0xFF000000; border; }
	window { class "zpwndstd"; sid "ID_SAVEGAME_EMBLEM"; id 5645644; pos 560, 52, 64, 64; nostdbackground; }
	window { class "text"; sid "ID_SAVEGAME_KIND"; id 43533536; pos 340, 188, 360, 20; nostdbackground; font_color 0xFFF0E0C0; }
	window { class "text"; sid "ID_SAVEGAME_MISSION"; id 43533537; pos 340, 208, 360, 20; nostdbackground; font_color 0xFFF0E0C0; }
	window { class "text"; sid "ID_SAVEGAME_TIME"; id 43533538; pos 340, 228, 360, 20; nostdbackground; font_color 0xFFF0E0C0; }
	window { class "text"; sid "ID_SAVEGAME_TURN"; id 43533535; pos 340, 248, 360, 20; nostdbackground; font_color 0xFFF0E0C0; }
	window { class "list"; sid "ID_SAVEGAME_TEXT"; id 3453434; pos 340, 272, 360, 114; backcolor 0x80101820; text_color 0xFFF0E0C0; }
	window { class "button"; sid "ID_SAVEGAME_SAVE"; id 2342342; str_id "gm_save"; pos 40, 400, 180, 40; calign;
		tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; }
	window { class "button"; sid "ID_SAVEGAME_DELETE"; id 3453435; str_id "str_delete"; pos 270, 400, 180, 40; calign;
		tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; }
	window { class "button"; sid "ID_SAVEGAME_CANCEL"; id 1342358; str_id "str_cancel"; pos 500, 400, 180, 40; calign;
		tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; }
}
