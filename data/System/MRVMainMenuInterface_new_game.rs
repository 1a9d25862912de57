// The main menu's new-game page: hot-seat game (1013), campaign (1010),
// network games (1016) and back (1009).

window
{
	class "zpwndstd";
	sid "ID_MAINMENU_NEWGAME_PAGE";
	id 1101;
	pos 500, 380, 280, 340;
	backcolor 0xC0182430;
	noparent;
	makewindow;

	window { class "button"; sid "ID_MAINMENU_CAMPAIGN"; id 1010; str_id "mm_campaign"; pos 40, 90, 200, 44; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "button"; sid "ID_MAINMENU_HOTSEAT"; id 1013; str_id "mm_hotseat"; pos 40, 30, 200, 44; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "button"; sid "ID_MAINMENU_NETWORK"; id 1016; str_id "mm_network"; pos 40, 150, 200, 44; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "button"; sid "ID_MAINMENU_BACK"; id 1009; str_id "mm_back"; pos 40, 260, 200, 44; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
}
