// Two neighbouring units of one side exchange party members. Left (trader
// 0): name 4359, level 4330, leadership 4331, movement 4332, portrait 4338,
// party grid 5000 and reserve grid 5007. Right (trader 1, shown mirrored):
// name 5006, level 4501, leadership 4502, movement 4503, portrait 4500,
// party grid 5003 and reserve grid 5008. Back to the map (4305) and the item
// exchange (4340).

#define TU_BUTTON_BACK "Resources\Interface\Gui\button.t"
#define TU_BUTTON_DOWN "Resources\Interface\Gui\button_down.t"

window
{
	class "zpwndstd";
	sid "ID_TU";
	id 4300;
	pos 240, 40, 800, 900;
	backcolor 0xE0182430;
	border;
	noparent;
	makewindow;

	window { class "zpwndstd"; sid "ID_TU_PORTRAIT0"; id 4338; pos 10, 10, 64, 64; backcolor 0xFF203040; }
	window { class "text"; sid "ID_TU_NAME0"; id 4359; pos 84, 10, 300, 24; nostdbackground; font_color 0xFFFFE080; }
	window { class "text"; sid "ID_TU_LEVEL0"; id 4330; pos 84, 36, 60, 20; nostdbackground; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_TU_LEADERSHIP0"; id 4331; pos 150, 36, 100, 20; nostdbackground; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_TU_MOVEMENT0"; id 4332; pos 260, 36, 100, 20; nostdbackground; font_color 0xFFFFFFFF; }
	window { class "windowsfield"; sid "ID_TU_PARTY0"; id 5000; pos 90, 90, 220, 440; backcolor 0x80101820; grid_dimension 2, 4; }
	window { class "windowsfield"; sid "ID_TU_RESERVE0"; id 5007; pos 90, 560, 220, 220; backcolor 0x80101820; grid_dimension 2, 2; }
	window { class "zpwndstd"; sid "ID_TU_PORTRAIT1"; id 4500; pos 726, 10, 64, 64; backcolor 0xFF203040; }
	window { class "text"; sid "ID_TU_NAME1"; id 5006; pos 416, 10, 300, 24; nostdbackground; font_color 0xFFFFE080; }
	window { class "text"; sid "ID_TU_LEVEL1"; id 4501; pos 416, 36, 60, 20; nostdbackground; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_TU_LEADERSHIP1"; id 4502; pos 482, 36, 100, 20; nostdbackground; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_TU_MOVEMENT1"; id 4503; pos 592, 36, 100, 20; nostdbackground; font_color 0xFFFFFFFF; }
	window { class "windowsfield"; sid "ID_TU_PARTY1"; id 5003; pos 490, 90, 220, 440; backcolor 0x80101820; grid_dimension 2, 4; }
	window { class "windowsfield"; sid "ID_TU_RESERVE1"; id 5008; pos 490, 560, 220, 220; backcolor 0x80101820; grid_dimension 2, 2; }
	window { class "button"; sid "ID_TU_ITEMS"; id 4340; pos 280, 844, 110, 36; tex_background TU_BUTTON_BACK; tex_background_active TU_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "Items"; }
	window { class "button"; sid "ID_TU_BACK"; id 4305; pos 410, 844, 110, 36; tex_background TU_BUTTON_BACK; tex_background_active TU_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; text "Back"; }
}
