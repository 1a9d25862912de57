// The hire screen: the tabs of leaders (1002), units (1003) and veterans
// (1004), five rows of candidates (icon 2100+r, price 2200+r, name 2300+r,
// background 2400+r) with their scroll bar (1015), the selected candidate's
// name (1110), portrait (1111) and stat lines (7000..), the side's gold
// (1041), hire (1001) and close (1000).

window
{
	class "zpwndstd";
	sid "ID_TH_FRAME";
	id 1099;
	pos 240, 140, 800, 700;
	backcolor 0xF0182430;
	border;
	noparent;
	makewindow;

	window { class "button"; sid "ID_TH_TAB_LEADERS"; id 1002; pos 20, 16, 150, 40; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "Leaders"; }
	window { class "button"; sid "ID_TH_TAB_UNITS"; id 1003; pos 180, 16, 150, 40; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "Units"; }
	window { class "button"; sid "ID_TH_TAB_VETERANS"; id 1004; pos 340, 16, 150, 40; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "Veterans"; }
	window { class "text"; pos 520, 24, 80, 24; nostdbackground; font_color 0xFFB0C0D0; text "Gold"; }
	window { class "text"; sid "ID_TH_GOLD"; id 1041; pos 600, 24, 180, 24; nostdbackground; font_color 0xFFFFE080; }
	window { class "zpwndstd"; sid "ID_TH_ROW0"; id 2400; pos 20, 76, 400, 88; backcolor 0xFF304050;
		window { class "zpwndstd"; sid "ID_TH_ICON0"; id 2100; pos 4, 4, 80, 80; backcolor 0xFF203040; }
		window { class "text"; sid "ID_TH_NAME0"; id 2300; pos 96, 12, 200, 24; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_TH_PRICE0"; id 2200; pos 96, 48, 200, 24; nostdbackground; font_color 0xFFFFE080; }
	}
	window { class "zpwndstd"; sid "ID_TH_ROW1"; id 2401; pos 20, 172, 400, 88; backcolor 0xFF304050;
		window { class "zpwndstd"; sid "ID_TH_ICON1"; id 2101; pos 4, 4, 80, 80; backcolor 0xFF203040; }
		window { class "text"; sid "ID_TH_NAME1"; id 2301; pos 96, 12, 200, 24; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_TH_PRICE1"; id 2201; pos 96, 48, 200, 24; nostdbackground; font_color 0xFFFFE080; }
	}
	window { class "zpwndstd"; sid "ID_TH_ROW2"; id 2402; pos 20, 268, 400, 88; backcolor 0xFF304050;
		window { class "zpwndstd"; sid "ID_TH_ICON2"; id 2102; pos 4, 4, 80, 80; backcolor 0xFF203040; }
		window { class "text"; sid "ID_TH_NAME2"; id 2302; pos 96, 12, 200, 24; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_TH_PRICE2"; id 2202; pos 96, 48, 200, 24; nostdbackground; font_color 0xFFFFE080; }
	}
	window { class "zpwndstd"; sid "ID_TH_ROW3"; id 2403; pos 20, 364, 400, 88; backcolor 0xFF304050;
		window { class "zpwndstd"; sid "ID_TH_ICON3"; id 2103; pos 4, 4, 80, 80; backcolor 0xFF203040; }
		window { class "text"; sid "ID_TH_NAME3"; id 2303; pos 96, 12, 200, 24; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_TH_PRICE3"; id 2203; pos 96, 48, 200, 24; nostdbackground; font_color 0xFFFFE080; }
	}
	window { class "zpwndstd"; sid "ID_TH_ROW4"; id 2404; pos 20, 460, 400, 88; backcolor 0xFF304050;
		window { class "zpwndstd"; sid "ID_TH_ICON4"; id 2104; pos 4, 4, 80, 80; backcolor 0xFF203040; }
		window { class "text"; sid "ID_TH_NAME4"; id 2304; pos 96, 12, 200, 24; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_TH_PRICE4"; id 2204; pos 96, 48, 200, 24; nostdbackground; font_color 0xFFFFE080; }
	}
	window { class "slider3"; sid "ID_TH_SCROLL"; id 1015; pos 20, 560, 400, 22; backcolor 0xFF304050;
		slider_left_button_texture "Resources\Interface\Gui\slider_left.t"; slider_right_button_texture "Resources\Interface\Gui\slider_right.t";
		slider_button_texture "Resources\Interface\Gui\slider_thumb.t"; }
	window { class "zpwndstd"; sid "ID_TH_PORTRAIT"; id 1111; pos 480, 76, 160, 160; backcolor 0xFF203040; }
	window { class "text"; sid "ID_TH_SELECTED"; id 1110; pos 480, 246, 300, 24; nostdbackground; font_color 0xFFFFE080; }
	window { class "text"; sid "ID_TH_STAT_NAME"; id 7000; pos 480, 280, 300, 22; nostdbackground; font_color 0xFFC8D0D8; }
	window { class "text"; sid "ID_TH_STAT_CLASS"; id 7002; pos 480, 306, 300, 22; nostdbackground; font_color 0xFFC8D0D8; }
	window { class "text"; sid "ID_TH_STAT_LEVEL"; id 7046; pos 480, 332, 300, 22; nostdbackground; font_color 0xFFC8D0D8; }
	window { class "button"; sid "ID_TH_HIRE"; id 1001; pos 480, 620, 140, 48; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "Hire"; }
	window { class "button"; sid "ID_TH_CLOSE"; id 1000; pos 640, 620, 140, 48; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "Close"; }
}
