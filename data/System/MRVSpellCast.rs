// The spell book of the local player's side. The frame (1000) holds five
// spell rows (copies of "MRVSpellCast_Spell.rs", 151 pixels apart); the level
// tabs (1001-1005), the page title (1012), the previous and next page
// buttons (1013, 1014), the spells and runes mode tabs (1022, 1023); the
// selected spell's name (1011), picture (1010) with its veil (1019) and two
// description texts (1008, 1009); the learn (1016), cast (1006) and buy-rune
// (1020) buttons and the close button (1007).

#define SC_BUTTON_BACK "Resources\Interface\Gui\button.t"
#define SC_BUTTON_DOWN "Resources\Interface\Gui\button_down.t"
#define MRVGUIID_NORMAL_RES_COLOR "4282593043"
#define MRVGUIID_NOT_ENOUGH_RES_COLOR "0xFFA04010"

window
{
	class "zpwndstd";
	sid "ID_SC";
	id 999;
	pos 40, 20, 1200, 920;
	backcolor 0xF0E8D8B0;
	border;
	noparent;
	makewindow;

	window { class "text"; sid "ID_SC_TITLE"; id 1012; pos 20, 12, 560, 30; nostdbackground; calign; font_color 0xFF432F13; }
	window { class "zpwndstd"; sid "ID_SC_FRAME"; id 1000; pos 20, 90, 580, 760; backcolor 0xFFD8C8A0; }
	window { class "button"; sid "ID_SC_LEVEL1"; id 1001; pos 20, 50, 100, 30; tex_background SC_BUTTON_BACK; tex_background_active SC_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "I"; }
	window { class "button"; sid "ID_SC_LEVEL2"; id 1002; pos 125, 50, 100, 30; tex_background SC_BUTTON_BACK; tex_background_active SC_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "II"; }
	window { class "button"; sid "ID_SC_LEVEL3"; id 1003; pos 230, 50, 100, 30; tex_background SC_BUTTON_BACK; tex_background_active SC_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "III"; }
	window { class "button"; sid "ID_SC_LEVEL4"; id 1004; pos 335, 50, 100, 30; tex_background SC_BUTTON_BACK; tex_background_active SC_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "IV"; }
	window { class "button"; sid "ID_SC_LEVEL5"; id 1005; pos 440, 50, 100, 30; tex_background SC_BUTTON_BACK; tex_background_active SC_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "V"; }
	window { class "button"; sid "ID_SC_PREVIOUS"; id 1013; pos 20, 864, 100, 36; tex_background SC_BUTTON_BACK; tex_background_active SC_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "<"; }
	window { class "button"; sid "ID_SC_NEXT"; id 1014; pos 500, 864, 100, 36; tex_background SC_BUTTON_BACK; tex_background_active SC_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text ">"; }
	window { class "button"; sid "ID_SC_MODE_SPELLS"; id 1022; pos 640, 12, 120, 30; flip; tex_background SC_BUTTON_BACK; tex_background_active SC_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "Spells"; }
	window { class "button"; sid "ID_SC_MODE_RUNES"; id 1023; pos 770, 12, 120, 30; flip; tex_background SC_BUTTON_BACK; tex_background_active SC_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "Runes"; }
	window { class "text"; sid "ID_SC_NAME"; id 1011; pos 640, 60, 520, 30; nostdbackground; calign; font_color 0xFF432F13; }
	window { class "zpwndstd"; sid "ID_SC_PICTURE"; id 1010; pos 772, 100, 256, 256; backcolor 0xFF203040; }
	window { class "zpwndstd"; sid "ID_SC_VEIL"; id 1019; pos 772, 100, 256, 256; tex_background "Resources\Items\runes\icon_rune_cover.t"; }
	window { class "text"; sid "ID_SC_DESC1"; id 1008; pos 640, 380, 520, 120; nostdbackground; multiline; font_color 0xFF432F13; }
	window { class "text"; sid "ID_SC_DESC2"; id 1009; pos 640, 510, 520, 120; nostdbackground; multiline; font_color 0xFF604020; }
	window { class "button"; sid "ID_SC_LEARN"; id 1016; pos 720, 660, 160, 40; tex_background SC_BUTTON_BACK; tex_background_active SC_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "Learn"; }
	window { class "button"; sid "ID_SC_CAST"; id 1006; pos 720, 660, 160, 40; tex_background SC_BUTTON_BACK; tex_background_active SC_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "Cast"; }
	window { class "button"; sid "ID_SC_RUNE"; id 1020; pos 720, 660, 160, 40; tex_background SC_BUTTON_BACK; tex_background_active SC_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "Buy rune"; }
	window { class "button"; sid "ID_SC_CLOSE"; id 1007; pos 900, 660, 160, 40; tex_background SC_BUTTON_BACK; tex_background_active SC_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "Close"; }
}
