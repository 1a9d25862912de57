// The campaign buttons of the campaign selection: a button whose text is a
// campaign's id stands for that campaign and shows its name.

window
{
	class "zpwndstd";
	sid "ID_SELECTCAMPANY_CAMPAIGNS";
	id 5000;
	pos 40, 120, 320, 200;
	backcolor 0xC0182430;
	noparent;
	makewindow;

	window { class "button"; sid "ID_SELECTCAMPANY_VALE"; id 5001; title "vale_campaign"; pos 20, 30, 280, 44; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "button"; sid "ID_SELECTCAMPANY_WORLD"; id 5002; title "world_campaign"; pos 20, 100, 280, 44; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
}
