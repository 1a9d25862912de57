// Two neighbouring units of one side exchange items. Left (trader 0): name
// 4359, level 4330, leadership 4331, movement 4332, portrait 4338, items
// (grid 5000, scroll bar 5001). Right (trader 1): name 5012, level 4501,
// leadership 4502, movement 4503, portrait 4500, items (grid 5006, scroll
// bar 5007). The category buttons 5008-5011, back to the map (4305) and the
// unit exchange (4451).

#define TI_BUTTON_BACK "Resources\Interface\Gui\button.t"
#define TI_BUTTON_DOWN "Resources\Interface\Gui\button_down.t"

window
{
	class "zpwndstd";
	sid "ID_TI";
	id 4300;
	pos 140, 80, 1000, 640;
	backcolor 0xE0182430;
	border;
	noparent;
	makewindow;

	window { class "zpwndstd"; sid "ID_TI_PORTRAIT0"; id 4338; pos 10, 10, 64, 64; backcolor 0xFF203040; }
	window { class "text"; sid "ID_TI_NAME0"; id 4359; pos 84, 10, 380, 24; nostdbackground; font_color 0xFFFFE080; }
	window { class "text"; sid "ID_TI_LEVEL0"; id 4330; pos 84, 36, 60, 20; nostdbackground; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_TI_LEADERSHIP0"; id 4331; pos 150, 36, 100, 20; nostdbackground; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_TI_MOVEMENT0"; id 4332; pos 260, 36, 100, 20; nostdbackground; font_color 0xFFFFFFFF; }
	window { class "windowsfield"; sid "ID_TI_GRID0"; id 5000; pos 10, 130, 470, 420; backcolor 0x80101820; grid_dimension 5, 5; }
	window { class "slider3"; sid "ID_TI_SCROLL0"; id 5001; pos 10, 556, 470, 24; }
	window { class "zpwndstd"; sid "ID_TI_PORTRAIT1"; id 4500; pos 926, 10, 64, 64; backcolor 0xFF203040; }
	window { class "text"; sid "ID_TI_NAME1"; id 5012; pos 536, 10, 380, 24; nostdbackground; font_color 0xFFFFE080; }
	window { class "text"; sid "ID_TI_LEVEL1"; id 4501; pos 536, 36, 60, 20; nostdbackground; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_TI_LEADERSHIP1"; id 4502; pos 602, 36, 100, 20; nostdbackground; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_TI_MOVEMENT1"; id 4503; pos 712, 36, 100, 20; nostdbackground; font_color 0xFFFFFFFF; }
	window { class "windowsfield"; sid "ID_TI_GRID1"; id 5006; pos 520, 130, 470, 420; backcolor 0x80101820; grid_dimension 5, 5; }
	window { class "slider3"; sid "ID_TI_SCROLL1"; id 5007; pos 520, 556, 470, 24; }
	window { class "button"; sid "ID_TI_FILTER_EQUIPMENT"; id 5008; pos 310, 88, 90, 30; flip; tex_background TI_BUTTON_BACK; tex_background_active TI_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "Equip"; }
	window { class "button"; sid "ID_TI_FILTER_POTIONS"; id 5009; pos 405, 88, 90, 30; flip; tex_background TI_BUTTON_BACK; tex_background_active TI_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "Potions"; }
	window { class "button"; sid "ID_TI_FILTER_RUNES"; id 5010; pos 500, 88, 90, 30; flip; tex_background TI_BUTTON_BACK; tex_background_active TI_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "Runes"; }
	window { class "button"; sid "ID_TI_FILTER_GEMS"; id 5011; pos 595, 88, 90, 30; flip; tex_background TI_BUTTON_BACK; tex_background_active TI_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "Gems"; }
	window { class "button"; sid "ID_TI_UNITS"; id 4451; pos 380, 592, 110, 36; tex_background TI_BUTTON_BACK; tex_background_active TI_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "Units"; }
	window { class "button"; sid "ID_TI_BACK"; id 4305; pos 510, 592, 110, 36; tex_background TI_BUTTON_BACK; tex_background_active TI_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "Back"; }
}
