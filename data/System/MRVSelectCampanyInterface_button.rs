// The campaign selection's back (5004) and start (5005) buttons.

window
{
	class "zpwndstd";
	sid "ID_SELECTCAMPANY_BUTTONS";
	id 5007;
	pos 440, 880, 400, 80;
	backcolor 0xC0182430;
	noparent;
	makewindow;

	window { class "button"; sid "ID_SELECTCAMPANY_BACK"; id 5004; str_id "mm_back"; pos 20, 18, 170, 44; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "button"; sid "ID_SELECTCAMPANY_START"; id 5005; str_id "sc_start"; pos 210, 18, 170, 44; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
}
