// The arena inventory: the item grid (1000) with its scroll bar (1002), the
// use points left (1016) and the close button (1001).

window
{
	class "zpwndstd";
	sid "ID_ARENA_INVENTORY";
	id 1010;
	pos 830, 250, 330, 400;
	backcolor 0xE0101820;
	border;
	noparent;
	makewindow;

	window { class "text"; sid "ID_AI_TITLE"; id 1011; str_id "str_ai_title"; pos 0, 6, 330, 30; nostdbackground; calign; vercenter; font "std_bold"; font_color 0xFFF0D060; }
	window { class "windowsfield"; sid "ID_AI_GRID"; id 1000; pos 15, 40, 300, 225; backcolor 0x80101820; grid_dimension 4, 3; }
	window { class "slider3"; sid "ID_AI_SCROLL"; id 1002; pos 15, 272, 300, 24; }
	window { class "text"; sid "ID_AI_POINTS"; id 1016; pos 15, 304, 300, 30; nostdbackground; calign; vercenter; font_color 0xFFF0E0C0; }
	window { class "button"; sid "ID_AI_CLOSE"; id 1001; pos 95, 345, 140, 40; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; str_id "str_ai_close"; }
}
