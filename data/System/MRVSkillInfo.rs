// The skill tooltips (first and second panel): the panel (345345300) with
// the skill's name (345345345) and eight rows, each a label frame holding
// its text window: kind (345345346, 345345347), description (345345350,
// 345340000), effect description (345345362, 345345363), duration
// (345345348, 345345349), time of day (345345356, 345345357), element
// (345345358, 345345359), target (345345360, 345345361) and range
// (345345364, 345345365).

window
{
	class "zpwndstd";
	sid "ID_SKILLINFO";
	id 345345300;
	pos 0, 0, 320, 220;
	backcolor 0xE0182430;
	border;
	noparent;
	makewindow;

	window { class "text"; sid "ID_SKILLINFO_NAME"; id 345345345; pos 8, 4, 304, 22; nostdbackground; calign; font_color 0xFFFFE080; }
	window { class "zpwndstd"; sid "ID_SKILLINFO_KIND"; id 345345346; pos 8, 30, 304, 20; nostdbackground;
		window { class "text"; sid "ID_SKILLINFO_KIND_TEXT"; id 345345347; pos 0, 0, 304, 20; nostdbackground; multiline; font_color 0xFFE0E0E0; }
	}
	window { class "zpwndstd"; sid "ID_SKILLINFO_DESC"; id 345345350; pos 8, 54, 304, 20; nostdbackground;
		window { class "text"; sid "ID_SKILLINFO_DESC_TEXT"; id 345340000; pos 0, 0, 304, 20; nostdbackground; multiline; font_color 0xFFE0E0E0; }
	}
	window { class "zpwndstd"; sid "ID_SKILLINFO_EFFECT"; id 345345362; pos 8, 78, 304, 20; nostdbackground;
		window { class "text"; sid "ID_SKILLINFO_EFFECT_TEXT"; id 345345363; pos 0, 0, 304, 20; nostdbackground; multiline; font_color 0xFFE0E0E0; }
	}
	window { class "zpwndstd"; sid "ID_SKILLINFO_DURATION"; id 345345348; pos 8, 102, 304, 20; nostdbackground;
		window { class "text"; sid "ID_SKILLINFO_DURATION_TEXT"; id 345345349; pos 0, 0, 304, 20; nostdbackground; multiline; font_color 0xFFE0E0E0; }
	}
	window { class "zpwndstd"; sid "ID_SKILLINFO_ACTIVITY"; id 345345356; pos 8, 126, 304, 20; nostdbackground;
		window { class "text"; sid "ID_SKILLINFO_ACTIVITY_TEXT"; id 345345357; pos 0, 0, 304, 20; nostdbackground; multiline; font_color 0xFFE0E0E0; }
	}
	window { class "zpwndstd"; sid "ID_SKILLINFO_ELEMENT"; id 345345358; pos 8, 150, 304, 20; nostdbackground;
		window { class "text"; sid "ID_SKILLINFO_ELEMENT_TEXT"; id 345345359; pos 0, 0, 304, 20; nostdbackground; multiline; font_color 0xFFE0E0E0; }
	}
	window { class "zpwndstd"; sid "ID_SKILLINFO_TARGET"; id 345345360; pos 8, 174, 304, 20; nostdbackground;
		window { class "text"; sid "ID_SKILLINFO_TARGET_TEXT"; id 345345361; pos 0, 0, 304, 20; nostdbackground; multiline; font_color 0xFFE0E0E0; }
	}
	window { class "zpwndstd"; sid "ID_SKILLINFO_RANGE"; id 345345364; pos 8, 198, 304, 20; nostdbackground;
		window { class "text"; sid "ID_SKILLINFO_RANGE_TEXT"; id 345345365; pos 0, 0, 304, 20; nostdbackground; multiline; font_color 0xFFE0E0E0; }
	}
}
