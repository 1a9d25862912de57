// The leader name dialog: the edit box (1092) with OK (1090) and Cancel
// (1091).

window
{
	class "zpwndstd";
	sid "ID_LN_FRAME";
	id 1089;
	pos 440, 420, 400, 160;
	backcolor 0xF0182430;
	border;
	noparent;
	makewindow;

	window { class "text"; pos 20, 14, 360, 24; nostdbackground; calign; font_color 0xFFFFE080; text "Name the new leader"; }
	window { class "edit"; sid "ID_LN_EDIT"; id 1092; pos 40, 50, 320, 28; backcolor 0xFF101820; border;
		text_color 0xFFFFFFFF; }
	window { class "button"; sid "ID_LN_OK"; id 1090; pos 40, 100, 150, 40; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "OK"; }
	window { class "button"; sid "ID_LN_CANCEL"; id 1091; pos 210, 100, 150, 40; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "Cancel"; }
}
