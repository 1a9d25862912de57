// The item-found panel of the world map: a short notice below the top bar
// (4402) with its close button (4400, the core's command that closes the
// panel).

window
{
	class "zpwndstd";
	sid "ID_ITEMFOUND";
	id 4401;
	pos 490, 96, 300, 64;
	backcolor 0xE0182430;
	border;
	noparent;
	makewindow;

	window { class "text"; sid "ID_ITEMFOUND_TEXT"; id 4402; str_id "str_item_found"; pos 10, 10, 240, 44; nostdbackground; multiline; font_color 0xFFE0E0E0; }
	window { class "button"; sid "ID_ITEMFOUND_CLOSE"; id 4400; title "X"; pos 264, 8, 28, 28; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
}
