// The battle HUD. Top left: the preview frame (1022). Top right: the battle
// log (1028). Middle: the hint line (1030) and the cover answers (1020
// accept, 1021 decline). Right edge: the button column (1100) with the game
// menu (1101), help (90310), automatic battle (1006), grid (1007), health
// bars (1031), options (1026, showing the panel 1027 with automatic cover
// 1023, cinematic camera 1024 and camera tracking 1025), inventory (1009),
// hidden battle (1010), retreat (1011) and the item-use buttons (1018
// cancel, 1019 area). Above the pane: the action frame (1043) with pass
// (1042) and end of activity (1044). Bottom: the pane frame (1033) with the
// leaders' portraits (1016 attacker, 1017 defender), the panel row's
// template (1015) and the pane switch (1032). The turn clocks (1102
// attacker, 1103 defender) with their pause buttons (34264503, 34264504,
// and 34264502 between them) and the network windows (1106, 1107, the chat
// host 1108, the chat toggle 1112) sit at the top middle.

#define AR_BUTTON_BACK "Resources\Interface\Gui\button.t"
#define AR_BUTTON_DOWN "Resources\Interface\Gui\button_down.t"

window
{
	class "zpwndstd";
	sid "ID_AR_PREVIEW";
	id 1022;
	pos 10, 10, 360, 64;
	backcolor 0xC0E8DCC0;
	border;
	noparent;
	makewindow;
}

window
{
	class "text";
	sid "ID_AR_LOG";
	id 1028;
	pos 880, 10, 280, 116;
	backcolor 0xA0101820;
	multiline;
	font "std_normal";
	font_color 0xFFF0E0C0;
	noparent;
	makewindow;
}

window
{
	class "text";
	sid "ID_AR_HINT";
	id 1030;
	pos 290, 640, 700, 32;
	nostdbackground;
	calign;
	font "std_large";
	font_color 0x00FFE080;
	noparent;
	makewindow;
}

window { class "button"; sid "ID_AR_COVER_YES"; id 1020; pos 520, 580, 110, 36; tex_background AR_BUTTON_BACK; tex_background_active AR_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "Cover"; noparent; makewindow; }
window { class "button"; sid "ID_AR_COVER_NO"; id 1021; pos 650, 580, 110, 36; tex_background AR_BUTTON_BACK; tex_background_active AR_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "No cover"; noparent; makewindow; }

window
{
	class "zpwndstd";
	sid "ID_AR_BUTTONS";
	id 1100;
	pos 1170, 10, 100, 470;
	backcolor 0xA0182430;
	border;
	noparent;
	makewindow;

	window { class "button"; sid "ID_AR_MENU"; id 1101; pos 5, 5, 90, 32; tex_background AR_BUTTON_BACK; tex_background_active AR_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "Menu"; }
	window { class "button"; sid "ID_AR_HELP"; id 90310; pos 5, 42, 90, 32; tex_background AR_BUTTON_BACK; tex_background_active AR_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "Help"; }
	window { class "button"; sid "ID_AR_AUTO"; id 1006; pos 5, 79, 90, 32; tex_background AR_BUTTON_BACK; tex_background_active AR_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "Auto"; }
	window { class "button"; sid "ID_AR_GRID"; id 1007; pos 5, 116, 90, 32; tex_background AR_BUTTON_BACK; tex_background_active AR_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "Grid"; }
	window { class "button"; sid "ID_AR_BARS"; id 1031; pos 5, 153, 90, 32; tex_background AR_BUTTON_BACK; tex_background_active AR_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "Bars"; }
	window { class "button"; sid "ID_AR_OPTIONS"; id 1026; pos 5, 190, 90, 32; tex_background AR_BUTTON_BACK; tex_background_active AR_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "Options"; }
	window { class "button"; sid "ID_AR_INVENTORY"; id 1009; pos 5, 227, 90, 32; tex_background AR_BUTTON_BACK; tex_background_active AR_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "Items"; }
	window { class "button"; sid "ID_AR_HIDDEN"; id 1010; pos 5, 264, 90, 32; tex_background AR_BUTTON_BACK; tex_background_active AR_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "Hide"; }
	window { class "button"; sid "ID_AR_RETREAT"; id 1011; pos 5, 301, 90, 32; tex_background AR_BUTTON_BACK; tex_background_active AR_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "Retreat"; }
	window { class "button"; sid "ID_AR_ITEM_CANCEL"; id 1018; pos 5, 338, 90, 32; tex_background AR_BUTTON_BACK; tex_background_active AR_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "Cancel"; }
	window { class "button"; sid "ID_AR_ITEM_AREA"; id 1019; pos 5, 375, 90, 32; tex_background AR_BUTTON_BACK; tex_background_active AR_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "Area"; }
}

