// The skill grid screen: frame (1000) with the caption (1002), the points
// left (1003), the skill grid of the unit (1001) and the buttons accept
// (1004), cancel (1005) and help (1006).

window
{
	class "zpwndstd";
	sid "ID_SG_FRAME";
	id 1000;
	pos 300, 150, 680, 620;
	backcolor 0xE8182430;
	border;
	noparent;
	makewindow;

	window { class "text"; sid "ID_SG_CAPTION"; id 1002; pos 16, 12, 648, 26; nostdbackground; calign; font_color 0xFFFFE080; }
	window { class "text"; sid "ID_SG_POINTS"; id 1003; pos 16, 44, 648, 22; nostdbackground; font_color 0xFFFFFFFF; }
	window { class "kvgrid"; sid "ID_SG_GRID"; id 1001; pos 16, 74, 648, 480; }
	window { class "button"; sid "ID_SG_ACCEPT"; id 1004; pos 16, 568, 200, 36; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "Accept"; }
	window { class "button"; sid "ID_SG_CANCEL"; id 1005; pos 240, 568, 200, 36; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "Cancel"; }
	window { class "button"; sid "ID_SG_HELP"; id 1006; pos 464, 568, 200, 36; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "Help"; }
}
