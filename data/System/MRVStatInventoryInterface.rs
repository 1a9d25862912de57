// The stat inventory of one unit. Equipment panel (1005, a drop of a slot's
// picture inside it keeps the item on) with the drop area for items (1004),
// the nine slots (weapon 1200, body 1201, footgears 1202, accessory 1203,
// head 1204, ring 1207, talisman 1208, book 1209, banner 1210), the leader
// icon (4338), name (4359), level (1101), race sign (4382), the side's gold
// (4374) and the buttons: party inventory (1002), unit information (1500),
// help (90310) and back to the world map (4305). Stats panel (1010): the
// derived stats, one value window each. Items panel (1020): the category
// buttons (1006 to 1009), the item grid (1000) and its scroll bar (1003).

#define SI_BUTTON_BACK "Resources\Interface\Gui\button.t"
#define SI_BUTTON_DOWN "Resources\Interface\Gui\button_down.t"

window
{
	class "zpwndstd";
	sid "ID_SI_EQUIPMENT";
	id 1005;
	pos 20, 40, 400, 600;
	backcolor 0xD0182430;
	border;
	noparent;
	makewindow;

	window { class "zpwndstd"; sid "ID_SI_DROP_AREA"; id 1004; pos 10, 90, 380, 400; backcolor 0x40101820; }
	window { class "zpwndstd"; sid "ID_SI_LEADER_ICON"; id 4338; pos 10, 10, 64, 64; backcolor 0xFF203040; }
	window { class "text"; sid "ID_SI_NAME"; id 4359; pos 84, 10, 240, 24; nostdbackground; font_color 0xFFFFE080; }
	window { class "text"; sid "ID_SI_LEVEL_LABEL"; id 1100; pos 84, 44, 60, 20; nostdbackground; font_color 0xFFE0E0E0; text "Level"; }
	window { class "text"; sid "ID_SI_LEVEL"; id 1101; pos 150, 44, 50, 20; nostdbackground; font_color 0xFFFFFFFF; }
	window { class "zpwndstd"; sid "ID_SI_RACE_SIGN"; id 4382; pos 334, 10, 56, 56; backcolor 0xFF203040; }
	window { class "text"; sid "ID_SI_GOLD_LABEL"; id 4373; pos 210, 44, 60, 20; nostdbackground; font_color 0xFFE0E0E0; text "Gold"; }
	window { class "text"; sid "ID_SI_GOLD"; id 4374; pos 270, 44, 60, 20; nostdbackground; font_color 0xFFFFE080; }
	window { class "zpwndstd"; sid "ID_SI_SLOT_FRAME_HEAD"; id 1304; pos 156, 98, 84, 84; backcolor 0x60304050; border; }
	window { class "zpwndstd"; sid "ID_SI_SLOT_FRAME_BANNER"; id 1310; pos 38, 98, 84, 84; backcolor 0x60304050; border; }
	window { class "zpwndstd"; sid "ID_SI_SLOT_FRAME_RING"; id 1307; pos 274, 98, 84, 84; backcolor 0x60304050; border; }
	window { class "zpwndstd"; sid "ID_SI_SLOT_FRAME_WEAPON"; id 1300; pos 38, 198, 84, 84; backcolor 0x60304050; border; }
	window { class "zpwndstd"; sid "ID_SI_SLOT_FRAME_BODY"; id 1301; pos 156, 198, 84, 84; backcolor 0x60304050; border; }
	window { class "zpwndstd"; sid "ID_SI_SLOT_FRAME_ACCESSORY"; id 1303; pos 274, 198, 84, 84; backcolor 0x60304050; border; }
	window { class "zpwndstd"; sid "ID_SI_SLOT_FRAME_BOOK"; id 1309; pos 38, 298, 84, 84; backcolor 0x60304050; border; }
	window { class "zpwndstd"; sid "ID_SI_SLOT_FRAME_FOOTGEARS"; id 1302; pos 156, 298, 84, 84; backcolor 0x60304050; border; }
	window { class "zpwndstd"; sid "ID_SI_SLOT_FRAME_TALISMAN"; id 1308; pos 274, 298, 84, 84; backcolor 0x60304050; border; }
	window { class "zpwndstd"; sid "ID_SI_SLOT_HEAD"; id 1204; pos 158, 100, 80, 80; candrag; tips "Head"; }
	window { class "zpwndstd"; sid "ID_SI_SLOT_BANNER"; id 1210; pos 40, 100, 80, 80; candrag; tips "Banner"; }
	window { class "zpwndstd"; sid "ID_SI_SLOT_RING"; id 1207; pos 276, 100, 80, 80; candrag; tips "Ring"; }
	window { class "zpwndstd"; sid "ID_SI_SLOT_WEAPON"; id 1200; pos 40, 200, 80, 80; candrag; tips "Weapon"; }
	window { class "zpwndstd"; sid "ID_SI_SLOT_BODY"; id 1201; pos 158, 200, 80, 80; candrag; tips "Body"; }
	window { class "zpwndstd"; sid "ID_SI_SLOT_ACCESSORY"; id 1203; pos 276, 200, 80, 80; candrag; tips "Accessory"; }
	window { class "zpwndstd"; sid "ID_SI_SLOT_BOOK"; id 1209; pos 40, 300, 80, 80; candrag; tips "Book"; }
	window { class "zpwndstd"; sid "ID_SI_SLOT_FOOTGEARS"; id 1202; pos 158, 300, 80, 80; candrag; tips "Footgears"; }
	window { class "zpwndstd"; sid "ID_SI_SLOT_TALISMAN"; id 1208; pos 276, 300, 80, 80; candrag; tips "Talisman"; }
	window { class "button"; sid "ID_SI_PARTY"; id 1002; pos 10, 510, 90, 36; tex_background SI_BUTTON_BACK; tex_background_active SI_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "Party"; }
	window { class "button"; sid "ID_SI_UNIT_INFO"; id 1500; pos 105, 510, 90, 36; tex_background SI_BUTTON_BACK; tex_background_active SI_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "Unit"; }
	window { class "button"; sid "ID_SI_HELP"; id 90310; pos 200, 510, 90, 36; tex_background SI_BUTTON_BACK; tex_background_active SI_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "Help"; }
	window { class "button"; sid "ID_SI_BACK"; id 4305; pos 295, 510, 90, 36; tex_background SI_BUTTON_BACK; tex_background_active SI_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "Back"; }
}

