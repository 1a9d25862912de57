// The town's units. Left: the town leader (portrait 4338, name 4359, level
// 4330, leadership 4331, movement 4332, frames 4403 and 4360) and his party
// (grid 19003, reserve 19004). Right: the town (name 4333, icon 4371, race
// sign 4382, level 4501, garrison 4502) and its garrison (grid 19005). The
// selected unit stands in the 3-D view between them. Bottom: hire (4326),
// heal (4337), dismiss (19000), shop (3334), previous and next town (4372,
// 4373), the town view (4300, 4303; 4304 with it), help (90310), leave
// (4305) and the side's gold (4374).

window
{
	class "zpwndstd";
	sid "ID_TU_FRAME";
	id 4399000;
	pos 0, 0, 1280, 1024;
	nostdbackground;
	noparent;
	makewindow;

	window { class "zpwndstd"; sid "ID_TU_LEFT"; id 4403; pos 20, 20, 300, 860; backcolor 0xD0182430; border;
		window { class "zpwndstd"; sid "ID_TU_PORTRAIT"; id 4338; pos 10, 10, 96, 96; backcolor 0xFF203040; }
		window { class "text"; sid "ID_TU_LEADER"; id 4359; pos 116, 10, 180, 24; nostdbackground; font_color 0xFFFFE080; }
		window { class "zpwndstd"; sid "ID_TU_LEADER_STATS"; id 4360; pos 116, 40, 180, 70; nostdbackground;
			window { class "text"; pos 0, 0, 90, 20; nostdbackground; font_color 0xFFB0C0D0; text "Level"; }
			window { class "text"; sid "ID_TU_LEVEL"; id 4330; pos 95, 0, 80, 20; nostdbackground; font_color 0xFFFFFFFF; }
			window { class "text"; pos 0, 22, 90, 20; nostdbackground; font_color 0xFFB0C0D0; text "Leadership"; }
			window { class "text"; sid "ID_TU_LEADERSHIP"; id 4331; pos 95, 22, 80, 20; nostdbackground; font_color 0xFFFFFFFF; }
			window { class "text"; pos 0, 44, 90, 20; nostdbackground; font_color 0xFFB0C0D0; text "Movement"; }
			window { class "text"; sid "ID_TU_MOVEMENT"; id 4332; pos 95, 44, 80, 20; nostdbackground; font_color 0xFFFFFFFF; }
		}
		window { class "windowsfield"; sid "ID_TU_PARTY"; id 19003; pos 20, 130, 260, 440; backcolor 0x80101820; grid_dimension 2, 4; }
		window { class "windowsfield"; sid "ID_TU_RESERVE"; id 19004; pos 20, 590, 260, 220; backcolor 0x80101820; grid_dimension 2, 2; }
	}
	window { class "zpwndstd"; sid "ID_TU_RIGHT"; pos 960, 20, 300, 860; backcolor 0xD0182430; border;
		window { class "zpwndstd"; sid "ID_TU_TOWN_ICON"; id 4371; pos 10, 10, 64, 64; backcolor 0xFF203040; }
		window { class "text"; sid "ID_TU_TOWN"; id 4333; pos 84, 10, 150, 24; nostdbackground; font_color 0xFFFFE080; }
		window { class "zpwndstd"; sid "ID_TU_SIGN"; id 4382; pos 236, 10, 56, 56; nostdbackground; }
		window { class "text"; pos 84, 40, 70, 20; nostdbackground; font_color 0xFFB0C0D0; text "Level"; }
		window { class "text"; sid "ID_TU_TOWN_LEVEL"; id 4501; pos 156, 40, 60, 20; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; pos 10, 90, 140, 20; nostdbackground; font_color 0xFFB0C0D0; text "Garrison"; }
		window { class "text"; sid "ID_TU_GARRISON"; id 4502; pos 150, 90, 140, 20; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "windowsfield"; sid "ID_TU_GARRISON_GRID"; id 19005; pos 20, 130, 260, 660; backcolor 0x80101820; grid_dimension 2, 6; }
	}
	window { class "zpwndstd"; sid "ID_TU_BOTTOM"; pos 0, 900, 1280, 124; backcolor 0xC0101820;
		window { class "button"; sid "ID_TU_HIRE"; id 4326; pos 20, 12, 160, 44; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "Hire"; }
		window { class "button"; sid "ID_TU_HEAL"; id 4337; pos 190, 12, 160, 44; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "Heal"; }
		window { class "button"; sid "ID_TU_DISMISS"; id 19000; pos 360, 12, 160, 44; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "Dismiss"; }
		window { class "button"; sid "ID_TU_SHOP"; id 3334; pos 530, 12, 160, 44; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "Shop"; }
		window { class "button"; sid "ID_TU_PREV"; id 4372; pos 20, 66, 80, 44; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "<"; }
		window { class "button"; sid "ID_TU_NEXT"; id 4373; pos 110, 66, 80, 44; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text ">"; }
		window { class "text"; pos 200, 76, 80, 24; nostdbackground; font_color 0xFFB0C0D0; text "Gold"; }
		window { class "text"; sid "ID_TU_GOLD"; id 4374; pos 280, 76, 140, 24; nostdbackground; font_color 0xFFFFE080; }
		window { class "zpwndstd"; sid "ID_TU_VIEW_PANEL"; id 4304; pos 700, 12, 220, 44; nostdbackground;
			window { class "button"; sid "ID_TU_VIEW"; id 4303; pos 0, 0, 220, 44; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "Town view"; }
		}
		window { class "button"; sid "ID_TU_VIEW2"; id 4300; pos 700, 66, 220, 44; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "Buildings"; }
		window { class "button"; sid "ID_TU_HELP"; id 90310; pos 940, 12, 100, 44; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "Help"; }
		window { class "button"; sid "ID_TU_LEAVE"; id 4305; pos 1060, 12, 200, 44; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "Back to the map"; }
	}
}
