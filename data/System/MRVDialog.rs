// The dialog screen: the portrait (2001), the text (2002), the answers
// (2003, a dialog list whose caption is the next or close text) and the
// speaker's name (2004).

window
{
	class "zpwndstd";
	sid "ID_DIALOG";
	id 2000;
	pos 240, 640, 800, 340;
	backcolor 0xE0182430;
	border;
	noparent;
	makewindow;

	window { class "zpwndstd"; sid "ID_DIALOG_ICON"; id 2001; pos 16, 16, 128, 128; }
	window { class "text"; sid "ID_DIALOG_SPEAKER"; id 2004; pos 160, 12, 620, 28; nostdbackground; font "std_bold"; font_color 0xFFFFE080; }
	window { class "text"; sid "ID_DIALOG_TEXT"; id 2002; pos 160, 44, 620, 150; nostdbackground; multiline; font_color 0xFFE0E0E0; }
	window { class "zpwnddialog"; sid "ID_DIALOG_ANSWERS"; id 2003; pos 160, 210, 620, 110; nostdbackground; font_color 0xFFFFFFFF; }
}
