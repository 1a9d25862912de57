// A panel of the sample panel stack: its header strip is the open/closed
// switch, and under it a note and a button.

window
{
	class "zpwndstd";
	sid "ID_PANEL_A";
	id 620;
	pos 0, 0, 300, 150;
	backcolor 0xFF405868;
	window { class "button"; sid "ID_PANEL_A_SWITCH"; id 621; winstyle "button"; title "Panel A"; pos 0, 0, 300, 28; flip; }
	window { class "zpwndstd"; sid "ID_PANEL_A_NOTE"; id 622; pos 16, 44, 160, 80; border; backcolor 0xFFB08040; }
	window { class "button"; sid "ID_PANEL_A_GO"; id 623; winstyle "button"; title "Go"; pos 196, 64, 80, 40; }
}
