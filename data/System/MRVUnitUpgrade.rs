// The training screen. Left panel (4435300): the leader's picture (4435358),
// level (4435354), party leadership (4435355) and movement (4435356), the
// race sign (4435368) and the party: formation grid (4435367, 2 x 4) and
// reserve grid (4435371, 2 x 2). Right panel (4435301): the shown unit's
// name (4435369) and picture (4234456), the upgrade lock (4435359), the
// preview of the unit one level up (pictures 4763424 and 4435360, text
// 4435361), the side's gold (4435370), the train (4435366) and close
// (2434234) buttons. The unit itself stands in the 3-D view between them.

window
{
	class "zpwndstd";
	sid "ID_UU_FRAME";
	id 4435299;
	pos 0, 0, 1280, 1024;
	nostdbackground;
	noparent;
	makewindow;

	window { class "zpwndstd"; sid "ID_UU_LEFT"; id 4435300; pos 20, 40, 300, 700; backcolor 0xD0182430; border;
		window { class "zpwndstd"; sid "ID_UU_LEADER_PICTURE"; id 4435358; pos 10, 10, 96, 96; backcolor 0xFF203040; }
		window { class "zpwndstd"; sid "ID_UU_RACE_SIGN"; id 4435368; pos 230, 10, 60, 60; backcolor 0xFF203040; }
		window { class "text"; sid "ID_UU_LEVEL_LABEL"; pos 116, 10, 100, 20; nostdbackground; font_color 0xFFB0C0D0; text "Level"; }
		window { class "text"; sid "ID_UU_LEVEL"; id 4435354; pos 116, 32, 100, 20; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_UU_LEADERSHIP_LABEL"; pos 10, 120, 140, 20; nostdbackground; font_color 0xFFB0C0D0; text "Leadership"; }
		window { class "text"; sid "ID_UU_LEADERSHIP"; id 4435355; pos 160, 120, 130, 20; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_UU_MOVEMENT_LABEL"; pos 10, 144, 140, 20; nostdbackground; font_color 0xFFB0C0D0; text "Movement"; }
		window { class "text"; sid "ID_UU_MOVEMENT"; id 4435356; pos 160, 144, 130, 20; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "windowsfield"; sid "ID_UU_FORMATION"; id 4435367; pos 20, 180, 260, 320; backcolor 0x80101820; grid_dimension 2, 4; }
		window { class "windowsfield"; sid "ID_UU_RESERVE"; id 4435371; pos 20, 520, 260, 160; backcolor 0x80101820; grid_dimension 2, 2; }
	}
	window { class "zpwndstd"; sid "ID_UU_RIGHT"; id 4435301; pos 960, 40, 300, 700; backcolor 0xD0182430; border;
		window { class "text"; sid "ID_UU_NAME"; id 4435369; pos 10, 10, 280, 24; nostdbackground; calign; font_color 0xFFFFE080; }
		window { class "zpwndstd"; sid "ID_UU_UNIT_PICTURE"; id 4234456; pos 102, 40, 96, 96; backcolor 0xFF203040; }
		window { class "button"; sid "ID_UU_LOCK"; id 4435359; pos 10, 146, 280, 30; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "Upgrade lock"; }
		window { class "text"; sid "ID_UU_PREVIEW_LABEL"; pos 10, 190, 280, 20; nostdbackground; calign; font_color 0xFFB0C0D0; text "Next level"; }
		window { class "zpwndstd"; sid "ID_UU_PREVIEW_ICON"; id 4763424; pos 30, 216, 96, 96; backcolor 0xFF203040; }
		window { class "zpwndstd"; sid "ID_UU_PREVIEW_PICTURE"; id 4435360; pos 174, 216, 96, 96; backcolor 0xFF203040; }
		window { class "text"; sid "ID_UU_PREVIEW_TEXT"; id 4435361; pos 10, 322, 280, 200; nostdbackground; multiline; font_color 0xFFC8D0D8; }
		window { class "text"; sid "ID_UU_GOLD_LABEL"; pos 10, 540, 120, 20; nostdbackground; font_color 0xFFB0C0D0; text "Gold"; }
		window { class "text"; sid "ID_UU_GOLD"; id 4435370; pos 140, 540, 150, 20; nostdbackground; font_color 0xFFFFE080; }
		window { class "button"; sid "ID_UU_TRAIN"; id 4435366; pos 10, 600, 280, 36; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "Train"; }
		window { class "button"; sid "ID_UU_CLOSE"; id 2434234; pos 10, 650, 280, 36; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "Back"; }
	}
}
