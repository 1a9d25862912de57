// The map-object tooltip: the panel (90300) with the object's name (90309)
// and its lines, each a frame with its text window: the owner (90310,
// 80310), the description (90311, 80311), the separator line (90313), the
// state text (90317) at the panel's right edge with its state icon (90315) just left of it,
// the object's information text (90314, 80314) and the effect's duration
// (90318, 90319). Empty lines are hidden and the lines below pull up.

window
{
	class "zpwndstd";
	sid "ID_MOBJINFO";
	id 90300;
	pos 0, 0, 300, 186;
	backcolor 0xE0182430;
	border;
	noparent;
	makewindow;

	window { class "text"; sid "ID_MOBJINFO_TITLE"; id 90309; pos 8, 4, 284, 22; nostdbackground; calign; font_color 0xFFFFE080; }
	window { class "zpwndstd"; sid "ID_MOBJINFO_OWNER"; id 90310; pos 8, 30, 284, 20; nostdbackground;
		window { class "text"; sid "ID_MOBJINFO_OWNER_TEXT"; id 80310; pos 0, 0, 284, 20; nostdbackground; multiline; font_color 0xFFE0E0E0; }
	}
	window { class "zpwndstd"; sid "ID_MOBJINFO_DESC"; id 90311; pos 8, 52, 284, 20; nostdbackground;
		window { class "text"; sid "ID_MOBJINFO_DESC_TEXT"; id 80311; pos 0, 0, 284, 20; nostdbackground; multiline; font_color 0xFFE0E0E0; }
	}
	window { class "zpwndstd"; sid "ID_MOBJINFO_SEPARATOR"; id 90313; pos 8, 76, 284, 2; backcolor 0xFF607080; }
	window { class "text"; sid "ID_MOBJINFO_STATE"; id 90317; pos 100, 84, 192, 20; nostdbackground; ralign; font_color 0xFFC0E0A0;
		window { class "zpwndstd"; sid "ID_MOBJINFO_STATE_ICON"; id 90315; pos -20, 2, 16, 16; backcolor 0xFF80A060; }
	}
	window { class "zpwndstd"; sid "ID_MOBJINFO_EXTRA"; id 90314; pos 8, 108, 284, 20; nostdbackground;
		window { class "text"; sid "ID_MOBJINFO_EXTRA_TEXT"; id 80314; pos 0, 0, 284, 20; nostdbackground; multiline; font_color 0xFFC0D0C0; }
	}
	window { class "zpwndstd"; sid "ID_MOBJINFO_DURATION"; id 90318; pos 8, 132, 284, 20; nostdbackground;
		window { class "text"; sid "ID_MOBJINFO_DURATION_TEXT"; id 90319; pos 0, 0, 284, 20; nostdbackground; multiline; font_color 0xFFE0E0E0; }
	}
}