window
{
	class "zpwndstd";
	sid "ID_AR_OPTIONS_PANEL";
	id 1027;
	pos 1020, 190, 140, 120;
	backcolor 0xD0182430;
	border;
	noparent;
	makewindow;

	window { class "button"; sid "ID_AR_AUTO_COVER"; id 1023; pos 5, 5, 130, 32; tex_background AR_BUTTON_BACK; tex_background_active AR_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "Auto cover"; }
	window { class "button"; sid "ID_AR_CINEMATIC"; id 1024; pos 5, 43, 130, 32; tex_background AR_BUTTON_BACK; tex_background_active AR_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "Cinematic"; }
	window { class "button"; sid "ID_AR_TRACK"; id 1025; pos 5, 81, 130, 32; tex_background AR_BUTTON_BACK; tex_background_active AR_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "Tracking"; }
}

window
{
	class "zpwndstd";
	sid "ID_AR_ACTIONS";
	id 1043;
	pos 1030, 700, 240, 48;
	backcolor 0xA0182430;
	border;
	noparent;
	makewindow;

	window { class "button"; sid "ID_AR_PASS"; id 1042; pos 6, 6, 110, 36; tex_background AR_BUTTON_BACK; tex_background_active AR_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "Pass"; }
	window { class "button"; sid "ID_AR_END"; id 1044; pos 124, 6, 110, 36; tex_background AR_BUTTON_BACK; tex_background_active AR_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "End"; }
}

window
{
	class "zpwndstd";
	sid "ID_AR_TIMER";
	id 1106;
	pos 440, 10, 400, 40;
	backcolor 0xA0182430;
	border;
	noparent;
	makewindow;

	window { class "text"; sid "ID_AR_CLOCK_LEFT"; id 1102; pos 10, 6, 120, 28; nostdbackground; calign; font_color 0xFFFFFFFF; }
	window { class "button"; sid "ID_AR_PAUSE_LEFT"; id 34264503; pos 136, 4, 40, 32; tex_background AR_BUTTON_BACK; tex_background_active AR_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "II"; }
	window { class "button"; sid "ID_AR_PAUSE"; id 34264502; pos 180, 4, 40, 32; tex_background AR_BUTTON_BACK; tex_background_active AR_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "II"; }
	window { class "button"; sid "ID_AR_PAUSE_RIGHT"; id 34264504; pos 224, 4, 40, 32; tex_background AR_BUTTON_BACK; tex_background_active AR_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "II"; }
	window { class "text"; sid "ID_AR_CLOCK_RIGHT"; id 1103; pos 270, 6, 120, 28; nostdbackground; calign; font_color 0xFFFFFFFF; }
}

window
{
	class "zpwndstd";
	sid "ID_AR_CHAT";
	id 1107;
	pos 10, 500, 360, 180;
	backcolor 0xA0101820;
	border;
	noparent;
	makewindow;

	window { class "zpwndstd"; sid "ID_AR_CHAT_VIEW"; id 1108; pos 5, 5, 350, 130; nostdbackground; }
	window { class "button"; sid "ID_AR_CHAT_TOGGLE"; id 1112; pos 5, 140, 90, 34; tex_background AR_BUTTON_BACK; tex_background_active AR_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "Chat"; }
}

window
{
	class "zpwndstd";
	sid "ID_AR_PANE_FRAME";
	id 1033;
	pos 0, 832, 150, 192;
	backcolor 0xD0182430;
	border;
	noparent;
	makewindow;

	window { class "zpwndstd"; sid "ID_AR_ATTACKER"; id 1016; pos 8, 20, 64, 64; backcolor 0xFF203040; }
	window { class "zpwndstd"; sid "ID_AR_DEFENDER"; id 1017; pos 78, 20, 64, 64; backcolor 0xFF402020; }
	window { class "text"; sid "ID_AR_VERSUS"; id 1034; pos 8, 92, 134, 24; nostdbackground; calign; font_color 0xFFFFE080; text "vs"; }
}

window
{
	class "zpwndstd";
	sid "ID_AR_PANEL_ROW";
	id 1015;
	pos 170, 866, 1000, 128;
	nostdbackground;
	noparent;
	makewindow;
}

window
{
	class "button";
	sid "ID_AR_PANE_SWITCH";
	id 1032;
	pos 1206, 866, 64, 128;
	tex_background "resources\Interface\arena\bottom_panel_right_side_dead.t";
	noparent;
	makewindow;
}
