// A second panel of the sample panel stack: a switch strip and a progress
// bar under it.

window
{
	class "zpwndstd";
	sid "ID_PANEL_B";
	id 630;
	pos 0, 0, 300, 120;
	backcolor 0xFF506040;
	window { class "button"; sid "ID_PANEL_B_SWITCH"; id 631; winstyle "button"; title "Panel B"; pos 0, 0, 300, 28; flip; }
	window { class "progress"; sid "ID_PANEL_B_BAR"; id 632; pos 16, 56, 260, 24; }
}
