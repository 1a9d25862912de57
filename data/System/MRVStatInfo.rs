// The stat tooltip: the panel (34234236) with the stat's title (34234235)
// and three lines, each a frame with its text window: the count line
// (34234237, 34234238), what the stat contributes to (34234239, 34234240)
// and what it is made of (34234241, 34234242).

window
{
	class "zpwndstd";
	sid "ID_STATINFO";
	id 34234236;
	pos 0, 0, 320, 110;
	backcolor 0xE0182430;
	border;
	noparent;
	makewindow;

	window { class "text"; sid "ID_STATINFO_TITLE"; id 34234235; pos 8, 4, 304, 22; nostdbackground; calign; font_color 0xFFFFE080; }
	window { class "zpwndstd"; sid "ID_STATINFO_COUNT"; id 34234237; pos 8, 30, 304, 20; nostdbackground;
		window { class "text"; sid "ID_STATINFO_COUNT_TEXT"; id 34234238; pos 0, 0, 304, 20; nostdbackground; multiline; font_color 0xFFE0E0E0; }
	}
	window { class "zpwndstd"; sid "ID_STATINFO_DETAILS"; id 34234239; pos 8, 54, 304, 20; nostdbackground;
		window { class "text"; sid "ID_STATINFO_DETAILS_TEXT"; id 34234240; pos 0, 0, 304, 20; nostdbackground; multiline; font_color 0xFFC0D0C0; }
	}
	window { class "zpwndstd"; sid "ID_STATINFO_MADE_OF"; id 34234241; pos 8, 78, 304, 20; nostdbackground;
		window { class "text"; sid "ID_STATINFO_MADE_OF_TEXT"; id 34234242; pos 0, 0, 304, 20; nostdbackground; multiline; font_color 0xFFC0D0C0; }
	}
}
