// The short result screen after a battle won: a banner over the arena with its
// title, above the summary screen that opens with it.

window
{
	class "zpwndstd";
	sid "ID_ARENA_VICTORY";
	id 1000;
	pos 340, 30, 600, 110;
	backcolor 0xC0203018;
	border;
	noparent;
	makewindow;

	window { class "text"; sid "ID_ARV_TITLE"; id 1001; str_id "str_arena_victory"; pos 0, 0, 600, 110; nostdbackground; calign; vercenter; font "std_bold"; font_color 0xFFF0D060; }
}
