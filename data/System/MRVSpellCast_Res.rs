// The spell book's resource panel: the side's amounts of the eight
// resources (1100 gold, 1101 stone, 1102 mira, 1103-1107 the five manas).

window
{
	class "zpwndstd";
	sid "ID_SC_RES";
	id 1099;
	pos 640, 720, 540, 130;
	backcolor 0xFFD8C8A0;

	window { class "text"; sid "ID_SC_RES_GOLD_LABEL"; id 1110; pos 10, 8, 80, 22; nostdbackground; font_color 0xFF604020; text "Gold"; }
	window { class "text"; sid "ID_SC_RES_GOLD"; id 1100; pos 90, 8, 80, 22; nostdbackground; font_color 0xFF432F13; }
	window { class "text"; sid "ID_SC_RES_STONE_LABEL"; id 1111; pos 10, 34, 80, 22; nostdbackground; font_color 0xFF604020; text "Stone"; }
	window { class "text"; sid "ID_SC_RES_STONE"; id 1101; pos 90, 34, 80, 22; nostdbackground; font_color 0xFF432F13; }
	window { class "text"; sid "ID_SC_RES_MIRA_LABEL"; id 1112; pos 10, 60, 80, 22; nostdbackground; font_color 0xFF604020; text "Mira"; }
	window { class "text"; sid "ID_SC_RES_MIRA"; id 1102; pos 90, 60, 80, 22; nostdbackground; font_color 0xFF432F13; }
	window { class "text"; sid "ID_SC_RES_LIFE_LABEL"; id 1113; pos 190, 8, 80, 22; nostdbackground; font_color 0xFF604020; text "Life"; }
	window { class "text"; sid "ID_SC_RES_LIFE"; id 1103; pos 270, 8, 80, 22; nostdbackground; font_color 0xFF432F13; }
	window { class "text"; sid "ID_SC_RES_HELL_LABEL"; id 1114; pos 190, 34, 80, 22; nostdbackground; font_color 0xFF604020; text "Infernal"; }
	window { class "text"; sid "ID_SC_RES_HELL"; id 1104; pos 270, 34, 80, 22; nostdbackground; font_color 0xFF432F13; }
	window { class "text"; sid "ID_SC_RES_GROVE_LABEL"; id 1115; pos 190, 60, 80, 22; nostdbackground; font_color 0xFF604020; text "Grove"; }
	window { class "text"; sid "ID_SC_RES_GROVE"; id 1105; pos 270, 60, 80, 22; nostdbackground; font_color 0xFF432F13; }
	window { class "text"; sid "ID_SC_RES_RUNE_LABEL"; id 1116; pos 370, 8, 80, 22; nostdbackground; font_color 0xFF604020; text "Runestone"; }
	window { class "text"; sid "ID_SC_RES_RUNE"; id 1106; pos 450, 8, 80, 22; nostdbackground; font_color 0xFF432F13; }
	window { class "text"; sid "ID_SC_RES_DEATH_LABEL"; id 1117; pos 370, 34, 80, 22; nostdbackground; font_color 0xFF604020; text "Death"; }
	window { class "text"; sid "ID_SC_RES_DEATH"; id 1107; pos 450, 34, 80, 22; nostdbackground; font_color 0xFF432F13; }
}
