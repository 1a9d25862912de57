// The world-map skill menu: the frame (6990) that grows by one row height
// per skill row, the window below the rows (6992), the use (6993) and close
// (6995) buttons, and the bottom edge (6994). The rows come from
// MRVSkillInterface_Button.rs, one copy per row.

window
{
	class "zpwndstd";
	sid "ID_SKILLMENU";
	id 6990;
	pos 490, 400, 300, 110;
	backcolor 0xE0182430;
	border;
	noparent;
	makewindow;

	window { class "text"; sid "ID_SKILLMENU_TITLE"; id 6991; str_id "skill_menu_title"; pos 10, 0, 280, 12; nostdbackground; calign; font_color 0xFFFFE080; }
	window { class "zpwndstd"; sid "ID_SKILLMENU_BELOW"; id 6992; pos 10, 14, 280, 40; nostdbackground;
		window { class "button"; sid "ID_SKILLMENU_USE"; id 6993; str_id "skill_menu_use"; pos 10, 2, 120, 36; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
		window { class "button"; sid "ID_SKILLMENU_CLOSE"; id 6995; str_id "skill_menu_close"; pos 150, 2, 120, 36; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	}
	window { class "zpwndstd"; sid "ID_SKILLMENU_BOTTOM"; id 6994; pos 0, 96, 296, 10; backcolor 0xFF303848; }
}
