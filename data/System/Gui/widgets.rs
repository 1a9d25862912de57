// The sample widgets: push buttons (plain, toggle, image, progress and
// glowing), a switch with two pictures, check boxes, static texts in every
// alignment with a wrapped and a fitted one, an icon and a choice window.
// The image, the progress shade, the icon picture and the checked box are
// set by messages (widgets_events.txt), as a screen's code would.

window
{
	class "zpwndstd";
	sid "ID_WIDGETS";
	id 200;
	winstyle "framed_panel";
	title "Widgets";
	pos 40, 40, 1180, 900;
	caption;
	border;
	noparent;
	makewindow;

	window { class "button"; sid "ID_W_PLAIN"; id 201; winstyle "button"; title "Plain"; pos 20, 20, 160, 40; tips "A plain button"; }
	window { class "button"; sid "ID_W_TOGGLE"; id 202; winstyle "button"; title "Off"; button_press_text "On"; flip; pos 200, 20, 160, 40; }
	window { class "button"; sid "ID_W_IMAGE"; id 203; nostdbackground; pos 380, 10, 64, 64; }
	window { class "button"; sid "ID_W_PROGRESS"; id 204; winstyle "button"; title "Loading"; pos 470, 20, 160, 40; }
	window { class "button"; sid "ID_W_GLOW"; id 205; winstyle "button"; title "Glow"; pos 650, 20, 160, 40; glowmode; }
	window
	{
		class "switch";
		sid "ID_W_SWITCH";
		id 206;
		nostdbackground;
		pos 840, 14, 128, 56;
		state "Off", "Resources\Interface\Gui\switch_off.t";
		state "On", "Resources\Interface\Gui\switch_on.t";
	}

	window { class "checkbox"; sid "ID_W_SOUND"; id 210; backcolor 0xFFB8C0C8; title "Sound"; pos 20, 100, 200, 28; }
	window { class "checkbox"; sid "ID_W_MUSIC"; id 211; backcolor 0xFFB8C0C8; title "Music"; pos 20, 134, 200, 28; }
	window { class "checkbox"; sid "ID_W_HINTS"; id 212; backcolor 0xFFB8C0C8; title "Hints"; pos 20, 168, 200, 28; }

	window { class "text"; sid "ID_W_LEFT"; id 220; backcolor 0xFF304050; title "Left"; pos 20, 230, 300, 40; }
	window { class "text"; sid "ID_W_CENTRE"; id 221; backcolor 0xFF304050; title "Centre"; calign; pos 340, 230, 300, 40; }
	window { class "text"; sid "ID_W_RIGHT"; id 222; backcolor 0xFF304050; title "Right"; ralign; pos 660, 230, 300, 40; }
	window { class "text"; sid "ID_W_TOP"; id 223; backcolor 0xFF405030; title "Top"; vertop; pos 20, 290, 300, 60; }
	window { class "text"; sid "ID_W_MIDDLE"; id 224; backcolor 0xFF405030; title "Middle"; vercenter; pos 340, 290, 300, 60; }
	window { class "text"; sid "ID_W_BOTTOM"; id 225; backcolor 0xFF405030; title "Bottom"; verbottom; pos 660, 290, 300, 60; }
	window { class "text"; sid "ID_W_OFFSET"; id 226; backcolor 0xFF503040; title "Offset 8, 4"; text_offset 8, 4; pos 20, 370, 300, 40; }
	window
	{
		class "text";
		sid "ID_W_WRAPPED";
		id 227;
		backcolor 0xFF303030;
		multiline;
		title "A wrapped text runs over several lines inside its window, each line broken between words.";
		pos 340, 370, 300, 110;
	}
	window { class "text"; sid "ID_W_FITTED"; id 228; backcolor 0xFF503040; title "Fitted to its text"; pos 660, 370, 40, 40; text_auto_resize; }

	window { class "icon"; sid "ID_W_ICON"; id 230; pos 20, 500, 64, 64; }
	window
	{
		class "zpwnddialog";
		sid "ID_W_CHOICE";
		id 231;
		backcolor 0xFF202830;
		pos 340, 500, 460, 200;
		makewindow;
		item "Take the bridge over the river.";
		item "Follow the road through the forest, though it is longer.";
		item "Wait for the others.";
	}
}
