// The main menu's network page: find a game (1017), create a game (1018),
// return to the lobby left by a restart (1020), load a network game (1021,
// enabled only with a network save) and back (1000).

window
{
	class "zpwndstd";
	sid "ID_MAINMENU_MULTIPLAYER_PAGE";
	id 1102;
	pos 500, 380, 280, 400;
	backcolor 0xC0182430;
	noparent;
	makewindow;

	window { class "button"; sid "ID_MAINMENU_SEARCH"; id 1017; str_id "mm_search_game"; pos 40, 30, 200, 44; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "button"; sid "ID_MAINMENU_CREATE"; id 1018; str_id "mm_create_game"; pos 40, 90, 200, 44; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "button"; sid "ID_MAINMENU_RETURN"; id 1020; str_id "mm_return_lobby"; pos 40, 150, 200, 44; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "button"; sid "ID_MAINMENU_LOADNET"; id 1021; str_id "mm_load_network"; pos 40, 210, 200, 44; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "button"; sid "ID_MAINMENU_NET_BACK"; id 1000; str_id "mm_back"; pos 40, 320, 200, 44; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
}
