// The sample text inputs: a plain field, a numeric one, a password field, a
// field limited to eight characters (edit_events.txt sets the limit, as a
// screen's code would), a spin field with its step areas, a multi-line edit
// and a chat window whose lines come from chatline.rs.

window
{
	class "zpwndstd";
	sid "ID_EDIT";
	id 300;
	winstyle "framed_panel";
	title "Text input";
	pos 40, 40, 1020, 560;
	caption;
	border;
	noparent;
	makewindow;

	window { class "text"; sid "ID_E_PLAIN_LABEL"; id 301; title "Name"; pos 20, 20, 200, 32; }
	window { class "edit"; sid "ID_E_PLAIN"; id 302; lalign; pos 240, 20, 600, 32; }
	window { class "text"; sid "ID_E_NUMBER_LABEL"; id 303; title "Number"; pos 20, 70, 200, 32; }
	window { class "edit"; sid "ID_E_NUMBER"; id 304; digital; lalign; pos 240, 70, 600, 32; }
	window { class "text"; sid "ID_E_SECRET_LABEL"; id 305; title "Password"; pos 20, 120, 200, 32; }
	window { class "edit"; sid "ID_E_SECRET"; id 306; secure; lalign; pos 240, 120, 600, 32; }
	window { class "text"; sid "ID_E_SHORT_LABEL"; id 307; title "Eight at most"; pos 20, 170, 200, 32; }
	window { class "edit"; sid "ID_E_SHORT"; id 308; lalign; text_color 0xFF203080; pos 240, 170, 600, 32; }
	window { class "text"; sid "ID_E_SPIN_LABEL"; id 309; title "Step"; pos 20, 220, 200, 32; }
	window { class "edit_spin"; sid "ID_E_SPIN"; id 310; title "1.5"; pos 240, 220, 200, 32; }
	window { class "textedit"; sid "ID_E_NOTES"; id 311; pos 20, 270, 380, 200; }
	window { class "chat"; sid "ID_E_CHAT"; id 312; backcolor 0xFF203040; pos 420, 270, 560, 200; }
}
