// The in-game menu of network games: back (6757575), save (6046566),
// options (6132550), invite (6224590), exit to the main menu (6224588).

window
{
	class "zpwndstd";
	sid "ID_GAMEMENU_MPL";
	id 6000001;
	pos 0, 0, 300, 356;
	backcolor 0xE0182430;
	border;
	noparent;
	makewindow;

	window { class "button"; sid "ID_GAMEMENU_MPL_BACK"; id 6757575; str_id "gm_back"; pos 40, 24, 220, 44; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "button"; sid "ID_GAMEMENU_MPL_SAVE"; id 6046566; str_id "gm_save"; pos 40, 88, 220, 44; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "button"; sid "ID_GAMEMENU_MPL_OPTIONS"; id 6132550; str_id "mm_options"; pos 40, 152, 220, 44; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "button"; sid "ID_GAMEMENU_MPL_INVITE"; id 6224590; str_id "gm_invite"; pos 40, 216, 220, 44; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "button"; sid "ID_GAMEMENU_MPL_EXIT"; id 6224588; str_id "gm_exit"; pos 40, 280, 220, 44; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
}
