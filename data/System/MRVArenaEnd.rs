// The battle summary: leave the arena (1000), the per-unit details (1001);
// the attacker's leader (1004 name, 1005 portrait, 1006 level) and the
// defender's (1007, 1008, 1009); the six totals of each side (1011-1016
// attacker, 1021-1026 defender) beside their labels (1030-1035); the exit
// countdown of a network game (1027).

window
{
	class "zpwndstd";
	sid "ID_ARENA_END";
	id 1002;
	pos 300, 150, 680, 620;
	backcolor 0xE0101820;
	border;
	noparent;
	makewindow;

	window { class "text"; sid "ID_AE_TITLE"; id 1003; str_id "str_ae_title"; pos 0, 10, 680, 40; nostdbackground; calign; vercenter; font "std_bold"; font_color 0xFFF0D060; }
	window { class "text"; sid "ID_AE_A_NAME"; id 1004; pos 20, 60, 200, 30; nostdbackground; calign; vercenter; font_color 0xFFF0E0C0; }
	window { class "zpwndstd"; sid "ID_AE_A_PORTRAIT"; id 1005; pos 70, 95, 100, 100; backcolor 0xFF304050; border; }
	window { class "text"; sid "ID_AE_A_LEVEL"; id 1006; pos 70, 200, 100, 30; nostdbackground; calign; vercenter; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AE_D_NAME"; id 1007; pos 460, 60, 200, 30; nostdbackground; calign; vercenter; font_color 0xFFF0E0C0; }
	window { class "zpwndstd"; sid "ID_AE_D_PORTRAIT"; id 1008; pos 510, 95, 100, 100; backcolor 0xFF304050; border; }
	window { class "text"; sid "ID_AE_D_LEVEL"; id 1009; pos 510, 200, 100, 30; nostdbackground; calign; vercenter; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AE_LABEL0"; id 1030; str_id "str_ae_actions"; pos 220, 250, 240, 34; nostdbackground; calign; vercenter; font_color 0xFFF0E0C0; }
	window { class "text"; sid "ID_AE_A0"; id 1011; pos 40, 250, 160, 34; nostdbackground; calign; vercenter; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AE_D0"; id 1021; pos 480, 250, 160, 34; nostdbackground; calign; vercenter; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AE_LABEL1"; id 1031; str_id "str_ae_kills"; pos 220, 290, 240, 34; nostdbackground; calign; vercenter; font_color 0xFFF0E0C0; }
	window { class "text"; sid "ID_AE_A1"; id 1012; pos 40, 290, 160, 34; nostdbackground; calign; vercenter; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AE_D1"; id 1022; pos 480, 290, 160, 34; nostdbackground; calign; vercenter; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AE_LABEL2"; id 1032; str_id "str_ae_avgdamage"; pos 220, 330, 240, 34; nostdbackground; calign; vercenter; font_color 0xFFF0E0C0; }
	window { class "text"; sid "ID_AE_A2"; id 1013; pos 40, 330, 160, 34; nostdbackground; calign; vercenter; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AE_D2"; id 1023; pos 480, 330, 160, 34; nostdbackground; calign; vercenter; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AE_LABEL3"; id 1033; str_id "str_ae_damage"; pos 220, 370, 240, 34; nostdbackground; calign; vercenter; font_color 0xFFF0E0C0; }
	window { class "text"; sid "ID_AE_A3"; id 1014; pos 40, 370, 160, 34; nostdbackground; calign; vercenter; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AE_D3"; id 1024; pos 480, 370, 160, 34; nostdbackground; calign; vercenter; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AE_LABEL4"; id 1034; str_id "str_ae_exp"; pos 220, 410, 240, 34; nostdbackground; calign; vercenter; font_color 0xFFF0E0C0; }
	window { class "text"; sid "ID_AE_A4"; id 1015; pos 40, 410, 160, 34; nostdbackground; calign; vercenter; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AE_D4"; id 1025; pos 480, 410, 160, 34; nostdbackground; calign; vercenter; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AE_LABEL5"; id 1035; str_id "str_ae_expgained"; pos 220, 450, 240, 34; nostdbackground; calign; vercenter; font_color 0xFFF0E0C0; }
	window { class "text"; sid "ID_AE_A5"; id 1016; pos 40, 450, 160, 34; nostdbackground; calign; vercenter; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AE_D5"; id 1026; pos 480, 450, 160, 34; nostdbackground; calign; vercenter; font_color 0xFFFFFFFF; }
	window { class "text"; sid "ID_AE_COUNTDOWN"; id 1027; pos 290, 500, 100, 30; nostdbackground; calign; vercenter; font_color 0xFFFFE080; }
	window { class "button"; sid "ID_AE_LEAVE"; id 1000; pos 380, 550, 180, 40; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; str_id "str_ae_leave"; }
	window { class "button"; sid "ID_AE_DETAILS"; id 1001; pos 120, 550, 180, 40; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; str_id "str_ae_details"; }
}