window
{
	class "zpwndstd";
	sid "ID_SI_STATS";
	id 1010;
	pos 880, 40, 380, 380;
	backcolor 0xD0182430;
	border;
	noparent;
	makewindow;

	window { class "text"; sid "ID_SI_STAT_LABEL_1011"; id 3011; pos 10, 10, 110, 20; nostdbackground; font_color 0xFFE0E0E0; text "Strength"; }
	window { class "text"; sid "ID_SI_STAT_1011"; id 1011; pos 122, 10, 70, 20; nostdbackground; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_SI_STAT_LABEL_1013"; id 3013; pos 10, 32, 110, 20; nostdbackground; font_color 0xFFE0E0E0; text "Speed"; }
	window { class "text"; sid "ID_SI_STAT_1013"; id 1013; pos 122, 32, 70, 20; nostdbackground; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_SI_STAT_LABEL_1015"; id 3015; pos 10, 54, 110, 20; nostdbackground; font_color 0xFFE0E0E0; text "Dexterity"; }
	window { class "text"; sid "ID_SI_STAT_1015"; id 1015; pos 122, 54, 70, 20; nostdbackground; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_SI_STAT_LABEL_1016"; id 3016; pos 10, 76, 110, 20; nostdbackground; font_color 0xFFE0E0E0; text "Agility"; }
	window { class "text"; sid "ID_SI_STAT_1016"; id 1016; pos 122, 76, 70, 20; nostdbackground; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_SI_STAT_LABEL_1020"; id 3020; pos 10, 98, 110, 20; nostdbackground; font_color 0xFFE0E0E0; text "Vitality"; }
	window { class "text"; sid "ID_SI_STAT_1020"; id 1020; pos 122, 98, 70, 20; nostdbackground; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_SI_STAT_LABEL_1021"; id 3021; pos 10, 120, 110, 20; nostdbackground; font_color 0xFFE0E0E0; text "Defence"; }
	window { class "text"; sid "ID_SI_STAT_1021"; id 1021; pos 122, 120, 70, 20; nostdbackground; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_SI_STAT_LABEL_1022"; id 3022; pos 10, 142, 110, 20; nostdbackground; font_color 0xFFE0E0E0; text "Resistance"; }
	window { class "text"; sid "ID_SI_STAT_1022"; id 1022; pos 122, 142, 70, 20; nostdbackground; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_SI_STAT_LABEL_1102"; id 3102; pos 10, 164, 110, 20; nostdbackground; font_color 0xFFE0E0E0; text "Hit points"; }
	window { class "text"; sid "ID_SI_STAT_1102"; id 1102; pos 122, 164, 70, 20; nostdbackground; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_SI_STAT_LABEL_1023"; id 3023; pos 10, 186, 110, 20; nostdbackground; font_color 0xFFE0E0E0; text "Damage"; }
	window { class "text"; sid "ID_SI_STAT_1023"; id 1023; pos 122, 186, 70, 20; nostdbackground; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_SI_STAT_LABEL_1024"; id 3024; pos 10, 208, 110, 20; nostdbackground; font_color 0xFFE0E0E0; text "Critical"; }
	window { class "text"; sid "ID_SI_STAT_1024"; id 1024; pos 122, 208, 70, 20; nostdbackground; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_SI_STAT_LABEL_1025"; id 3025; pos 10, 230, 110, 20; nostdbackground; font_color 0xFFE0E0E0; text "Flee"; }
	window { class "text"; sid "ID_SI_STAT_1025"; id 1025; pos 122, 230, 70, 20; nostdbackground; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_SI_STAT_LABEL_1026"; id 3026; pos 10, 252, 110, 20; nostdbackground; font_color 0xFFE0E0E0; text "Initiative"; }
	window { class "text"; sid "ID_SI_STAT_1026"; id 1026; pos 122, 252, 70, 20; nostdbackground; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_SI_STAT_LABEL_1027"; id 3027; pos 10, 274, 110, 20; nostdbackground; font_color 0xFFE0E0E0; text "Movement"; }
	window { class "text"; sid "ID_SI_STAT_1027"; id 1027; pos 122, 274, 70, 20; nostdbackground; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_SI_STAT_LABEL_1028"; id 3028; pos 10, 296, 110, 20; nostdbackground; font_color 0xFFE0E0E0; text "Map movement"; }
	window { class "text"; sid "ID_SI_STAT_1028"; id 1028; pos 122, 296, 70, 20; nostdbackground; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_SI_STAT_LABEL_1029"; id 3029; pos 10, 318, 110, 20; nostdbackground; font_color 0xFFE0E0E0; text "Action points"; }
	window { class "text"; sid "ID_SI_STAT_1029"; id 1029; pos 122, 318, 70, 20; nostdbackground; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_SI_STAT_LABEL_1030"; id 3030; pos 10, 340, 110, 20; nostdbackground; font_color 0xFFE0E0E0; text "Cover"; }
	window { class "text"; sid "ID_SI_STAT_1030"; id 1030; pos 122, 340, 70, 20; nostdbackground; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_SI_STAT_LABEL_1031"; id 3031; pos 196, 10, 110, 20; nostdbackground; font_color 0xFFE0E0E0; text "Leadership"; }
	window { class "text"; sid "ID_SI_STAT_1031"; id 1031; pos 308, 10, 70, 20; nostdbackground; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_SI_STAT_LABEL_1032"; id 3032; pos 196, 32, 110, 20; nostdbackground; font_color 0xFFE0E0E0; text "View radius"; }
	window { class "text"; sid "ID_SI_STAT_1032"; id 1032; pos 308, 32, 70, 20; nostdbackground; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_SI_STAT_LABEL_1033"; id 3033; pos 196, 54, 110, 20; nostdbackground; font_color 0xFFE0E0E0; text "Reserve"; }
	window { class "text"; sid "ID_SI_STAT_1033"; id 1033; pos 308, 54, 70, 20; nostdbackground; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_SI_STAT_LABEL_1057"; id 3057; pos 196, 76, 110, 20; nostdbackground; font_color 0xFFE0E0E0; text "Recovery"; }
	window { class "text"; sid "ID_SI_STAT_1057"; id 1057; pos 308, 76, 70, 20; nostdbackground; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_SI_STAT_LABEL_1034"; id 3034; pos 196, 98, 110, 20; nostdbackground; font_color 0xFFE0E0E0; text "Vampire"; }
	window { class "text"; sid "ID_SI_STAT_1034"; id 1034; pos 308, 98, 70, 20; nostdbackground; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_SI_STAT_LABEL_1056"; id 3056; pos 196, 120, 110, 20; nostdbackground; font_color 0xFFE0E0E0; text "Range"; }
	window { class "text"; sid "ID_SI_STAT_1056"; id 1056; pos 308, 120, 70, 20; nostdbackground; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_SI_STAT_LABEL_1037"; id 3037; pos 196, 142, 110, 20; nostdbackground; font_color 0xFFE0E0E0; text "Earth"; }
	window { class "text"; sid "ID_SI_STAT_1037"; id 1037; pos 308, 142, 70, 20; nostdbackground; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_SI_STAT_LABEL_1038"; id 3038; pos 196, 164, 110, 20; nostdbackground; font_color 0xFFE0E0E0; text "Air"; }
	window { class "text"; sid "ID_SI_STAT_1038"; id 1038; pos 308, 164, 70, 20; nostdbackground; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_SI_STAT_LABEL_1039"; id 3039; pos 196, 186, 110, 20; nostdbackground; font_color 0xFFE0E0E0; text "Water"; }
	window { class "text"; sid "ID_SI_STAT_1039"; id 1039; pos 308, 186, 70, 20; nostdbackground; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_SI_STAT_LABEL_1040"; id 3040; pos 196, 208, 110, 20; nostdbackground; font_color 0xFFE0E0E0; text "Fire"; }
	window { class "text"; sid "ID_SI_STAT_1040"; id 1040; pos 308, 208, 70, 20; nostdbackground; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_SI_STAT_LABEL_1041"; id 3041; pos 196, 230, 110, 20; nostdbackground; font_color 0xFFE0E0E0; text "Death"; }
	window { class "text"; sid "ID_SI_STAT_1041"; id 1041; pos 308, 230, 70, 20; nostdbackground; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_SI_STAT_LABEL_1042"; id 3042; pos 196, 252, 110, 20; nostdbackground; font_color 0xFFE0E0E0; text "Mind"; }
	window { class "text"; sid "ID_SI_STAT_1042"; id 1042; pos 308, 252, 70, 20; nostdbackground; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_SI_STAT_LABEL_1043"; id 3043; pos 196, 274, 110, 20; nostdbackground; font_color 0xFFE0E0E0; text "Slash"; }
	window { class "text"; sid "ID_SI_STAT_1043"; id 1043; pos 308, 274, 70, 20; nostdbackground; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_SI_STAT_LABEL_1044"; id 3044; pos 196, 296, 110, 20; nostdbackground; font_color 0xFFE0E0E0; text "Pierce"; }
	window { class "text"; sid "ID_SI_STAT_1044"; id 1044; pos 308, 296, 70, 20; nostdbackground; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_SI_STAT_LABEL_1045"; id 3045; pos 196, 318, 110, 20; nostdbackground; font_color 0xFFE0E0E0; text "Blunt"; }
	window { class "text"; sid "ID_SI_STAT_1045"; id 1045; pos 308, 318, 70, 20; nostdbackground; font_color 0xFFFFFFFF; }
}

window
{
	class "zpwndstd";
	sid "ID_SI_ITEMS";
	id 1020;
	pos 880, 420, 380, 420;
	backcolor 0xD0182430;
	border;
	noparent;
	makewindow;

	window { class "button"; sid "ID_SI_FILTER_EQUIPMENT"; id 1006; pos 10, 10, 86, 30; flip; tex_background SI_BUTTON_BACK; tex_background_active SI_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "Equip"; }
	window { class "button"; sid "ID_SI_FILTER_POTIONS"; id 1007; pos 100, 10, 86, 30; flip; tex_background SI_BUTTON_BACK; tex_background_active SI_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "Potions"; }
	window { class "button"; sid "ID_SI_FILTER_RUNES"; id 1008; pos 190, 10, 86, 30; flip; tex_background SI_BUTTON_BACK; tex_background_active SI_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "Runes"; }
	window { class "button"; sid "ID_SI_FILTER_GEMS"; id 1009; pos 280, 10, 86, 30; flip; tex_background SI_BUTTON_BACK; tex_background_active SI_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "Gems"; }
	window { class "windowsfield"; sid "ID_SI_ITEM_GRID"; id 1000; pos 10, 50, 360, 320; backcolor 0x80101820; grid_dimension 4, 4; }
	window { class "slider3"; sid "ID_SI_ITEM_SCROLL"; id 1003; pos 10, 380, 360, 24; }
}
