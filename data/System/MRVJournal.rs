// The mission journal: the dialog list (7564534), the page title (6534233),
// the mission title (6534234), the page text (4534232) and the briefing
// (4242341), tasks (4442341) and close (5465465) buttons.

window
{
	class "zpwndstd";
	sid "ID_JOURNAL";
	id 4534230;
	pos 190, 112, 900, 800;
	backcolor 0xE0182430;
	border;
	noparent;
	makewindow;

	window { class "text"; sid "ID_JOURNAL_TITLE"; id 6534233; pos 20, 12, 860, 32; nostdbackground; calign; font "std_bold"; font_color 0xFFFFE080; }
	window { class "button"; sid "ID_JOURNAL_BRIEFING"; id 4242341; str_id "str_briefing"; pos 20, 56, 200, 40; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "button"; sid "ID_JOURNAL_TASKS"; id 4442341; str_id "str_tasks"; pos 20, 104, 200, 40; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
	window { class "list"; sid "ID_JOURNAL_DIALOGS"; id 7564534; pos 20, 160, 200, 560; backcolor 0xC0101820; border; text_color 0xFFE0E0E0; }
	window { class "text"; sid "ID_JOURNAL_MISSION"; id 6534234; pos 240, 56, 640, 32; nostdbackground; font "std_bold"; font_color 0xFFF0E0C0; }
	window { class "list"; sid "ID_JOURNAL_TEXT"; id 4534232; pos 240, 90, 640, 630; backcolor 0xC0101820; border; text_color 0xFFE0E0E0; }
	window { class "button"; sid "ID_JOURNAL_CLOSE"; id 5465465; str_id "MsgBox_Ok"; pos 700, 740, 180, 44; tex_background "Resources\Interface\Gui\button.t"; tex_background_active "Resources\Interface\Gui\button_down.t"; font_color 0xFFFFFFFF; calign; }
}
