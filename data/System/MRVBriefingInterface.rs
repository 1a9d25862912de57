// The briefing page: the background (121210), the self-drawn text area
// (121212) and the button that ends it (121213).

window
{
	class "zpwndstd";
	sid "ID_BRIEFING";
	id 121210;
	pos 0, 0, 1280, 1024;
	backcolor 0xFF101820;
	noparent;
	makewindow;

	window { class "zpwndstd"; sid "ID_BRIEFING_TEXT"; id 121212; pos 240, 160, 800, 640; backcolor 0xC0E8DCC0; }
	window { class "button"; sid "ID_BRIEFING_CLOSE"; id 121213; str_id "MsgBox_Ok"; pos 540, 860, 200, 44; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
}
