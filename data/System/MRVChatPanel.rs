// The chat panel of a running network game, loaded by the arena screen with
// its own windows. The chat view finds the children of the panel by id:
// 1109 the chat lines, 1111 the input line, 1110 the mark shown while the
// input has the focus. The panel slides up from below its place. The
// colours of the lines: the lobby's notices and each race's players.

#define CHAT_COLOR_SYSTEM "0xFFFF00FF"
#define CHAT_COLOR_NEUTRAL "0xFFC0C0C0"
#define CHAT_COLOR_EMPIRE "0xFF6080FF"
#define CHAT_COLOR_ELVES "0xFF60FF80"
#define CHAT_COLOR_LEGIONS "0xFFFF6040"
#define CHAT_COLOR_DWARVES "0xFFFFC040"
#define CHAT_COLOR_UNDEAD "0xFFB080FF"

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

	window { class "chat"; sid "ID_CHATVIEW_LINES"; id 1109; pos 8, 8, 504, 168; backcolor 0xFF101820; font_color 0xFFFFFFFF;
		rcdata "window{ class zpwnd; pos 0, 0, 504, 18; window{ class text; id 1234562; pos 4, 0, 100, 18; nostdbackground; } window{ class text; id 1234561; multiline; pos 4, 0, 496, 18; nostdbackground; } }"; }
	window { class "zpwndstd"; sid "ID_CHATVIEW_FOCUS"; id 1110; pos 6, 182, 508, 32; backcolor 0xFF806020; }
	window { class "edit"; sid "ID_CHATVIEW_INPUT"; id 1111; pos 8, 184, 504, 28; backcolor 0xFF101820; border;
		text_color 0xFFFFFFFF; }
}
