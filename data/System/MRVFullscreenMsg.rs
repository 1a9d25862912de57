// The full-screen message: the text (10005) and the one button (10000).

window
{
	class "zpwndstd";
	sid "ID_FULLSCREENMSG";
	id 10010;
	pos 0, 0, 1280, 1024;
	backcolor 0xE0000000;
	noparent;
	makewindow;

	window { class "text"; sid "ID_FULLSCREENMSG_TEXT"; id 10005; pos 240, 440, 800, 80; nostdbackground; calign;
		vercenter; multiline; font "std_bold"; font_color 0xFFF0E0C0; }
	window { class "button"; sid "ID_FULLSCREENMSG_BUTTON"; id 10000; pos 540, 560, 200, 44; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
}
