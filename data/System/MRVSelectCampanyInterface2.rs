// The lord type and difficulty of the campaign selection: the lord's picture
// (5006), title (5009) and tips (5012) with previous and next (5010, 5011);
// the difficulty's picture (5013), name (5014) and description (5015) with
// lower and higher (5016, 5017).

window
{
	class "zpwndstd";
	sid "ID_SELECTCAMPANY_SETTINGS";
	id 5003;
	pos 880, 120, 360, 700;
	backcolor 0xC0182430;
	noparent;
	makewindow;

	window { class "zpwndstd"; sid "ID_SELECTCAMPANY_LORD_PICTURE"; id 5006; pos 116, 20, 128, 128; }
	window { class "button"; sid "ID_SELECTCAMPANY_LORD_PREV"; id 5010; title "<"; pos 40, 64, 48, 40; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "button"; sid "ID_SELECTCAMPANY_LORD_NEXT"; id 5011; title ">"; pos 272, 64, 48, 40; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "text"; sid "ID_SELECTCAMPANY_LORD_TITLE"; id 5009; pos 20, 156, 320, 32; nostdbackground; calign;
		font "std_bold"; font_color 0xFFE0C070; }
	window { class "text"; sid "ID_SELECTCAMPANY_LORD_TIPS"; id 5012; pos 20, 192, 320, 120; nostdbackground; multiline;
		font_color 0xFFF0E0C0; }
	window { class "zpwndstd"; sid "ID_SELECTCAMPANY_DIFF_PICTURE"; id 5013; pos 116, 340, 128, 128; }
	window { class "button"; sid "ID_SELECTCAMPANY_DIFF_LOWER"; id 5016; title "<"; pos 40, 384, 48, 40; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "button"; sid "ID_SELECTCAMPANY_DIFF_HIGHER"; id 5017; title ">"; pos 272, 384, 48, 40; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "text"; sid "ID_SELECTCAMPANY_DIFF_NAME"; id 5014; pos 20, 476, 320, 32; nostdbackground; calign;
		font "std_bold"; font_color 0xFFE0C070; }
	window { class "text"; sid "ID_SELECTCAMPANY_DIFF_TEXT"; id 5015; pos 20, 512, 320, 120; nostdbackground; multiline;
		font_color 0xFFF0E0C0; }
}
