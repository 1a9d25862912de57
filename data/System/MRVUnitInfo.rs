// The unit card. Frame (5100) with the portrait (5000), the unit's name
// (5002), its class line (5003: class 7000 and attack element 7002), the
// description (5001), the race sign (7181), the story mark (7180), the help
// (7307) and close (5061, shown only when the card stays open) buttons, the
// page tabs (7161, 7163, 7165) over the three pages (7160 stats, 7162
// details with the stat reference 7200, 7164 skills; the stats page's icon
// lists 7170, 7172, 7174 scroll on their bars 7171, 7173, 7175) and the party panel
// (50400) with its twelve portraits (5031 to 5042). The stat lines keep the
// same ids as in every unit screen: 7000 to 7069, 7180.

window
{
	class "zpwndstd";
	sid "ID_UI_FRAME";
	id 5100;
	pos 300, 110, 880, 680;
	backcolor 0xE8182430;
	border;
	noparent;
	makewindow;

	window { class "zpwndstd"; sid "ID_UI_PORTRAIT"; id 5000; pos 16, 16, 128, 128; backcolor 0xFF203040; border; }
	window { class "text"; sid "ID_UI_NAME"; id 5002; pos 160, 14, 420, 24; nostdbackground; font_color 0xFFFFE080; }
	window { class "zpwndstd"; sid "ID_UI_TITLE"; id 5003; pos 160, 42, 420, 24; nostdbackground;
		window { class "text"; sid "ID_UI_CLASS"; id 7000; pos 0, 2, 200, 20; nostdbackground; font_color 0xFFE0E0E0; }
		window { class "text"; sid "ID_UI_ELEMENT"; id 7002; pos 210, 2, 200, 20; nostdbackground; font_color 0xFFE0E0E0; }
	}
	window { class "text"; sid "ID_UI_DESC"; id 5001; pos 160, 70, 560, 74; nostdbackground; multiline; font_color 0xFFC8D0D8; }
	window { class "zpwndstd"; sid "ID_UI_RACE_SIGN"; id 7181; pos 800, 16, 64, 64; backcolor 0xFF203040; }
	window { class "text"; sid "ID_UI_STORY"; id 7180; pos 730, 22, 60, 20; nostdbackground; font_color 0xFFFFC040; text "Story"; }
	window { class "button"; sid "ID_UI_HELP"; id 7307; pos 764, 96, 40, 30; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "?"; }
	window { class "button"; sid "ID_UI_CLOSE"; id 5061; pos 812, 96, 52, 30; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "Close"; }
	window { class "button"; sid "ID_UI_TAB0"; id 7161; pos 16, 156, 124, 30; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "Stats"; }
	window { class "button"; sid "ID_UI_TAB1"; id 7163; pos 146, 156, 124, 30; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "Details"; }
	window { class "button"; sid "ID_UI_TAB2"; id 7165; pos 276, 156, 124, 30; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "Skills"; }
	window { class "zpwndstd"; sid "ID_UI_PAGE_STATS"; id 7160; pos 16, 192, 848, 390; backcolor 0x60101820; border;
		window { class "text"; sid "ID_UI_L7046"; pos 10, 10, 150, 20; nostdbackground; font_color 0xFFB0C0D0; text "Level"; }
		window { class "text"; sid "ID_UI_V7046"; id 7046; pos 160, 10, 110, 20; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_UI_L7048"; pos 10, 34, 150, 20; nostdbackground; font_color 0xFFB0C0D0; text "Experience"; }
		window { class "text"; sid "ID_UI_V7048"; id 7048; pos 160, 34, 110, 20; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_UI_L7060"; pos 10, 58, 150, 20; nostdbackground; font_color 0xFFB0C0D0; text "Hit points"; }
		window { class "text"; sid "ID_UI_V7060"; id 7060; pos 160, 58, 110, 20; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_UI_L7017"; pos 10, 82, 150, 20; nostdbackground; font_color 0xFFB0C0D0; text "Damage"; }
		window { class "text"; sid "ID_UI_V7017"; id 7017; pos 160, 82, 110, 20; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_UI_L7019"; pos 10, 106, 150, 20; nostdbackground; font_color 0xFFB0C0D0; text "Flee"; }
		window { class "text"; sid "ID_UI_V7019"; id 7019; pos 160, 106, 110, 20; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_UI_L7015"; pos 10, 130, 150, 20; nostdbackground; font_color 0xFFB0C0D0; text "Defence"; }
		window { class "text"; sid "ID_UI_V7015"; id 7015; pos 160, 130, 110, 20; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_UI_L7016"; pos 10, 154, 150, 20; nostdbackground; font_color 0xFFB0C0D0; text "Resistance"; }
		window { class "text"; sid "ID_UI_V7016"; id 7016; pos 160, 154, 110, 20; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_UI_L7001"; pos 10, 178, 150, 20; nostdbackground; font_color 0xFFB0C0D0; text "Range"; }
		window { class "text"; sid "ID_UI_V7001"; id 7001; pos 160, 178, 110, 20; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_UI_L7049"; pos 10, 202, 150, 20; nostdbackground; font_color 0xFFB0C0D0; text "Target"; }
		window { class "text"; sid "ID_UI_V7049"; id 7049; pos 160, 202, 110, 20; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_UI_L7055"; pos 10, 226, 150, 20; nostdbackground; font_color 0xFFB0C0D0; text "Leadership cost"; }
		window { class "text"; sid "ID_UI_V7055"; id 7055; pos 160, 226, 110, 20; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_UI_L7068"; pos 10, 250, 150, 20; nostdbackground; font_color 0xFFB0C0D0; text "Party leadership"; }
		window { class "text"; sid "ID_UI_V7068"; id 7068; pos 160, 250, 110, 20; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_UI_L7067"; pos 10, 274, 150, 20; nostdbackground; font_color 0xFFB0C0D0; text "Party movement"; }
		window { class "text"; sid "ID_UI_V7067"; id 7067; pos 160, 274, 110, 20; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "zpwndstd"; sid "ID_UI_CRIT_PANEL"; id 7050; pos 10, 298, 260, 22; nostdbackground;
			window { class "text"; sid "ID_UI_LCRIT"; pos 0, 0, 150, 20; nostdbackground; font_color 0xFFB0C0D0; text "Critical"; }
			window { class "text"; sid "ID_UI_VCRIT"; id 7018; pos 150, 0, 110, 20; nostdbackground; font_color 0xFFFFFFFF; }
		}
		window { class "text"; sid "ID_UI_HEALER"; id 7051; pos 10, 298, 260, 20; nostdbackground; font_color 0xFF80FF80; text "Heals its allies"; }
		window { class "text"; sid "ID_UI_L7011"; pos 290, 10, 130, 20; nostdbackground; font_color 0xFFB0C0D0; text "Strength"; }
		window { class "text"; sid "ID_UI_V7011"; id 7011; pos 420, 10, 100, 20; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_UI_L7012"; pos 290, 34, 130, 20; nostdbackground; font_color 0xFFB0C0D0; text "Speed"; }
		window { class "text"; sid "ID_UI_V7012"; id 7012; pos 420, 34, 100, 20; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_UI_L7014"; pos 290, 58, 130, 20; nostdbackground; font_color 0xFFB0C0D0; text "Dexterity"; }
		window { class "text"; sid "ID_UI_V7014"; id 7014; pos 420, 58, 100, 20; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_UI_L7013"; pos 290, 82, 130, 20; nostdbackground; font_color 0xFFB0C0D0; text "Agility"; }
		window { class "text"; sid "ID_UI_V7013"; id 7013; pos 420, 82, 100, 20; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_UI_L7010"; pos 290, 106, 130, 20; nostdbackground; font_color 0xFFB0C0D0; text "Vitality"; }
		window { class "text"; sid "ID_UI_V7010"; id 7010; pos 420, 106, 100, 20; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_UI_L7065"; pos 290, 130, 130, 20; nostdbackground; font_color 0xFFB0C0D0; text "Initiative"; }
		window { class "text"; sid "ID_UI_V7065"; id 7065; pos 420, 130, 100, 20; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_UI_L7066"; pos 290, 154, 130, 20; nostdbackground; font_color 0xFFB0C0D0; text "Action points"; }
		window { class "text"; sid "ID_UI_V7066"; id 7066; pos 420, 154, 100, 20; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_UI_L7061"; pos 290, 178, 130, 20; nostdbackground; font_color 0xFFB0C0D0; text "Movement"; }
		window { class "text"; sid "ID_UI_V7061"; id 7061; pos 420, 178, 100, 20; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_UI_L7062"; pos 290, 202, 130, 20; nostdbackground; font_color 0xFFB0C0D0; text "Map movement"; }
		window { class "text"; sid "ID_UI_V7062"; id 7062; pos 420, 202, 100, 20; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_UI_L7063"; pos 290, 226, 130, 20; nostdbackground; font_color 0xFFB0C0D0; text "Cover"; }
		window { class "text"; sid "ID_UI_V7063"; id 7063; pos 420, 226, 100, 20; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_UI_L7025"; pos 290, 250, 130, 20; nostdbackground; font_color 0xFFB0C0D0; text "Leadership"; }
		window { class "text"; sid "ID_UI_V7025"; id 7025; pos 420, 250, 100, 20; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_UI_PHYSICAL"; id 7053; pos 290, 274, 230, 20; nostdbackground; font_color 0xFFE0C080; text "Physical attack"; }
		window { class "text"; sid "ID_UI_MAGICAL"; id 7054; pos 290, 274, 230, 20; nostdbackground; font_color 0xFF80C0FF; text "Magical attack"; }
		window { class "text"; sid "ID_UI_LIST0_LABEL"; pos 560, 10, 270, 20; nostdbackground; font_color 0xFFFFE080; text "Abilities"; }
		window { class "windowsfield"; sid "ID_UI_LIST0"; id 7170; pos 560, 32, 240, 80; backcolor 0x80101820; grid_dimension 6, 2; }
		window { class "slider3"; sid "ID_UI_LIST0_SCROLL"; id 7171; pos 560, 114, 240, 16; backcolor 0xFF304050;
			slider_left_button_texture "Resources\Interface\Gui\slider_left.t"; slider_right_button_texture "Resources\Interface\Gui\slider_right.t";
			slider_button_texture "Resources\Interface\Gui\slider_thumb.t"; }
		window { class "text"; sid "ID_UI_LIST1_LABEL"; pos 560, 134, 270, 20; nostdbackground; font_color 0xFFFFE080; text "Blessings"; }
		window { class "windowsfield"; sid "ID_UI_LIST1"; id 7172; pos 560, 156, 240, 80; backcolor 0x80101820; grid_dimension 6, 2; }
		window { class "slider3"; sid "ID_UI_LIST1_SCROLL"; id 7173; pos 560, 238, 240, 16; backcolor 0xFF304050;
			slider_left_button_texture "Resources\Interface\Gui\slider_left.t"; slider_right_button_texture "Resources\Interface\Gui\slider_right.t";
			slider_button_texture "Resources\Interface\Gui\slider_thumb.t"; }
		window { class "text"; sid "ID_UI_LIST2_LABEL"; pos 560, 258, 270, 20; nostdbackground; font_color 0xFFFFE080; text "Curses"; }
		window { class "windowsfield"; sid "ID_UI_LIST2"; id 7174; pos 560, 280, 240, 80; backcolor 0x80101820; grid_dimension 6, 2; }
		window { class "slider3"; sid "ID_UI_LIST2_SCROLL"; id 7175; pos 560, 362, 240, 16; backcolor 0xFF304050;
			slider_left_button_texture "Resources\Interface\Gui\slider_left.t"; slider_right_button_texture "Resources\Interface\Gui\slider_right.t";
			slider_button_texture "Resources\Interface\Gui\slider_thumb.t"; }
	}
	window { class "zpwndstd"; sid "ID_UI_PAGE_DETAILS"; id 7162; pos 16, 192, 848, 390; backcolor 0x60101820; border;
		window { class "text"; sid "ID_UI_LRES0"; pos 10, 10, 110, 20; nostdbackground; font_color 0xFFB0C0D0; text "Earth"; }
		window { class "text"; sid "ID_UI_VRES0"; id 7031; pos 120, 10, 60, 20; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_UI_LRES1"; pos 10, 34, 110, 20; nostdbackground; font_color 0xFFB0C0D0; text "Air"; }
		window { class "text"; sid "ID_UI_VRES1"; id 7032; pos 120, 34, 60, 20; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_UI_LRES2"; pos 10, 58, 110, 20; nostdbackground; font_color 0xFFB0C0D0; text "Water"; }
		window { class "text"; sid "ID_UI_VRES2"; id 7033; pos 120, 58, 60, 20; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_UI_LRES3"; pos 10, 82, 110, 20; nostdbackground; font_color 0xFFB0C0D0; text "Fire"; }
		window { class "text"; sid "ID_UI_VRES3"; id 7034; pos 120, 82, 60, 20; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_UI_LRES4"; pos 10, 106, 110, 20; nostdbackground; font_color 0xFFB0C0D0; text "Death"; }
		window { class "text"; sid "ID_UI_VRES4"; id 7035; pos 120, 106, 60, 20; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_UI_LRES5"; pos 10, 130, 110, 20; nostdbackground; font_color 0xFFB0C0D0; text "Mind"; }
		window { class "text"; sid "ID_UI_VRES5"; id 7036; pos 120, 130, 60, 20; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_UI_LRES6"; pos 10, 154, 110, 20; nostdbackground; font_color 0xFFB0C0D0; text "Divine"; }
		window { class "text"; sid "ID_UI_VRES6"; id 7037; pos 120, 154, 60, 20; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_UI_LRES7"; pos 10, 178, 110, 20; nostdbackground; font_color 0xFFB0C0D0; text "Slash"; }
		window { class "text"; sid "ID_UI_VRES7"; id 7038; pos 120, 178, 60, 20; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_UI_LRES8"; pos 10, 202, 110, 20; nostdbackground; font_color 0xFFB0C0D0; text "Pierce"; }
		window { class "text"; sid "ID_UI_VRES8"; id 7039; pos 120, 202, 60, 20; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_UI_LRES9"; pos 10, 226, 110, 20; nostdbackground; font_color 0xFFB0C0D0; text "Blunt"; }
		window { class "text"; sid "ID_UI_VRES9"; id 7040; pos 120, 226, 60, 20; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_UI_L7047"; pos 190, 10, 130, 20; nostdbackground; font_color 0xFFB0C0D0; text "Hit points"; }
		window { class "text"; sid "ID_UI_V7047"; id 7047; pos 320, 10, 50, 20; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_UI_L7020"; pos 190, 32, 130, 20; nostdbackground; font_color 0xFFB0C0D0; text "Initiative"; }
		window { class "text"; sid "ID_UI_V7020"; id 7020; pos 320, 32, 50, 20; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_UI_L7021"; pos 190, 54, 130, 20; nostdbackground; font_color 0xFFB0C0D0; text "Arena moves"; }
		window { class "text"; sid "ID_UI_V7021"; id 7021; pos 320, 54, 50, 20; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_UI_L7022"; pos 190, 76, 130, 20; nostdbackground; font_color 0xFFB0C0D0; text "Map moves"; }
		window { class "text"; sid "ID_UI_V7022"; id 7022; pos 320, 76, 50, 20; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_UI_L7023"; pos 190, 98, 130, 20; nostdbackground; font_color 0xFFB0C0D0; text "Actions left"; }
		window { class "text"; sid "ID_UI_V7023"; id 7023; pos 320, 98, 50, 20; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_UI_L7024"; pos 190, 120, 130, 20; nostdbackground; font_color 0xFFB0C0D0; text "Cover"; }
		window { class "text"; sid "ID_UI_V7024"; id 7024; pos 320, 120, 50, 20; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_UI_L7026"; pos 190, 142, 130, 20; nostdbackground; font_color 0xFFB0C0D0; text "View radius"; }
		window { class "text"; sid "ID_UI_V7026"; id 7026; pos 320, 142, 50, 20; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_UI_L7027"; pos 190, 164, 130, 20; nostdbackground; font_color 0xFFB0C0D0; text "Reserve"; }
		window { class "text"; sid "ID_UI_V7027"; id 7027; pos 320, 164, 50, 20; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_UI_L7028"; pos 190, 186, 130, 20; nostdbackground; font_color 0xFFB0C0D0; text "Vampirism"; }
		window { class "text"; sid "ID_UI_V7028"; id 7028; pos 320, 186, 50, 20; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_UI_L7029"; pos 190, 208, 130, 20; nostdbackground; font_color 0xFFB0C0D0; text "Flee chance"; }
		window { class "text"; sid "ID_UI_V7029"; id 7029; pos 320, 208, 50, 20; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_UI_L7030"; pos 190, 230, 130, 20; nostdbackground; font_color 0xFFB0C0D0; text "Initiative chance"; }
		window { class "text"; sid "ID_UI_V7030"; id 7030; pos 320, 230, 50, 20; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_UI_L7069"; pos 190, 252, 130, 20; nostdbackground; font_color 0xFFB0C0D0; text "Critical chance"; }
		window { class "text"; sid "ID_UI_V7069"; id 7069; pos 320, 252, 50, 20; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_UI_L7056"; pos 190, 274, 130, 20; nostdbackground; font_color 0xFFB0C0D0; text "Recovery"; }
		window { class "text"; sid "ID_UI_V7056"; id 7056; pos 320, 274, 50, 20; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_UI_L7057"; pos 190, 296, 130, 20; nostdbackground; font_color 0xFFB0C0D0; text "Discount"; }
		window { class "text"; sid "ID_UI_V7057"; id 7057; pos 320, 296, 50, 20; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_UI_L7058"; pos 190, 318, 130, 20; nostdbackground; font_color 0xFFB0C0D0; text "Bonus experience"; }
		window { class "text"; sid "ID_UI_V7058"; id 7058; pos 320, 318, 50, 20; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "text"; sid "ID_UI_L7059"; pos 190, 340, 130, 20; nostdbackground; font_color 0xFFB0C0D0; text "Zone radius"; }
		window { class "text"; sid "ID_UI_V7059"; id 7059; pos 320, 340, 50, 20; nostdbackground; font_color 0xFFFFFFFF; }
		window { class "zpwndstd"; sid "ID_UI_STATREF"; id 7200; pos 380, 10, 460, 370; nostdbackground; }
	}
	window { class "zpwndstd"; sid "ID_UI_PAGE_SKILLS"; id 7164; pos 16, 192, 848, 390; backcolor 0x60101820; border;
		window { class "zpwndstd"; sid "ID_UI_POINTS_PANEL"; id 7306; pos 10, 10, 420, 26; nostdbackground;
			window { class "text"; sid "ID_UI_POINTS"; id 7300; pos 0, 2, 420, 20; nostdbackground; font_color 0xFFFFE080; }
		}
		window { class "kvgrid"; sid "ID_UI_GRID"; id 7301; pos 10, 40, 520, 340; }
		window { class "button"; sid "ID_UI_RESET"; id 7310; pos 550, 40, 140, 30; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; text "Reset"; }
		window { class "text"; sid "ID_UI_LEADER_PANEL"; id 7309; pos 550, 84, 280, 60; nostdbackground; multiline; font_color 0xFFC8D0D8; text "Race leaders learn their skills on the grid."; }
		window { class "zpwndstd"; sid "ID_UI_LOCK_PANEL"; id 7308; pos 550, 160, 280, 160; backcolor 0x80101820; border;
			window { class "button"; sid "ID_UI_LOCK"; id 7305; pos 10, 10, 260, 30; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
			window { class "text"; sid "ID_UI_UPGRADE_PANEL"; id 7303; pos 10, 50, 260, 80; nostdbackground; multiline; font_color 0xFFC8D0D8; text "The unit takes its next form at its upgrade level."; }
		}
	}
	window { class "zpwndstd"; sid "ID_UI_PARTY"; id 50400; pos 16, 596, 560, 68; backcolor 0x60101820; border;
		window { class "uniticon3"; sid "ID_UI_PARTY_0"; id 5031; pos 6, 10, 42, 48; }
		window { class "uniticon3"; sid "ID_UI_PARTY_1"; id 5032; pos 52, 10, 42, 48; }
		window { class "uniticon3"; sid "ID_UI_PARTY_2"; id 5033; pos 98, 10, 42, 48; }
		window { class "uniticon3"; sid "ID_UI_PARTY_3"; id 5034; pos 144, 10, 42, 48; }
		window { class "uniticon3"; sid "ID_UI_PARTY_4"; id 5035; pos 190, 10, 42, 48; }
		window { class "uniticon3"; sid "ID_UI_PARTY_5"; id 5036; pos 236, 10, 42, 48; }
		window { class "uniticon3"; sid "ID_UI_PARTY_6"; id 5037; pos 282, 10, 42, 48; }
		window { class "uniticon3"; sid "ID_UI_PARTY_7"; id 5038; pos 328, 10, 42, 48; }
		window { class "uniticon3"; sid "ID_UI_PARTY_8"; id 5039; pos 374, 10, 42, 48; }
		window { class "uniticon3"; sid "ID_UI_PARTY_9"; id 5040; pos 420, 10, 42, 48; }
		window { class "uniticon3"; sid "ID_UI_PARTY_10"; id 5041; pos 466, 10, 42, 48; }
		window { class "uniticon3"; sid "ID_UI_PARTY_11"; id 5042; pos 512, 10, 42, 48; }
	}
}
