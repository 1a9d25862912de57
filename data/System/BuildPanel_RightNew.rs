// The right half of the town view's build panel: the selected building's
// name (5000) and description (5001), the unit it trains (picture 5003 in
// frame 5012, large picture 5004, text 5010), the unit it upgrades (5002 in
// frame 5011), its large picture when it trains none (5017), its costs in
// gold (5007) and stone (5008), the four warnings (5013 resources, 5014 not
// in this mission, 5015 requirements, 5016 built this turn) and the build
// button (5005).

window
{
	class "zpwndstd";
	sid "ID_BPR_FRAME";
	id 5099;
	pos 900, 80, 370, 860;
	backcolor 0xD0182430;
	border;
	noparent;
	makewindow;

	window { class "text"; sid "ID_BPR_NAME"; id 5000; pos 10, 10, 350, 28; nostdbackground; calign; font_color 0xFFFFE080; }
	window { class "text"; sid "ID_BPR_DESC"; id 5001; pos 10, 44, 350, 90; nostdbackground; multiline; font_color 0xFFC8D0D8; }
	window { class "zpwndstd"; sid "ID_BPR_FROM_FRAME"; id 5011; pos 14, 140, 104, 104; backcolor 0xFF304050;
		window { class "zpwndstd"; sid "ID_BPR_FROM"; id 5002; pos 4, 4, 96, 96; backcolor 0xFF203040; }
	}
	window { class "zpwndstd"; sid "ID_BPR_UNIT_FRAME"; id 5012; pos 132, 140, 104, 104; backcolor 0xFF304050;
		window { class "zpwndstd"; sid "ID_BPR_UNIT"; id 5003; pos 4, 4, 96, 96; backcolor 0xFF203040; }
	}
	window { class "zpwndstd"; sid "ID_BPR_UNIT_BIG"; id 5004; pos 85, 256, 200, 200; backcolor 0xFF203040; }
	window { class "zpwndstd"; sid "ID_BPR_ICON_BIG"; id 5017; pos 85, 256, 200, 200; backcolor 0xFF203040; }
	window { class "text"; sid "ID_BPR_UNIT_TEXT"; id 5010; pos 10, 466, 350, 110; nostdbackground; multiline; font_color 0xFFC8D0D8; }
	window { class "text"; pos 10, 590, 80, 24; nostdbackground; font_color 0xFFB0C0D0; text "Gold"; }
	window { class "text"; sid "ID_BPR_GOLD"; id 5007; pos 90, 590, 90, 24; nostdbackground; font_color 0xFFFFE080; }
	window { class "text"; pos 190, 590, 80, 24; nostdbackground; font_color 0xFFB0C0D0; text "Stone"; }
	window { class "text"; sid "ID_BPR_STONE"; id 5008; pos 270, 590, 90, 24; nostdbackground; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_BPR_NO_RES"; id 5013; pos 10, 624, 350, 24; backcolor 0xFF802020; calign; font_color 0xFFFFFFFF; text "Not enough resources"; }
	window { class "text"; sid "ID_BPR_MISSION"; id 5014; pos 10, 652, 350, 24; backcolor 0xFF802020; calign; font_color 0xFFFFFFFF; text "Not in this mission"; }
	window { class "text"; sid "ID_BPR_REQUIRED"; id 5015; pos 10, 680, 350, 24; backcolor 0xFF802020; calign; font_color 0xFFFFFFFF; text "Requirements missing"; }
	window { class "text"; sid "ID_BPR_TURN"; id 5016; pos 10, 708, 350, 24; backcolor 0xFF802020; calign; font_color 0xFFFFFFFF; text "Built this turn already"; }
	window { class "button"; sid "ID_BPR_BUILD"; id 5005; pos 60, 760, 250, 48; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "Build"; }
}
