// The video help: the backdrop over the whole screen (50080) behind the
// frame (50070) with the video (50000), the topics list
// (50020), the description (50050), the title (50060), the close (50010),
// play (50030) and full-screen play (50040) buttons.

window
{
	class "zpwndstd";
	sid "ID_HELP_BACKDROP";
	id 50080;
	pos 0, 0, 1280, 1024;
	nostdbackground;
	noparent;
	makewindow;
}

window
{
	class "zpwndstd";
	sid "ID_HELP";
	id 50070;
	pos 140, 112, 1000, 800;
	backcolor 0xF0182430;
	border;
	noparent;
	makewindow;

	window { class "text"; sid "ID_HELP_TITLE"; id 50060; pos 20, 12, 960, 32; nostdbackground; calign; font "std_bold"; font_color 0xFFFFE080; }
	window { class "list"; sid "ID_HELP_TOPICS"; id 50020; pos 20, 56, 260, 640; backcolor 0xC0101820; border; text_color 0xFFE0E0E0; }
	window { class "zpwndstd"; sid "ID_HELP_VIDEO"; id 50000; pos 300, 56, 680, 384; backcolor 0xFF000000; }
	window { class "list"; sid "ID_HELP_DESC"; id 50050; pos 300, 452, 680, 244; backcolor 0xC0101820; border; text_color 0xFFE0E0E0; }
	window { class "button"; sid "ID_HELP_PLAY"; id 50030; str_id "str_help_play"; pos 300, 720, 200, 44; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "button"; sid "ID_HELP_FULL"; id 50040; str_id "str_help_fullscreen"; pos 520, 720, 200, 44; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "button"; sid "ID_HELP_CLOSE"; id 50010; str_id "MsgBox_Ok"; pos 780, 720, 200, 44; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
}
