// One player row of the lobby screens (1010 x 40): 10001 avatar, 10002 name,
// 10003 side, 10004 lord, 10005 cash, 10006 exp, 10007 res, 10008 spare, 10009
// kick, 10011 ready mark, 10012 background, 10013 player or computer.

window
{
	class "zpwndstd";
	sid "ID_NML_SLOT";
	id 10000;
	pos 0, 0, 1010, 40;
	nostdbackground;

	window { class "zpwndstd"; sid "ID_NML_SLOT_BACK"; id 10012; pos 0, 0, 1010, 40; }
	window { class "zpwndstd"; sid "ID_NML_SLOT_AVATAR"; id 10001; pos 4, 4, 32, 32; }
	window { class "droplist"; sid "ID_NML_SLOT_KIND"; id 10013; pos 4, 6, 90, 28; }
	window { class "text"; sid "ID_NML_SLOT_NAME"; id 10002; pos 100, 6, 200, 28; nostdbackground; vercenter; font_color 0xFFFFFFFF; }
	window { class "droplist"; sid "ID_NML_SLOT_SIDE"; id 10003; pos 306, 6, 150, 28; }
	window { class "droplist"; sid "ID_NML_SLOT_LORD"; id 10004; pos 462, 6, 110, 28; }
	window { class "droplist"; sid "ID_NML_SLOT_CASH"; id 10005; pos 578, 6, 110, 28; }
	window { class "droplist"; sid "ID_NML_SLOT_EXP"; id 10006; pos 694, 6, 110, 28; }
	window { class "droplist"; sid "ID_NML_SLOT_RES"; id 10007; pos 810, 6, 110, 28; }
	window { class "zpwndstd"; sid "ID_NML_SLOT_SPARE"; id 10008; pos 926, 6, 4, 28; nostdbackground; }
	window { class "text"; sid "ID_NML_SLOT_READY"; id 10011; str_id "net_ready_mark"; pos 930, 6, 30, 28; nostdbackground; vercenter; calign;
		font "std_bold"; font_color 0xFF60FF60; }
	window { class "button"; sid "ID_NML_SLOT_KICK"; id 10009; str_id "net_btn_kick"; pos 964, 6, 40, 28; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
}
