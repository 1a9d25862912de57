// The mission end screen: continue (2001), the defeat and victory titles
// (2002, 2003), the details panel (2005) and its toggle (2006), the name
// panel's button (2007), the statistics of the five races (2011-2075:
// column by tens, race row by units), the background (2170), the load-game
// button (2171), the name panel (2180) with its button (2181) and field
// (2182), and the achievement slots (2201-2235).

window
{
	class "zpwndstd";
	sid "ID_MISSIONEND";
	id 2000;
	pos 0, 0, 1280, 1024;
	backcolor 0xFF101820;
	noparent;
	makewindow;

	window { class "zpwndstd"; sid "ID_ME_BACK"; id 2170; pos 0, 0, 1280, 1024; tex_background "Resources\Interface\MissionEnd\back_neutral.t"; }
	window { class "text"; sid "ID_ME_DEFEAT"; id 2002; str_id "str_defeat"; pos 340, 80, 600, 60; nostdbackground; calign; vercenter;
		font "std_bold"; font_color 0xFFE04030; }
	window { class "text"; sid "ID_ME_VICTORY"; id 2003; str_id "str_victory"; pos 340, 80, 600, 60; nostdbackground; calign; vercenter;
		font "std_bold"; font_color 0xFFF0D060; }
	window { class "zpwndstd"; sid "ID_ME_TABLE"; id 2004; pos 240, 200, 800, 260; backcolor 0xC0101820; border;
		window { class "text"; sid "ID_ME_HEAD0"; id 2090; str_id "me_turns"; pos 150, 10, 90, 30; nostdbackground; calign; font_color 0xFFF0E0C0; }
		window { class "text"; sid "ID_ME_HEAD1"; id 2091; str_id "me_gold"; pos 242, 10, 90, 30; nostdbackground; calign; font_color 0xFFF0E0C0; }
		window { class "text"; sid "ID_ME_HEAD2"; id 2092; str_id "me_stone"; pos 334, 10, 90, 30; nostdbackground; calign; font_color 0xFFF0E0C0; }
		window { class "text"; sid "ID_ME_HEAD3"; id 2093; str_id "me_towns"; pos 426, 10, 90, 30; nostdbackground; calign; font_color 0xFFF0E0C0; }
		window { class "text"; sid "ID_ME_HEAD4"; id 2094; str_id "me_terrain"; pos 518, 10, 90, 30; nostdbackground; calign; font_color 0xFFF0E0C0; }
		window { class "text"; sid "ID_ME_HEAD5"; id 2095; str_id "me_dungeons"; pos 610, 10, 90, 30; nostdbackground; calign; font_color 0xFFF0E0C0; }
		window { class "text"; sid "ID_ME_HEAD6"; id 2096; str_id "me_treasures"; pos 702, 10, 90, 30; nostdbackground; calign; font_color 0xFFF0E0C0; }
		window { class "text"; sid "ID_ME_RACE0"; id 2080; str_id "race_empire"; pos 10, 50, 130, 30; nostdbackground; vercenter; font_color 0xFFF0E0C0; }
		window { class "text"; sid "ID_ME_S2011"; id 2011; pos 150, 50, 90, 30; nostdbackground; calign; vercenter; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_ME_S2021"; id 2021; pos 242, 50, 90, 30; nostdbackground; calign; vercenter; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_ME_S2031"; id 2031; pos 334, 50, 90, 30; nostdbackground; calign; vercenter; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_ME_S2041"; id 2041; pos 426, 50, 90, 30; nostdbackground; calign; vercenter; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_ME_S2051"; id 2051; pos 518, 50, 90, 30; nostdbackground; calign; vercenter; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_ME_S2061"; id 2061; pos 610, 50, 90, 30; nostdbackground; calign; vercenter; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_ME_S2071"; id 2071; pos 702, 50, 90, 30; nostdbackground; calign; vercenter; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_ME_RACE1"; id 2081; str_id "race_elves"; pos 10, 90, 130, 30; nostdbackground; vercenter; font_color 0xFFF0E0C0; }
		window { class "text"; sid "ID_ME_S2012"; id 2012; pos 150, 90, 90, 30; nostdbackground; calign; vercenter; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_ME_S2022"; id 2022; pos 242, 90, 90, 30; nostdbackground; calign; vercenter; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_ME_S2032"; id 2032; pos 334, 90, 90, 30; nostdbackground; calign; vercenter; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_ME_S2042"; id 2042; pos 426, 90, 90, 30; nostdbackground; calign; vercenter; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_ME_S2052"; id 2052; pos 518, 90, 90, 30; nostdbackground; calign; vercenter; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_ME_S2062"; id 2062; pos 610, 90, 90, 30; nostdbackground; calign; vercenter; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_ME_S2072"; id 2072; pos 702, 90, 90, 30; nostdbackground; calign; vercenter; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_ME_RACE2"; id 2082; str_id "race_legions"; pos 10, 130, 130, 30; nostdbackground; vercenter; font_color 0xFFF0E0C0; }
		window { class "text"; sid "ID_ME_S2013"; id 2013; pos 150, 130, 90, 30; nostdbackground; calign; vercenter; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_ME_S2023"; id 2023; pos 242, 130, 90, 30; nostdbackground; calign; vercenter; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_ME_S2033"; id 2033; pos 334, 130, 90, 30; nostdbackground; calign; vercenter; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_ME_S2043"; id 2043; pos 426, 130, 90, 30; nostdbackground; calign; vercenter; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_ME_S2053"; id 2053; pos 518, 130, 90, 30; nostdbackground; calign; vercenter; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_ME_S2063"; id 2063; pos 610, 130, 90, 30; nostdbackground; calign; vercenter; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_ME_S2073"; id 2073; pos 702, 130, 90, 30; nostdbackground; calign; vercenter; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_ME_RACE3"; id 2083; str_id "race_dwarves"; pos 10, 170, 130, 30; nostdbackground; vercenter; font_color 0xFFF0E0C0; }
		window { class "text"; sid "ID_ME_S2014"; id 2014; pos 150, 170, 90, 30; nostdbackground; calign; vercenter; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_ME_S2024"; id 2024; pos 242, 170, 90, 30; nostdbackground; calign; vercenter; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_ME_S2034"; id 2034; pos 334, 170, 90, 30; nostdbackground; calign; vercenter; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_ME_S2044"; id 2044; pos 426, 170, 90, 30; nostdbackground; calign; vercenter; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_ME_S2054"; id 2054; pos 518, 170, 90, 30; nostdbackground; calign; vercenter; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_ME_S2064"; id 2064; pos 610, 170, 90, 30; nostdbackground; calign; vercenter; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_ME_S2074"; id 2074; pos 702, 170, 90, 30; nostdbackground; calign; vercenter; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_ME_RACE4"; id 2084; str_id "race_undead"; pos 10, 210, 130, 30; nostdbackground; vercenter; font_color 0xFFF0E0C0; }
		window { class "text"; sid "ID_ME_S2015"; id 2015; pos 150, 210, 90, 30; nostdbackground; calign; vercenter; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_ME_S2025"; id 2025; pos 242, 210, 90, 30; nostdbackground; calign; vercenter; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_ME_S2035"; id 2035; pos 334, 210, 90, 30; nostdbackground; calign; vercenter; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_ME_S2045"; id 2045; pos 426, 210, 90, 30; nostdbackground; calign; vercenter; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_ME_S2055"; id 2055; pos 518, 210, 90, 30; nostdbackground; calign; vercenter; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_ME_S2065"; id 2065; pos 610, 210, 90, 30; nostdbackground; calign; vercenter; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_ME_S2075"; id 2075; pos 702, 210, 90, 30; nostdbackground; calign; vercenter; font_color 0xFFFFFFFF; }
	}
	window { class "zpwndstd"; sid "ID_ME_DETAILS"; id 2005; pos 240, 480, 800, 200; backcolor 0xC0101820; border;
		window { class "zpwndstd"; sid "ID_ME_ACH2201"; id 2201; pos 10, 10, 40, 40; nostdbackground; }
		window { class "zpwndstd"; sid "ID_ME_ACH2202"; id 2202; pos 53, 10, 40, 40; nostdbackground; }
		window { class "zpwndstd"; sid "ID_ME_ACH2203"; id 2203; pos 96, 10, 40, 40; nostdbackground; }
		window { class "zpwndstd"; sid "ID_ME_ACH2204"; id 2204; pos 139, 10, 40, 40; nostdbackground; }
		window { class "zpwndstd"; sid "ID_ME_ACH2205"; id 2205; pos 182, 10, 40, 40; nostdbackground; }
		window { class "zpwndstd"; sid "ID_ME_ACH2206"; id 2206; pos 225, 10, 40, 40; nostdbackground; }
		window { class "zpwndstd"; sid "ID_ME_ACH2207"; id 2207; pos 268, 10, 40, 40; nostdbackground; }
		window { class "zpwndstd"; sid "ID_ME_ACH2208"; id 2208; pos 311, 10, 40, 40; nostdbackground; }
		window { class "zpwndstd"; sid "ID_ME_ACH2209"; id 2209; pos 354, 10, 40, 40; nostdbackground; }
		window { class "zpwndstd"; sid "ID_ME_ACH2210"; id 2210; pos 397, 10, 40, 40; nostdbackground; }
		window { class "zpwndstd"; sid "ID_ME_ACH2211"; id 2211; pos 440, 10, 40, 40; nostdbackground; }
		window { class "zpwndstd"; sid "ID_ME_ACH2212"; id 2212; pos 483, 10, 40, 40; nostdbackground; }
		window { class "zpwndstd"; sid "ID_ME_ACH2213"; id 2213; pos 526, 10, 40, 40; nostdbackground; }
		window { class "zpwndstd"; sid "ID_ME_ACH2214"; id 2214; pos 569, 10, 40, 40; nostdbackground; }
		window { class "zpwndstd"; sid "ID_ME_ACH2215"; id 2215; pos 612, 10, 40, 40; nostdbackground; }
		window { class "zpwndstd"; sid "ID_ME_ACH2216"; id 2216; pos 655, 10, 40, 40; nostdbackground; }
		window { class "zpwndstd"; sid "ID_ME_ACH2217"; id 2217; pos 698, 10, 40, 40; nostdbackground; }
		window { class "zpwndstd"; sid "ID_ME_ACH2218"; id 2218; pos 741, 10, 40, 40; nostdbackground; }
		window { class "zpwndstd"; sid "ID_ME_ACH2219"; id 2219; pos 10, 60, 40, 40; nostdbackground; }
		window { class "zpwndstd"; sid "ID_ME_ACH2220"; id 2220; pos 53, 60, 40, 40; nostdbackground; }
		window { class "zpwndstd"; sid "ID_ME_ACH2221"; id 2221; pos 96, 60, 40, 40; nostdbackground; }
		window { class "zpwndstd"; sid "ID_ME_ACH2222"; id 2222; pos 139, 60, 40, 40; nostdbackground; }
		window { class "zpwndstd"; sid "ID_ME_ACH2223"; id 2223; pos 182, 60, 40, 40; nostdbackground; }
		window { class "zpwndstd"; sid "ID_ME_ACH2224"; id 2224; pos 225, 60, 40, 40; nostdbackground; }
		window { class "zpwndstd"; sid "ID_ME_ACH2225"; id 2225; pos 268, 60, 40, 40; nostdbackground; }
		window { class "zpwndstd"; sid "ID_ME_ACH2226"; id 2226; pos 311, 60, 40, 40; nostdbackground; }
		window { class "zpwndstd"; sid "ID_ME_ACH2227"; id 2227; pos 354, 60, 40, 40; nostdbackground; }
		window { class "zpwndstd"; sid "ID_ME_ACH2228"; id 2228; pos 397, 60, 40, 40; nostdbackground; }
		window { class "zpwndstd"; sid "ID_ME_ACH2229"; id 2229; pos 440, 60, 40, 40; nostdbackground; }
		window { class "zpwndstd"; sid "ID_ME_ACH2230"; id 2230; pos 483, 60, 40, 40; nostdbackground; }
		window { class "zpwndstd"; sid "ID_ME_ACH2231"; id 2231; pos 526, 60, 40, 40; nostdbackground; }
		window { class "zpwndstd"; sid "ID_ME_ACH2232"; id 2232; pos 569, 60, 40, 40; nostdbackground; }
		window { class "zpwndstd"; sid "ID_ME_ACH2233"; id 2233; pos 612, 60, 40, 40; nostdbackground; }
		window { class "zpwndstd"; sid "ID_ME_ACH2234"; id 2234; pos 655, 60, 40, 40; nostdbackground; }
		window { class "zpwndstd"; sid "ID_ME_ACH2235"; id 2235; pos 698, 60, 40, 40; nostdbackground; }
	}
	window { class "button"; sid "ID_ME_CONTINUE"; id 2001; pos 540, 900, 200, 44; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "button"; sid "ID_ME_TOGGLE"; id 2006; str_id "me_details"; pos 240, 900, 200, 44; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "button"; sid "ID_ME_LOAD"; id 2171; str_id "gm_load"; pos 840, 900, 200, 44; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "button"; sid "ID_ME_NAME"; id 2007; str_id "me_name"; pos 1060, 900, 180, 44; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "zpwndstd"; sid "ID_ME_NAMEPANEL"; id 2180; pos 440, 700, 400, 140; backcolor 0xF0203040; border;
		window { class "edit"; sid "ID_ME_NAMEFIELD"; id 2182; pos 20, 20, 360, 26; backcolor 0xFF101820; border; text_color 0xFFFFFFFF; }
		window { class "button"; sid "ID_ME_NAMEOK"; id 2181; str_id "str_ok"; pos 120, 70, 160, 44; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	}
}
