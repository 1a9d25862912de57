// The town view. The town scene fills the screen behind these windows. Top
// bar: the town's icon (4371), name (4333) and owner's race sign (4382), the
// side's gold, stone, mira, life, grove, infernal, runestone and death mana
// (4374..4381). Left column: the build-tree tabs (4342..4348; 4347 and 4348
// glow but take no click). Bottom row: the town's units (4301), shop (4383),
// help (90310), leave keeping the leader (4305) and leave releasing him
// (4334). 90308 titles the open tree; 90309 shows while no tree is open.

window
{
	class "zpwndstd";
	sid "ID_TV_FRAME";
	id 4300000;
	pos 0, 0, 1280, 1024;
	nostdbackground;
	noparent;
	makewindow;

	window { class "zpwndstd"; sid "ID_TV_TOP"; pos 0, 0, 1280, 64; backcolor 0xC0101820;
		window { class "zpwndstd"; sid "ID_TV_ICON"; id 4371; pos 8, 4, 56, 56; backcolor 0xFF203040; }
		window { class "text"; sid "ID_TV_NAME"; id 4333; pos 72, 8, 300, 28; nostdbackground; font_color 0xFFFFE080; }
		window { class "zpwndstd"; sid "ID_TV_SIGN"; id 4382; pos 380, 4, 56, 56; backcolor 0x00000000; nostdbackground; }
		window { class "text"; pos 450, 6, 90, 20; nostdbackground; font_color 0xFFB0C0D0; text "Gold"; }
		window { class "text"; sid "ID_TV_GOLD"; id 4374; pos 450, 30, 90, 24; nostdbackground; font_color 0xFFFFE080; }
		window { class "text"; pos 545, 6, 90, 20; nostdbackground; font_color 0xFFB0C0D0; text "Stone"; }
		window { class "text"; sid "ID_TV_STONE"; id 4375; pos 545, 30, 90, 24; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; pos 640, 6, 90, 20; nostdbackground; font_color 0xFFB0C0D0; text "Mira"; }
		window { class "text"; sid "ID_TV_MIRA"; id 4376; pos 640, 30, 90, 24; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; pos 735, 6, 90, 20; nostdbackground; font_color 0xFFB0C0D0; text "Life"; }
		window { class "text"; sid "ID_TV_LIFE"; id 4377; pos 735, 30, 90, 24; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; pos 830, 6, 90, 20; nostdbackground; font_color 0xFFB0C0D0; text "Grove"; }
		window { class "text"; sid "ID_TV_GROVE"; id 4378; pos 830, 30, 90, 24; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; pos 925, 6, 90, 20; nostdbackground; font_color 0xFFB0C0D0; text "Infernal"; }
		window { class "text"; sid "ID_TV_INFERNAL"; id 4379; pos 925, 30, 90, 24; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; pos 1020, 6, 90, 20; nostdbackground; font_color 0xFFB0C0D0; text "Runes"; }
		window { class "text"; sid "ID_TV_RUNES"; id 4380; pos 1020, 30, 90, 24; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; pos 1115, 6, 90, 20; nostdbackground; font_color 0xFFB0C0D0; text "Death"; }
		window { class "text"; sid "ID_TV_DEATH"; id 4381; pos 1115, 30, 90, 24; nostdbackground; font_color 0xFFFFFFFF; }
	}
	window { class "zpwndstd"; sid "ID_TV_TABS"; pos 0, 80, 150, 420; backcolor 0xA0101820;
		window { class "button"; sid "ID_TV_TAB1"; id 4342; pos 10, 10, 130, 48; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "Tree 1"; }
		window { class "button"; sid "ID_TV_TAB2"; id 4343; pos 10, 66, 130, 48; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "Tree 2"; }
		window { class "button"; sid "ID_TV_TAB3"; id 4344; pos 10, 122, 130, 48; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "Tree 3"; }
		window { class "button"; sid "ID_TV_TAB4"; id 4345; pos 10, 178, 130, 48; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "Tree 4"; }
		window { class "button"; sid "ID_TV_TAB5"; id 4346; pos 10, 234, 130, 48; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "Tree 5"; }
		window { class "button"; sid "ID_TV_TAB6"; id 4347; pos 10, 290, 130, 48; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "Tree 6"; }
		window { class "button"; sid "ID_TV_TAB7"; id 4348; pos 10, 346, 130, 48; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "Tree 7"; }
	}
	window { class "text"; sid "ID_TV_TREE_TITLE"; id 90308; pos 170, 80, 400, 30; nostdbackground; font_color 0xFFFFE080; }
	window { class "text"; sid "ID_TV_NO_TREE"; id 90309; pos 170, 80, 600, 30; nostdbackground; font_color 0xFFC8D0D8; text "Choose a building tree on the left."; }
	window { class "zpwndstd"; sid "ID_TV_BOTTOM"; pos 0, 944, 1280, 80; backcolor 0xC0101820;
		window { class "button"; sid "ID_TV_UNITS"; id 4301; pos 20, 16, 200, 48; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "Town units"; }
		window { class "button"; sid "ID_TV_SHOP"; id 4383; pos 240, 16, 200, 48; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "Shop"; }
		window { class "button"; sid "ID_TV_HELP"; id 90310; pos 460, 16, 120, 48; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "Help"; }
		window { class "button"; sid "ID_TV_RELEASE"; id 4334; pos 820, 16, 200, 48; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "Leave, no leader"; }
		window { class "button"; sid "ID_TV_LEAVE"; id 4305; pos 1040, 16, 220, 48; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "Back to the map"; }
	}
}
