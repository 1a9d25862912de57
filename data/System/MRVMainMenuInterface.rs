// The main menu's first page: new game (1000), load game (1001, enabled only
// with a saved game), options (1002), credits (1003), quit (1004), and the
// version text (1008, a child of the page's first window).

window
{
	class "zpwndstd";
	sid "ID_MAINMENU_PAGE";
	id 1100;
	pos 500, 380, 280, 400;
	backcolor 0xC0182430;
	noparent;
	makewindow;

	window { class "button"; sid "ID_MAINMENU_NEWGAME"; id 1000; str_id "mm_new_game"; pos 40, 30, 200, 44; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "button"; sid "ID_MAINMENU_LOADGAME"; id 1001; str_id "mm_load_game"; pos 40, 90, 200, 44; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "button"; sid "ID_MAINMENU_OPTIONS"; id 1002; str_id "mm_options"; pos 40, 150, 200, 44; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "button"; sid "ID_MAINMENU_CREDITS"; id 1003; str_id "mm_credits"; pos 40, 210, 200, 44; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "button"; sid "ID_MAINMENU_QUIT"; id 1004; str_id "mm_quit"; pos 40, 270, 200, 44; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "text"; sid "ID_MAINMENU_VERSION"; id 1008; pos 20, 350, 240, 30; nostdbackground; calign;
		font_color 0xFFC0C0A0; }
}
