// The effect tooltip: the panel (34234236) with the effect's picture
// (34234234), its name (34234235) and three blocks, each a frame with its
// text window: description (34234239, 34234240), duration (34234237,
// 34234238) and element (34234241, 34234242).

window
{
	class "zpwndstd";
	sid "ID_BUFFINFO";
	id 34234236;
	pos 0, 0, 320, 126;
	backcolor 0xE0182430;
	border;
	noparent;
	makewindow;

	window { class "zpwndstd"; sid "ID_BUFFINFO_PICTURE"; id 34234234; pos 8, 6, 32, 32; }
	window { class "text"; sid "ID_BUFFINFO_NAME"; id 34234235; pos 48, 10, 264, 22; nostdbackground; font_color 0xFFFFE080; }
	window { class "zpwndstd"; sid "ID_BUFFINFO_DESC"; id 34234239; pos 8, 46, 304, 20; nostdbackground;
		window { class "text"; sid "ID_BUFFINFO_DESC_TEXT"; id 34234240; pos 0, 0, 304, 20; nostdbackground; multiline; font_color 0xFFE0E0E0; }
	}
	window { class "zpwndstd"; sid "ID_BUFFINFO_DURATION"; id 34234237; pos 8, 70, 304, 20; nostdbackground;
		window { class "text"; sid "ID_BUFFINFO_DURATION_TEXT"; id 34234238; pos 0, 0, 304, 20; nostdbackground; multiline; font_color 0xFFC0D0C0; }
	}
	window { class "zpwndstd"; sid "ID_BUFFINFO_ELEMENT"; id 34234241; pos 8, 94, 304, 20; nostdbackground;
		window { class "text"; sid "ID_BUFFINFO_ELEMENT_TEXT"; id 34234242; pos 0, 0, 304, 20; nostdbackground; multiline; font_color 0xFFC0D0C0; }
	}
}
