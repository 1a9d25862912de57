// The world-map HUD. Bottom panel (1130): the resources with their income,
// the leader selector and party bar, the town selector, the action buttons and
// the minimap; the sliding panel (1131) with the daytime sign; the turn-owner
// banner; the network panel (chat 2008, player list 2101, switch 2100) that
// only network games show.

// Chat colours and icons of the network panel, one per race.
#define CHAT_COLOR_SYSTEM "0xFFFF00FF"
#define CHAT_COLOR_NEUTRAL "0xFFC0C0C0"
#define CHAT_COLOR_EMPIRE "0xFF6080FF"
#define CHAT_COLOR_ELVES "0xFF60FF80"
#define CHAT_COLOR_LEGIONS "0xFFFF6040"
#define CHAT_COLOR_DWARVES "0xFFFFC040"
#define CHAT_COLOR_UNDEAD "0xFFB080FF"
#define CHAT_ICON_EMPIRE "Resources\Interface\Icons\empire_leader.t"
#define CHAT_ICON_ELVES "Resources\Interface\Icons\elves_leader.t"
#define CHAT_ICON_LEGIONS "Resources\Interface\Icons\demons_leader.t"

window
{
	class "zpwndstd";
	sid "ID_WM_MAIN";
	id 1130;
	pos 0, 900, 1280, 124;
	backcolor 0xE0182430;
	noparent;
	makewindow;

	window { class "text"; sid "ID_WM_GOLD"; id 1103; pos 10, 8, 36, 20; nostdbackground; font_color 0xFFFFE080; }
	window { class "text"; sid "ID_WM_GOLD_INCOME"; id 2001; pos 46, 8, 44, 20; nostdbackground; font_color 0xFF80FF80; }
	window { class "text"; sid "ID_WM_GOLD_ROW2"; id 1703; pos 10, 30, 36, 20; nostdbackground; }
	window { class "text"; sid "ID_WM_STONE"; id 1104; pos 94, 8, 36, 20; nostdbackground; font_color 0xFFFFE080; }
	window { class "text"; sid "ID_WM_STONE_INCOME"; id 2002; pos 130, 8, 44, 20; nostdbackground; font_color 0xFF80FF80; }
	window { class "text"; sid "ID_WM_STONE_ROW2"; id 1704; pos 94, 30, 36, 20; nostdbackground; }
	window { class "text"; sid "ID_WM_MIRA"; id 1105; pos 178, 8, 36, 20; nostdbackground; font_color 0xFFFFE080; }
	window { class "text"; sid "ID_WM_MIRA_ROW2"; id 1705; pos 178, 30, 36, 20; nostdbackground; }
	window { class "text"; sid "ID_WM_LIFE"; id 1106; pos 262, 8, 36, 20; nostdbackground; font_color 0xFFFFE080; }
	window { class "text"; sid "ID_WM_LIFE_INCOME"; id 2003; pos 298, 8, 44, 20; nostdbackground; font_color 0xFF80FF80; }
	window { class "text"; sid "ID_WM_LIFE_ROW2"; id 1706; pos 262, 30, 36, 20; nostdbackground; }
	window { class "text"; sid "ID_WM_INFERNAL"; id 1107; pos 346, 8, 36, 20; nostdbackground; font_color 0xFFFFE080; }
	window { class "text"; sid "ID_WM_INFERNAL_INCOME"; id 2004; pos 382, 8, 44, 20; nostdbackground; font_color 0xFF80FF80; }
	window { class "text"; sid "ID_WM_INFERNAL_ROW2"; id 1707; pos 346, 30, 36, 20; nostdbackground; }
	window { class "text"; sid "ID_WM_GROVE"; id 1108; pos 430, 8, 36, 20; nostdbackground; font_color 0xFFFFE080; }
	window { class "text"; sid "ID_WM_GROVE_INCOME"; id 2005; pos 466, 8, 44, 20; nostdbackground; font_color 0xFF80FF80; }
	window { class "text"; sid "ID_WM_GROVE_ROW2"; id 1708; pos 430, 30, 36, 20; nostdbackground; }
	window { class "text"; sid "ID_WM_RUNSTONE"; id 1709; pos 514, 8, 36, 20; nostdbackground; font_color 0xFFFFE080; }
	window { class "text"; sid "ID_WM_RUNSTONE_INCOME"; id 2006; pos 550, 8, 44, 20; nostdbackground; font_color 0xFF80FF80; }
	window { class "text"; sid "ID_WM_RUNSTONE_ROW2"; id 1711; pos 514, 30, 36, 20; nostdbackground; }
	window { class "text"; sid "ID_WM_DEATH"; id 1710; pos 598, 8, 36, 20; nostdbackground; font_color 0xFFFFE080; }
	window { class "text"; sid "ID_WM_DEATH_INCOME"; id 2007; pos 634, 8, 44, 20; nostdbackground; font_color 0xFF80FF80; }
	window { class "text"; sid "ID_WM_DEATH_ROW2"; id 1712; pos 598, 30, 36, 20; nostdbackground; }
	window { class "text"; sid "ID_WM_ROW2_TITLE"; id 1702; pos 690, 30, 40, 20; nostdbackground; }
	window { class "uniticon3"; sid "ID_WM_LEADER_PREV"; id 1512; pos 10, 40, 48, 48;  }
	window { class "uniticon3"; sid "ID_WM_LEADER"; id 1510; pos 62, 34, 60, 60;  }
	window { class "uniticon3"; sid "ID_WM_LEADER_NEXT"; id 1511; pos 126, 40, 48, 48;  }
	window { class "text"; sid "ID_WM_LEADER_NAME"; id 1513; pos 10, 96, 170, 20; nostdbackground; calign; font_color 0xFFFFFFFF; }
	window { class "zpwndstd"; sid "ID_WM_HIDDEN"; id 1505; pos 0, 0, 4, 4;  }
	window { class "uniticon3"; sid "ID_WM_PARTY_0"; id 1520; pos 190, 56, 34, 34;  }
	window { class "uniticon3"; sid "ID_WM_PARTY_1"; id 1521; pos 228, 56, 34, 34;  }
	window { class "uniticon3"; sid "ID_WM_PARTY_2"; id 1522; pos 266, 56, 34, 34;  }
	window { class "uniticon3"; sid "ID_WM_PARTY_3"; id 1523; pos 304, 56, 34, 34;  }
	window { class "uniticon3"; sid "ID_WM_PARTY_4"; id 1524; pos 342, 56, 34, 34;  }
	window { class "uniticon3"; sid "ID_WM_PARTY_5"; id 1525; pos 380, 56, 34, 34;  }
	window { class "uniticon3"; sid "ID_WM_PARTY_6"; id 1526; pos 418, 56, 34, 34;  }
	window { class "uniticon3"; sid "ID_WM_PARTY_7"; id 1527; pos 456, 56, 34, 34;  }
	window { class "uniticon3"; sid "ID_WM_PARTY_8"; id 1528; pos 494, 56, 34, 34;  }
	window { class "button"; sid "ID_WM_TOWN_PREV"; id 1532; pos 540, 60, 24, 30; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "<"; }
	window { class "button"; sid "ID_WM_TOWN"; id 1530; pos 566, 60, 140, 30; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "button"; sid "ID_WM_TOWN_NEXT"; id 1531; pos 708, 60, 24, 30; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text ">"; }
	window { class "button"; sid "ID_WM_SKILLS"; id 1110; pos 740, 8, 64, 36; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "Skills"; }
	window { class "button"; sid "ID_WM_SPELLS"; id 1111; pos 806, 8, 64, 36; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "Spells"; }
	window { class "button"; sid "ID_WM_RUNES"; id 1134; pos 872, 8, 64, 36; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "Runes"; }
	window { class "button"; sid "ID_WM_PARTY"; id 1114; pos 938, 8, 64, 36; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "Party"; }
	window { class "button"; sid "ID_WM_EQUIP"; id 1118; pos 1004, 8, 64, 36; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "Equip"; }
	window { class "button"; sid "ID_WM_CONTINUE"; id 1121; pos 1070, 8, 64, 36; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "Go on"; }
	window { class "button"; sid "ID_WM_LEAVE"; id 1132; pos 1136, 8, 64, 36; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "Leave"; }
	window { class "button"; sid "ID_WM_TOWNVIEW"; id 1133; pos 1202, 8, 64, 36; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "Town"; }
	window { class "button"; sid "ID_WM_TRADE"; id 1602; pos 740, 48, 64, 36; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "Trade"; }
	window { class "button"; sid "ID_WM_TRADE_OFF"; id 1603; pos 740, 48, 64, 36; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "Trade"; }
	window { class "button"; sid "ID_WM_JOURNAL"; id 1713; pos 872, 48, 64, 36; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "Journal"; }
	window { class "button"; sid "ID_WM_HELP"; id 1612; pos 938, 48, 64, 36; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "Help"; }
	window { class "button"; sid "ID_WM_GUARDIANS"; id 1800; pos 1004, 48, 64, 36; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "Guard"; }
	window { class "button"; sid "ID_WM_FOG"; id 1115; pos 1070, 48, 64, 36; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "Fog"; }
	window { class "button"; sid "ID_WM_MENU"; id 1551; pos 1136, 48, 64, 36; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "Menu"; }
	window { class "button"; sid "ID_WM_ENDTURN"; id 1112; pos 1202, 48, 64, 36; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "End turn"; }
	window { class "button"; sid "ID_WM_TOGGLE_A"; id 1119; pos 1210, 92, 24, 20; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "button"; sid "ID_WM_TOGGLE_B"; id 1120; pos 1238, 92, 24, 20; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
}

window
{
	class "zpwndstd";
	sid "ID_WM_SLIDEPANEL";
	id 1131;
	pos 0, 630, 240, 264;
	backcolor 0xC0182430;
	noparent;
	makewindow;

	window { class "zpwndstd"; sid "ID_WM_MINIMAP"; id 1101; pos 10, 10, 180, 180; backcolor 0xFF203020; border; }
	window { class "button"; sid "ID_WM_DAYTIME"; id 1601; pos 26, 196, 128, 64; calign; font_color 0xFFFFFFFF; }
	window { class "button"; sid "ID_WM_SLIDE"; id 1550; pos 196, 10, 40, 40; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "<>"; }
}

window
{
	class "zpwndstd";
	sid "ID_WM_BANNER";
	id 1135;
	pos 490, 10, 320, 100;
	backcolor 0xC0301810;
	noparent;
	makewindow;

	window { class "text"; sid "ID_WM_BANNER_NAME"; id 1600; pos 10, 70, 300, 24; nostdbackground; calign; font_color 0xFFFFFFFF; }
}

window
{
	class "zpwndstd";
	sid "ID_WM_TURN_OWNER";
	id 1113;
	pos 490, 120, 320, 30;
	nostdbackground;
	noparent;
	makewindow;


}

window
{
	class "zpwndstd";
	sid "ID_WM_NET_PAGES";
	id 1140;
	pos 970, 660, 300, 30;
	nostdbackground;
	noparent;
	makewindow;

	window { class "button"; sid "ID_WM_NET_SWITCH"; id 2100; pos 0, 0, 120, 24; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "Chat"; }
	window { class "zpwndstd"; sid "ID_WM_NET_UNUSED"; id 2009; pos 0, 0, 4, 4;  }
}

window
{
	class "zpwndstd";
	sid "ID_WM_NET_CHAT";
	id 2008;
	pos 970, 700, 300, 160;
	backcolor 0xA0101010;
	noparent;
	makewindow;

	window { class "chat"; sid "ID_WM_CHAT_LIST"; id 2010; pos 0, 0, 280, 130; font_color 0xFFFFFFFF; }
	window { class "edit"; sid "ID_WM_CHAT_EDIT"; id 2011; pos 0, 134, 280, 22;  }
	window { class "zpwndstd"; sid "ID_WM_CHAT_SCROLL"; id 2012; pos 284, 0, 16, 130;  }
}

window
{
	class "zpwndstd";
	sid "ID_WM_NET_PLAYERS";
	id 2101;
	pos 970, 700, 300, 160;
	backcolor 0xA0101010;
	noparent;
	makewindow;

	window { class "zpwndstd"; sid "ID_WM_PLAYER_ICON_0"; id 2200; pos 0, 0, 26, 26;  }
	window { class "text"; sid "ID_WM_PLAYER_NAME_0"; id 2210; pos 30, 0, 170, 26; nostdbackground; font_color 0xFFFFFFFF; }
	window { class "button"; sid "ID_WM_PLAYER_INFO_0"; id 2220; pos 204, 0, 40, 26; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "?"; }
	window { class "button"; sid "ID_WM_PLAYER_KICK_0"; id 2230; pos 248, 0, 50, 26; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "Kick"; }
	window { class "zpwndstd"; sid "ID_WM_PLAYER_ICON_1"; id 2201; pos 0, 30, 26, 26;  }
	window { class "text"; sid "ID_WM_PLAYER_NAME_1"; id 2211; pos 30, 30, 170, 26; nostdbackground; font_color 0xFFFFFFFF; }
	window { class "button"; sid "ID_WM_PLAYER_INFO_1"; id 2221; pos 204, 30, 40, 26; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "?"; }
	window { class "button"; sid "ID_WM_PLAYER_KICK_1"; id 2231; pos 248, 30, 50, 26; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "Kick"; }
	window { class "zpwndstd"; sid "ID_WM_PLAYER_ICON_2"; id 2202; pos 0, 60, 26, 26;  }
	window { class "text"; sid "ID_WM_PLAYER_NAME_2"; id 2212; pos 30, 60, 170, 26; nostdbackground; font_color 0xFFFFFFFF; }
	window { class "button"; sid "ID_WM_PLAYER_INFO_2"; id 2222; pos 204, 60, 40, 26; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "?"; }
	window { class "button"; sid "ID_WM_PLAYER_KICK_2"; id 2232; pos 248, 60, 50, 26; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "Kick"; }
	window { class "zpwndstd"; sid "ID_WM_PLAYER_ICON_3"; id 2203; pos 0, 90, 26, 26;  }
	window { class "text"; sid "ID_WM_PLAYER_NAME_3"; id 2213; pos 30, 90, 170, 26; nostdbackground; font_color 0xFFFFFFFF; }
	window { class "button"; sid "ID_WM_PLAYER_INFO_3"; id 2223; pos 204, 90, 40, 26; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "?"; }
	window { class "button"; sid "ID_WM_PLAYER_KICK_3"; id 2233; pos 248, 90, 50, 26; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "Kick"; }
	window { class "zpwndstd"; sid "ID_WM_PLAYER_ICON_4"; id 2204; pos 0, 120, 26, 26;  }
	window { class "text"; sid "ID_WM_PLAYER_NAME_4"; id 2214; pos 30, 120, 170, 26; nostdbackground; font_color 0xFFFFFFFF; }
	window { class "button"; sid "ID_WM_PLAYER_INFO_4"; id 2224; pos 204, 120, 40, 26; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "?"; }
	window { class "button"; sid "ID_WM_PLAYER_KICK_4"; id 2234; pos 248, 120, 50, 26; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "Kick"; }
}
