// The mission loading screen: the briefing picture (45455788) over its frame
// (45656546), the bands at the top (53464644) and the bottom (78672343) that
// the screen stretches to the full width, the briefing title (54353453) and
// scrolling text (23423423), the progress bar (56001) and the continue
// control (34543534) shown when the load is complete.

window { class "zpwndstd"; sid "ID_PROGRESS_BACK"; id 45000000; pos 0, 0, 1280, 1024; backcolor 0xFF000000;
	noparent; makewindow; }
window { class "zpwndstd"; sid "ID_PROGRESS_PICTURE_FRAME"; id 45656546; pos 150, 58, 980, 732; backcolor 0xFFC8A060;
	noparent; makewindow; }
window { class "zpwndstd"; sid "ID_PROGRESS_PICTURE"; id 45455788; pos 160, 64, 960, 720; noparent; makewindow; }
window { class "zpwndstd"; sid "ID_PROGRESS_TOP"; id 53464644; pos 0, 0, 1280, 56;
	tex_background "Resources\Interface\Panels\loading_border_top.t"; noparent; makewindow; }
window { class "zpwndstd"; sid "ID_PROGRESS_BOTTOM"; id 78672343; pos 0, 784, 1280, 240;
	tex_background "Resources\Interface\Panels\loading_border_bottom.t"; noparent; makewindow;
	window { class "text"; sid "ID_PROGRESS_TITLE"; id 54353453; pos 40, 20, 1200, 36; nostdbackground; calign;
		font "std_bold"; font_color 0xFF3A1C08; }
	window { class "text"; sid "ID_PROGRESS_TEXT"; id 23423423; pos 40, 60, 1200, 80; nostdbackground; multiline;
		calign; font_color 0xFF2A1A08; }
}
window { class "progress"; sid "ID_PROGRESS_BAR"; id 56001; pos 0, 964, 1280, 20;
	tex_progress "Resources\Interface\Gui\progress.t"; noparent; makewindow; }
window { class "button"; sid "ID_PROGRESS_CONTINUE"; id 34543534; str_id "str_continue"; pos 540, 950, 200, 44;
	tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t";
	font_color 0xFFFFFFFF; calign; noparent; makewindow; }
