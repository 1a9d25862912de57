// The chat panel of a running network game, loaded by the arena screen with
// its own windows. The chat view finds the children of the panel by id:
// 1109 the chat lines, 1111 the input line, 1110 the mark shown while the
// input has the focus. The panel slides up from below its place.

window
{
	class "zpwndstd";
	sid "ID_CHATVIEW_PANEL";
	id 1108;
	pos 8, 700, 520, 220;
	backcolor 0xD0182028;
	border;
	noparent;
	makewindow;

	window { class "chat"; sid "ID_CHATVIEW_LINES"; id 1109; pos 8, 8, 504, 168; font_color 0xFFFFFFFF; }
	window { class "zpwndstd"; sid "ID_CHATVIEW_FOCUS"; id 1110; pos 6, 182, 508, 32; backcolor 0xFF806020; }
	window { class "edit"; sid "ID_CHATVIEW_INPUT"; id 1111; pos 8, 184, 504, 28; backcolor 0xFF101820; border;
		text_color 0xFFFFFFFF; }
}
