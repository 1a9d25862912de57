// The start-battle screen: the attacker's panel on the left (5000 party grid,
// 5001 reserve grid, 5002 name, 5003 portrait, 5004 level, 5005 leadership,
// 5006 movement, 5007 leader sign), the defender's on the right (6000-6007,
// the same roles), and the fight (4000) and retreat (4001) buttons between
// them at the bottom. The camera frames both leaders in the middle.

#define SB_BUTTON_BACK "Resources\Interface\Gui\button.t"
#define SB_BUTTON_DOWN "Resources\Interface\Gui\button_down.t"

window
{
	class "zpwndstd";
	sid "ID_SB_ATTACKER";
	id 4100;
	pos 20, 40, 300, 800;
	backcolor 0xD0182430;
	border;
	noparent;
	makewindow;

	window { class "zpwndstd"; sid "ID_SB_A_PORTRAIT"; id 5003; pos 10, 10, 64, 64; backcolor 0xFF203040; }
	window { class "zpwndstd"; sid "ID_SB_A_SIGN"; id 5007; pos 260, 10, 30, 30; backcolor 0xFFC0A040; }
	window { class "text"; sid "ID_SB_A_NAME"; id 5002; pos 84, 10, 170, 24; nostdbackground; font_color 0xFFFFE080; }
	window { class "text"; sid "ID_SB_A_LEVEL_LABEL"; id 4101; pos 84, 44, 70, 20; nostdbackground; font_color 0xFFE0E0E0; text "Level"; }
	window { class "text"; sid "ID_SB_A_LEVEL"; id 5004; pos 160, 44, 60, 20; nostdbackground; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_SB_A_LEADERSHIP_LABEL"; id 4102; pos 10, 84, 120, 20; nostdbackground; font_color 0xFFE0E0E0; text "Leadership"; }
	window { class "text"; sid "ID_SB_A_LEADERSHIP"; id 5005; pos 140, 84, 100, 20; nostdbackground; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_SB_A_MOVEMENT_LABEL"; id 4103; pos 10, 108, 120, 20; nostdbackground; font_color 0xFFE0E0E0; text "Movement"; }
	window { class "text"; sid "ID_SB_A_MOVEMENT"; id 5006; pos 140, 108, 100, 20; nostdbackground; font_color 0xFFFFFFFF; }
	window { class "windowsfield"; sid "ID_SB_A_PARTY_GRID"; id 5000; pos 40, 140, 220, 440; backcolor 0x80101820; grid_dimension 2, 4; }
	window { class "windowsfield"; sid "ID_SB_A_RESERVE_GRID"; id 5001; pos 40, 592, 220, 180; backcolor 0x80101820; grid_dimension 2, 2; }
}

window
{
	class "zpwndstd";
	sid "ID_SB_DEFENDER";
	id 4200;
	pos 960, 40, 300, 800;
	backcolor 0xD0301818;
	border;
	noparent;
	makewindow;

	window { class "zpwndstd"; sid "ID_SB_D_PORTRAIT"; id 6003; pos 226, 10, 64, 64; backcolor 0xFF402020; }
	window { class "zpwndstd"; sid "ID_SB_D_SIGN"; id 6007; pos 10, 10, 30, 30; backcolor 0xFFC0A040; }
	window { class "text"; sid "ID_SB_D_NAME"; id 6002; pos 46, 10, 170, 24; nostdbackground; ralign; font_color 0xFFFFE080; }
	window { class "text"; sid "ID_SB_D_LEVEL_LABEL"; id 4201; pos 80, 44, 70, 20; nostdbackground; font_color 0xFFE0E0E0; text "Level"; }
	window { class "text"; sid "ID_SB_D_LEVEL"; id 6004; pos 156, 44, 60, 20; nostdbackground; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_SB_D_LEADERSHIP_LABEL"; id 4202; pos 10, 84, 120, 20; nostdbackground; font_color 0xFFE0E0E0; text "Leadership"; }
	window { class "text"; sid "ID_SB_D_LEADERSHIP"; id 6005; pos 140, 84, 100, 20; nostdbackground; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_SB_D_MOVEMENT_LABEL"; id 4203; pos 10, 108, 120, 20; nostdbackground; font_color 0xFFE0E0E0; text "Movement"; }
	window { class "text"; sid "ID_SB_D_MOVEMENT"; id 6006; pos 140, 108, 100, 20; nostdbackground; font_color 0xFFFFFFFF; }
	window { class "windowsfield"; sid "ID_SB_D_PARTY_GRID"; id 6000; pos 40, 140, 220, 440; backcolor 0x80101820; grid_dimension 2, 4; }
	window { class "windowsfield"; sid "ID_SB_D_RESERVE_GRID"; id 6001; pos 40, 592, 220, 180; backcolor 0x80101820; grid_dimension 2, 2; }
}

window
{
	class "zpwndstd";
	sid "ID_SB_BUTTONS";
	id 4300;
	pos 480, 900, 320, 64;
	backcolor 0xD0182430;
	border;
	noparent;
	makewindow;

	window { class "button"; sid "ID_SB_FIGHT"; id 4000; pos 12, 12, 140, 40; tex_background SB_BUTTON_BACK; tex_background_active SB_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; str_id "str_fight"; }
	window { class "button"; sid "ID_SB_RETREAT"; id 4001; pos 168, 12, 140, 40; tex_background SB_BUTTON_BACK; tex_background_active SB_BUTTON_DOWN; font_color 0xFFFFFFFF; calign; str_id "str_retreat"; }
}
