// The network lobby screen, also the hot-seat lobby and the lobby of a loaded
// network game. The screen finds its controls by id: 1000 map picture, 1001
// map list, 1002 mission title, 1003 ready/start, 1004 leave, 1005 chat, 1006
// chat input, 1007 world-map turn time, 1008 battle turn time, 1009 pause
// time, 1010 neutrals control, 1011 access, 1012 invite, 1013 row scroll bar,
// 1014 row container (the rows of MRVNetMissionLobbyInterfaceSlot.rs go
// inside, one row 40 high), 1015 lobby-only frame, 1016 spectators, 1017
// battle duration, 1018 saved-game panel with 1019 its picture and the texts
// 43533535 turn, 43533536 kind, 43533537 mission, 43533538 time, 1020
// difficulty.

#define NML_AI_AVATAR "Resources\Interface\Panels\avatar_ai.t"
#define NML_NO_AVATAR "Resources\Interface\Panels\avatar_none.t"
#define NML_CHANGED_BUTTON_COLOR "0x80808080"
#define NML_CHAT_SYSTEM_COLOR "0xFFFFD060"

window
{
	class "zpwndstd";
	sid "ID_NML";
	id 1099;
	pos 100, 62, 1080, 900;
	tex_background "Resources\Interface\Gui\background.t";
	background_tiling 1;
	backcolor 0xF0203040;
	border;
	movelock;
	noparent;
	makewindow;

	window { class "zpwndstd"; sid "ID_NML_BAND"; id 1098; pos 0, 0, 1080, 36;
		tex_background "Resources\Interface\Panels\panel_common_title_short.t"; }
	window { class "text"; sid "ID_NML_CAPTION"; id 1097; str_id "net_lobby_caption"; pos 0, 0, 1080, 36; nostdbackground; calign; vercenter;
		font "std_bold"; font_color 0xFF302010; }

	window { class "list"; sid "ID_NML_MAPS"; id 1001; pos 20, 52, 300, 240; backcolor 0xC0101820; border; text_color 0xFFF0E0C0; }
	window { class "zpwndstd"; sid "ID_NML_MAP_PICTURE"; id 1000; pos 340, 52, 240, 240; backcolor 0xFF000000; border; }
	window { class "zpwndstd"; sid "ID_NML_SAVE_PANEL"; id 1018; pos 340, 52, 240, 240; backcolor 0xC0101820; border;
		window { class "zpwndstd"; sid "ID_NML_SAVE_PICTURE"; id 1019; pos 10, 10, 220, 120; backcolor 0xFF000000; }
		window { class "text"; sid "ID_NML_SAVE_KIND"; id 43533536; pos 10, 140, 220, 20; nostdbackground; font_color 0xFFF0E0C0; }
		window { class "text"; sid "ID_NML_SAVE_MISSION"; id 43533537; pos 10, 162, 220, 20; nostdbackground; font_color 0xFFF0E0C0; }
		window { class "text"; sid "ID_NML_SAVE_TIME"; id 43533538; pos 10, 184, 220, 20; nostdbackground; font_color 0xFFF0E0C0; }
		window { class "text"; sid "ID_NML_SAVE_TURN"; id 43533535; pos 10, 206, 220, 20; nostdbackground; font_color 0xFFF0E0C0; }
	}
	window { class "text"; sid "ID_NML_TITLE"; id 1002; pos 20, 300, 560, 28; nostdbackground; font "std_bold"; font_color 0xFFF0E0C0; }

	window { class "text"; sid "ID_NML_L_WTURN"; id 1081; str_id "net_opt_wturntime"; pos 600, 52, 220, 28; nostdbackground; font_color 0xFFF0E0C0; }
	window { class "droplist"; sid "ID_NML_WTURN"; id 1007; pos 830, 52, 220, 28; }
	window { class "text"; sid "ID_NML_L_ATURN"; id 1082; str_id "net_opt_aturntime"; pos 600, 86, 220, 28; nostdbackground; font_color 0xFFF0E0C0; }
	window { class "droplist"; sid "ID_NML_ATURN"; id 1008; pos 830, 86, 220, 28; }
	window { class "text"; sid "ID_NML_L_PAUSE"; id 1083; str_id "net_opt_pausetime"; pos 600, 120, 220, 28; nostdbackground; font_color 0xFFF0E0C0; }
	window { class "droplist"; sid "ID_NML_PAUSE"; id 1009; pos 830, 120, 220, 28; }
	window { class "text"; sid "ID_NML_L_DURATION"; id 1084; str_id "net_opt_battleduration"; pos 600, 154, 220, 28; nostdbackground; font_color 0xFFF0E0C0; }
	window { class "droplist"; sid "ID_NML_DURATION"; id 1017; pos 830, 154, 220, 28; }
	window { class "text"; sid "ID_NML_L_SPECTATORS"; id 1085; str_id "net_opt_allowbeholders"; pos 600, 188, 220, 28; nostdbackground; font_color 0xFFF0E0C0; }
	window { class "droplist"; sid "ID_NML_SPECTATORS"; id 1016; pos 830, 188, 220, 28; }
	window { class "text"; sid "ID_NML_L_NEUTRALS"; id 1086; str_id "net_opt_neutralscontrol"; pos 600, 222, 220, 28; nostdbackground; font_color 0xFFF0E0C0; }
	window { class "droplist"; sid "ID_NML_NEUTRALS"; id 1010; pos 830, 222, 220, 28; }
	window { class "text"; sid "ID_NML_L_DIFFICULTY"; id 1087; str_id "net_opt_difficulty"; pos 600, 256, 220, 28; nostdbackground; font_color 0xFFF0E0C0; }
	window { class "droplist"; sid "ID_NML_DIFFICULTY"; id 1020; pos 830, 256, 220, 28; }

	window { class "zpwndstd"; sid "ID_NML_ROWS"; id 1014; pos 20, 340, 1010, 200; backcolor 0x80101820; border; }
	window { class "scroll"; sid "ID_NML_ROW_SCROLL"; id 1013; pos 1034, 340, 20, 200; }

	window { class "zpwndstd"; sid "ID_NML_LOBBY_ONLY"; id 1015; pos 20, 556, 1040, 270; backcolor 0x80101820; border;
		window { class "text"; sid "ID_NML_L_ACCESS"; id 1088; str_id "net_opt_access"; pos 720, 10, 120, 28; nostdbackground; font_color 0xFFF0E0C0; }
	}
	window { class "chat"; sid "ID_NML_CHAT"; id 1005; pos 30, 566, 660, 210; backcolor 0xFF182430; }
	window { class "edit"; sid "ID_NML_CHAT_INPUT"; id 1006; pos 30, 784, 660, 26; }
	window { class "droplist"; sid "ID_NML_ACCESS"; id 1011; pos 860, 566, 180, 28; }
	window { class "button"; sid "ID_NML_INVITE"; id 1012; str_id "net_btn_invite"; pos 860, 610, 180, 40; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }

	window { class "button"; sid "ID_NML_READY"; id 1003; str_id "net_btn_ready"; pos 640, 840, 200, 44; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "button"; sid "ID_NML_LEAVE"; id 1004; str_id "net_btn_leave"; pos 860, 840, 200, 44; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
}
