// The party inventory of the leader selected on the world map. Left panel
// (4300): the leader's icon (4338), name (4359), level (4330), leadership
// (4331) and movement (4332), the party grid (5000, 2 x 4 portraits) and the
// reserve grid (5015, 2 x 2) with its locks, and the buttons: stat inventory
// (5006), dismiss (5009), unit information (5014), trade (5008, not here),
// help (90310) and back to the world map (4305). Right panel (4301): the
// four category buttons (5010 equipment, 5011 potions, 5012 runes, 5013
// gems), the item grid (5003) and its scroll bar (5004). The unit stands in
// the middle, in front of its race's capital.

#define PI_BUTTON_BACK "Resources\Interface\Gui\button.t"
#define PI_BUTTON_DOWN "Resources\Interface\Gui\button_down.t"

window
{
	class "zpwndstd";
	sid "ID_PI_PARTY";
	id 4300;
	pos 20, 40, 300, 940;
	backcolor 0xD0182430;
	border;
	noparent;
	makewindow;

	window { class "zpwndstd"; sid "ID_PI_LEADER_ICON"; id 4338; pos 10, 10, 64, 64; backcolor 0xFF203040; }
	window { class "text"; sid "ID_PI_LEADER_NAME"; id 4359; pos 84, 10, 206, 24; nostdbackground; font_color 0xFFFFE080; }
	window { class "text"; sid "ID_PI_LEVEL_LABEL"; id 4340; pos 84, 44, 70, 20; nostdbackground; font_color 0xFFE0E0E0; text "Level"; }
	window { class "text"; sid "ID_PI_LEVEL"; id 4330; pos 160, 44, 60, 20; nostdbackground; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_PI_LEADERSHIP_LABEL"; id 4341; pos 10, 84, 120, 20; nostdbackground; font_color 0xFFE0E0E0; text "Leadership"; }
	window { class "text"; sid "ID_PI_LEADERSHIP"; id 4331; pos 140, 84, 100, 20; nostdbackground; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_PI_MOVEMENT_LABEL"; id 4342; pos 10, 108, 120, 20; nostdbackground; font_color 0xFFE0E0E0; text "Movement"; }
	window { class "text"; sid "ID_PI_MOVEMENT"; id 4332; pos 140, 108, 100, 20; nostdbackground; font_color 0xFFFFFFFF; }
	window { class "windowsfield"; sid "ID_PI_PARTY_GRID"; id 5000; pos 40, 140, 220, 440; backcolor 0x80101820; grid_dimension 2, 4; }
	window { class "text"; sid "ID_PI_RESERVE_LABEL"; id 4343; pos 40, 588, 220, 20; nostdbackground; font_color 0xFFE0E0E0; text "Reserve"; }
	window { class "windowsfield"; sid "ID_PI_RESERVE_GRID"; id 5015; pos 40, 612, 220, 220; backcolor 0x80101820; grid_dimension 2, 2; }
	window { class "button"; sid "ID_PI_STATS"; id 5006; pos 10, 846, 90, 36; tex_background PI_BUTTON_BACK; tex_background_active PI_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "Equipment"; }
	window { class "button"; sid "ID_PI_DISMISS"; id 5009; pos 105, 846, 90, 36; tex_background PI_BUTTON_BACK; tex_background_active PI_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "Dismiss"; }
	window { class "button"; sid "ID_PI_UNIT_INFO"; id 5014; pos 200, 846, 90, 36; tex_background PI_BUTTON_BACK; tex_background_active PI_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "Unit"; }
	window { class "button"; sid "ID_PI_TRADE"; id 5008; pos 10, 890, 90, 36; tex_background PI_BUTTON_BACK; tex_background_active PI_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "Trade"; }
	window { class "button"; sid "ID_PI_HELP"; id 90310; pos 105, 890, 90, 36; tex_background PI_BUTTON_BACK; tex_background_active PI_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "Help"; }
	window { class "button"; sid "ID_PI_BACK"; id 4305; pos 200, 890, 90, 36; tex_background PI_BUTTON_BACK; tex_background_active PI_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "Back"; }
}

window
{
	class "zpwndstd";
	sid "ID_PI_ITEMS";
	id 4301;
	pos 940, 40, 320, 560;
	backcolor 0xD0182430;
	border;
	noparent;
	makewindow;

	window { class "button"; sid "ID_PI_FILTER_EQUIPMENT"; id 5010; pos 10, 10, 72, 30; flip; tex_background PI_BUTTON_BACK; tex_background_active PI_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "Equip"; }
	window { class "button"; sid "ID_PI_FILTER_POTIONS"; id 5011; pos 86, 10, 72, 30; flip; tex_background PI_BUTTON_BACK; tex_background_active PI_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "Potions"; }
	window { class "button"; sid "ID_PI_FILTER_RUNES"; id 5012; pos 162, 10, 72, 30; flip; tex_background PI_BUTTON_BACK; tex_background_active PI_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "Runes"; }
	window { class "button"; sid "ID_PI_FILTER_GEMS"; id 5013; pos 238, 10, 72, 30; flip; tex_background PI_BUTTON_BACK; tex_background_active PI_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "Gems"; }
	window { class "windowsfield"; sid "ID_PI_ITEM_GRID"; id 5003; pos 10, 50, 300, 450; backcolor 0x80101820; grid_dimension 4, 6; }
	window { class "slider3"; sid "ID_PI_ITEM_SCROLL"; id 5004; pos 10, 512, 300, 24; }
}
