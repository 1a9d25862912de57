// The message box with yes (answer 1) and no (answer 0).
// The screen finds its windows by id: 10004 the caption, 10005 the text,
// 10006 the picture (without one the text widens into its place).

window
{
	class "zpwndstd";
	sid "ID_MSGBOX";
	id 10007;
	pos 400, 392, 480, 240;
	tex_background "Resources\Interface\Gui\background.t";
	background_tiling 1;
	backcolor 0xFF203040;
	border;
	movelock;
	noparent;
	makewindow;

	window { class "zpwndstd"; sid "ID_MSGBOX_BAND"; id 10009; pos 0, 0, 480, 36;
		tex_background "Resources\Interface\Panels\panel_common_title_short.t"; }
	window { class "text"; sid "ID_MSGBOX_CAPTION"; id 10004; pos 0, 0, 480, 36; nostdbackground; calign; vercenter;
		font "std_bold"; font_color 0xFF302010; }
	window { class "zpwndstd"; sid "ID_MSGBOX_PICTURE"; id 10006; pos 20, 52, 96, 96; }
	window { class "text"; sid "ID_MSGBOX_TEXT"; id 10005; pos 132, 52, 328, 112; nostdbackground; multiline;
		font_color 0xFFF0E0C0; }
	window { class "button"; sid "ID_MSGBOX_YES"; id 10000; str_id "MsgBox_Yes"; pos 100, 180, 120, 40; calign;
		tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; }
	window { class "button"; sid "ID_MSGBOX_NO"; id 10002; str_id "MsgBox_No"; pos 260, 180, 120, 40; calign;
		tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; }
}
