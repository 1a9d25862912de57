// The colour selector's layout: the saturation/value map (1100), the hue
// strip (1101), the red, green and blue fields (1102 to 1104) and the swatch
// (1105) under a framed window, the first one built.

window
{
	class "zpwndstd";
	sid "ID_COLOUR";
	id 1099;
	winstyle "framed_panel";
	title "Colour";
	pos 100, 100, 320, 390;
	caption;
	border;
	closeicon;
	makewindow;

	window { class "colormap"; sid "ID_COLOUR_MAP"; id 1100; border; pos 4, 4, 270, 270; }
	window { class "colorscroll"; sid "ID_COLOUR_HUE"; id 1101; border; pos 282, 4, 20, 270; }
	window { class "edit"; sid "ID_COLOUR_RED"; id 1102; digital; pos 4, 282, 94, 24; }
	window { class "edit"; sid "ID_COLOUR_GREEN"; id 1103; digital; pos 106, 282, 94, 24; }
	window { class "edit"; sid "ID_COLOUR_BLUE"; id 1104; digital; pos 208, 282, 94, 24; }
	window { class "zpwndstd"; sid "ID_COLOUR_SWATCH"; id 1105; border; invborder; pos 4, 314, 298, 36; }
}
