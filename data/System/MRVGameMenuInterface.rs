// The in-game menu: back to the game (6757575), save (6046566), load
// (6135577), options (6132550), restart the map (6224589), exit to the main
// menu (6224588). The screen centres the frame.

window
{
	class "zpwndstd";
	sid "ID_GAMEMENU";
	id 6000000;
	pos 0, 0, 300, 420;
	backcolor 0xE0182430;
	border;
	noparent;
	makewindow;

	window { class "button"; sid "ID_GAMEMENU_BACK"; id 6757575; str_id "gm_back"; pos 40, 24, 220, 44; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "button"; sid "ID_GAMEMENU_SAVE"; id 6046566; str_id "gm_save"; pos 40, 88, 220, 44; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "button"; sid "ID_GAMEMENU_LOAD"; id 6135577; str_id "gm_load"; pos 40, 152, 220, 44; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "button"; sid "ID_GAMEMENU_OPTIONS"; id 6132550; str_id "mm_options"; pos 40, 216, 220, 44; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "button"; sid "ID_GAMEMENU_RESTART"; id 6224589; str_id "gm_restart"; pos 40, 280, 220, 44; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "button"; sid "ID_GAMEMENU_EXIT"; id 6224588; str_id "gm_exit"; pos 40, 344, 220, 44; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
}
