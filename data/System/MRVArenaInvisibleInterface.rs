// The stand-in for the battle HUD while a battle runs unseen here: one
// status window (its first window), drawn every frame, that shows the
// pictures the game sends it.

window
{
	class "zpwndstd";
	sid "ID_ARENA_INVISIBLE";
	id 1000;
	pos 390, 420, 500, 120;
	backcolor 0xE0101820;
	border;
	noparent;
	makewindow;

	window { class "text"; sid "ID_AI_TEXT"; id 1001; str_id "str_battle_unseen"; pos 0, 0, 500, 120; nostdbackground; calign; vercenter; font "std_bold"; font_color 0xFFF0E0C0; }
}
