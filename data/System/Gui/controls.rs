// The sample value controls: a step slider, a range slider, a styled slider
// in the "slider_h" style and a vertical one with its pictures given here,
// progress bars with and without a bar texture, an option grid, a button
// shelf, a pad strip, a panel stack of panel_a.rs and panel_b.rs, a UV tile
// picker on the sample atlas and a video window. Ranges, values, panels and
// options are set by messages (controls_events.txt), as a screen's code would.

window
{
	class "zpwndstd";
	sid "ID_CONTROLS";
	id 600;
	winstyle "framed_panel";
	title "Controls";
	pos 40, 40, 1180, 900;
	caption;
	border;
	noparent;
	makewindow;

	window { class "slider"; sid "ID_C_STEP"; id 601; pos 40, 40, 300, 24; }
	window { class "slider2"; sid "ID_C_RANGE"; id 602; pos 40, 90, 300, 24; }
	window { class "slider3"; sid "ID_C_STYLED"; id 603; winstyle "slider_h"; pos 80, 160, 400, 20; }
	window
	{
		class "slider3";
		sid "ID_C_STYLED_V";
		id 604;
		pos 540, 40, 20, 320;
		slider_left_button_texture "Resources\Interface\Gui\slider_left.t";
		slider_right_button_texture "Resources\Interface\Gui\slider_right.t";
		slider_button_texture "Resources\Interface\Gui\slider_thumb.t";
	}
	window { class "progress"; sid "ID_C_PROGRESS"; id 605; pos 40, 220, 300, 24; }
	window { class "progress"; sid "ID_C_PROGRESS_TEX"; id 606; pos 40, 260, 300, 24; }
	window { class "radiobutton"; sid "ID_C_OPTIONS"; id 607; pos 40, 310, 300, 80; }
	window { class "shelf"; sid "ID_C_SHELF"; id 608; pos 40, 420, 300, 40; }
	window { class "scrollpadx"; sid "ID_C_PAD"; id 609; pos 40, 500, 300, 32; }
	window { class "minimap"; sid "ID_C_MINIMAP"; id 610; pos 360, 420, 140, 140; }
	window { class "scroll"; sid "ID_C_PANELS"; id 611; pos 620, 40, 320, 420; backcolor 0xFF203040; }
	window { class "uvtile"; sid "ID_C_UVTILE"; id 612; pos 40, 580, 256, 256; }
	window { class "zpwndvideo"; sid "ID_C_VIDEO"; id 613; pos 360, 580, 347, 217; }
}
