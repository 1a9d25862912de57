// The advanced sound options: music (1001), the unit sounds' four factors
// (1002 actions, 1003 magic effects, 1004 effects, 1005 creatures), the
// ambient volume (1007), the ambient terrain and map-object factors (1008,
// 1009) and the interface event sounds (1010). Every slider acts at once.

window
{
	class "zpwndstd";
	sid "ID_ADVSOUND";
	id 1000;
	pos 380, 262, 520, 420;
	tex_background "Resources\Interface\Gui\background.t";
	background_tiling 1;
	backcolor 0xF0203040;
	border;
	movelock;
	noparent;
	makewindow;

	window { class "zpwndstd"; sid "ID_ADVSOUND_BAND"; id 1020; pos 0, 0, 520, 36;
		tex_background "Resources\Interface\Panels\panel_common_title_short.t"; }
	window { class "text"; sid "ID_ADVSOUND_CAPTION"; id 1021; str_id "opt_sound"; pos 0, 0, 520, 36; nostdbackground; calign; vercenter;
		font "std_bold"; font_color 0xFF302010; }
	window { class "text"; sid "ID_ADVSOUND_L1001"; id 1101; str_id "opt_label_music"; pos 30, 56, 200, 22; nostdbackground; vercenter; font_color 0xFFF0E0C0; }
	window { class "slider3"; sid "ID_ADVSOUND_S1001"; id 1001; pos 250, 56, 230, 22; backcolor 0xFF304050;
		slider_left_button_texture "Resources\Interface\Gui\slider_left.t"; slider_right_button_texture "Resources\Interface\Gui\slider_right.t";
		slider_button_texture "Resources\Interface\Gui\slider_thumb.t"; }
	window { class "text"; sid "ID_ADVSOUND_L1002"; id 1102; str_id "adv_actions"; pos 30, 94, 200, 22; nostdbackground; vercenter; font_color 0xFFF0E0C0; }
	window { class "slider3"; sid "ID_ADVSOUND_S1002"; id 1002; pos 250, 94, 230, 22; backcolor 0xFF304050;
		slider_left_button_texture "Resources\Interface\Gui\slider_left.t"; slider_right_button_texture "Resources\Interface\Gui\slider_right.t";
		slider_button_texture "Resources\Interface\Gui\slider_thumb.t"; }
	window { class "text"; sid "ID_ADVSOUND_L1003"; id 1103; str_id "adv_magic"; pos 30, 132, 200, 22; nostdbackground; vercenter; font_color 0xFFF0E0C0; }
	window { class "slider3"; sid "ID_ADVSOUND_S1003"; id 1003; pos 250, 132, 230, 22; backcolor 0xFF304050;
		slider_left_button_texture "Resources\Interface\Gui\slider_left.t"; slider_right_button_texture "Resources\Interface\Gui\slider_right.t";
		slider_button_texture "Resources\Interface\Gui\slider_thumb.t"; }
	window { class "text"; sid "ID_ADVSOUND_L1004"; id 1104; str_id "adv_effects"; pos 30, 170, 200, 22; nostdbackground; vercenter; font_color 0xFFF0E0C0; }
	window { class "slider3"; sid "ID_ADVSOUND_S1004"; id 1004; pos 250, 170, 230, 22; backcolor 0xFF304050;
		slider_left_button_texture "Resources\Interface\Gui\slider_left.t"; slider_right_button_texture "Resources\Interface\Gui\slider_right.t";
		slider_button_texture "Resources\Interface\Gui\slider_thumb.t"; }
	window { class "text"; sid "ID_ADVSOUND_L1005"; id 1105; str_id "adv_creatures"; pos 30, 208, 200, 22; nostdbackground; vercenter; font_color 0xFFF0E0C0; }
	window { class "slider3"; sid "ID_ADVSOUND_S1005"; id 1005; pos 250, 208, 230, 22; backcolor 0xFF304050;
		slider_left_button_texture "Resources\Interface\Gui\slider_left.t"; slider_right_button_texture "Resources\Interface\Gui\slider_right.t";
		slider_button_texture "Resources\Interface\Gui\slider_thumb.t"; }
	window { class "text"; sid "ID_ADVSOUND_L1007"; id 1107; str_id "opt_label_ambient"; pos 30, 246, 200, 22; nostdbackground; vercenter; font_color 0xFFF0E0C0; }
	window { class "slider3"; sid "ID_ADVSOUND_S1007"; id 1007; pos 250, 246, 230, 22; backcolor 0xFF304050;
		slider_left_button_texture "Resources\Interface\Gui\slider_left.t"; slider_right_button_texture "Resources\Interface\Gui\slider_right.t";
		slider_button_texture "Resources\Interface\Gui\slider_thumb.t"; }
	window { class "text"; sid "ID_ADVSOUND_L1008"; id 1108; str_id "adv_terrain"; pos 30, 284, 200, 22; nostdbackground; vercenter; font_color 0xFFF0E0C0; }
	window { class "slider3"; sid "ID_ADVSOUND_S1008"; id 1008; pos 250, 284, 230, 22; backcolor 0xFF304050;
		slider_left_button_texture "Resources\Interface\Gui\slider_left.t"; slider_right_button_texture "Resources\Interface\Gui\slider_right.t";
		slider_button_texture "Resources\Interface\Gui\slider_thumb.t"; }
	window { class "text"; sid "ID_ADVSOUND_L1009"; id 1109; str_id "adv_objects"; pos 30, 322, 200, 22; nostdbackground; vercenter; font_color 0xFFF0E0C0; }
	window { class "slider3"; sid "ID_ADVSOUND_S1009"; id 1009; pos 250, 322, 230, 22; backcolor 0xFF304050;
		slider_left_button_texture "Resources\Interface\Gui\slider_left.t"; slider_right_button_texture "Resources\Interface\Gui\slider_right.t";
		slider_button_texture "Resources\Interface\Gui\slider_thumb.t"; }
	window { class "text"; sid "ID_ADVSOUND_L1010"; id 1110; str_id "adv_interface"; pos 30, 360, 200, 22; nostdbackground; vercenter; font_color 0xFFF0E0C0; }
	window { class "slider3"; sid "ID_ADVSOUND_S1010"; id 1010; pos 250, 360, 230, 22; backcolor 0xFF304050;
		slider_left_button_texture "Resources\Interface\Gui\slider_left.t"; slider_right_button_texture "Resources\Interface\Gui\slider_right.t";
		slider_button_texture "Resources\Interface\Gui\slider_thumb.t"; }
}
