// The item tooltip: the panel (1000000) with the item's name (1000004) and
// one frame per line, each holding its text window: type (3000003), effect
// (3000005), require with its state icon (3000008, 2000008), target
// (3000009), duration (3000007), description (3000006), price (3000010)
// and usage cost (3000012). Empty lines are hidden and the lines below pull
// up.

window
{
	class "zpwndstd";
	sid "ID_ITEMINFO";
	id 1000000;
	pos 0, 0, 320, 210;
	backcolor 0xE0182430;
	border;
	noparent;
	makewindow;

	window { class "text"; sid "ID_ITEMINFO_TITLE"; id 1000004; pos 8, 4, 304, 22; nostdbackground; calign; font_color 0xFFFFE080; }
	window { class "zpwndstd"; sid "ID_ITEMINFO_TYPE"; id 3000003; pos 8, 30, 304, 20; nostdbackground;
		window { class "text"; sid "ID_ITEMINFO_TYPE_TEXT"; id 1000003; pos 0, 0, 304, 20; nostdbackground; multiline; font_color 0xFFE0E0E0; }
	}
	window { class "zpwndstd"; sid "ID_ITEMINFO_EFFECT"; id 3000005; pos 8, 52, 304, 20; nostdbackground;
		window { class "text"; sid "ID_ITEMINFO_EFFECT_TEXT"; id 1000005; pos 0, 0, 304, 20; nostdbackground; multiline; font_color 0xFFE0E0E0; }
	}
	window { class "zpwndstd"; sid "ID_ITEMINFO_REQUIRE"; id 3000008; pos 8, 74, 304, 20; nostdbackground;
		window { class "text"; sid "ID_ITEMINFO_REQUIRE_TEXT"; id 1000008; pos 24, 0, 280, 20; nostdbackground; multiline; font_color 0xFFE0E0E0; }
		window { class "zpwndstd"; sid "ID_ITEMINFO_REQUIRE_STATE"; id 2000008; pos 0, 2, 16, 16; backcolor 0xFF80A060; }
	}
	window { class "zpwndstd"; sid "ID_ITEMINFO_TARGET"; id 3000009; pos 8, 96, 304, 20; nostdbackground;
		window { class "text"; sid "ID_ITEMINFO_TARGET_TEXT"; id 1000009; pos 0, 0, 304, 20; nostdbackground; multiline; font_color 0xFFE0E0E0; }
	}
	window { class "zpwndstd"; sid "ID_ITEMINFO_DURATION"; id 3000007; pos 8, 118, 304, 20; nostdbackground;
		window { class "text"; sid "ID_ITEMINFO_DURATION_TEXT"; id 1000007; pos 0, 0, 304, 20; nostdbackground; multiline; font_color 0xFFE0E0E0; }
	}
	window { class "zpwndstd"; sid "ID_ITEMINFO_DESC"; id 3000006; pos 8, 140, 304, 20; nostdbackground;
		window { class "text"; sid "ID_ITEMINFO_DESC_TEXT"; id 1000006; pos 0, 0, 304, 20; nostdbackground; multiline; font_color 0xFFE0E0E0; }
	}
	window { class "zpwndstd"; sid "ID_ITEMINFO_PRICE"; id 3000010; pos 8, 162, 304, 20; nostdbackground;
		window { class "text"; sid "ID_ITEMINFO_PRICE_TEXT"; id 3000011; pos 0, 0, 304, 20; nostdbackground; multiline; font_color 0xFFE0E0E0; }
	}
	window { class "zpwndstd"; sid "ID_ITEMINFO_USAGE"; id 3000012; pos 8, 184, 304, 20; nostdbackground;
		window { class "text"; sid "ID_ITEMINFO_USAGE_TEXT"; id 3000013; pos 0, 0, 304, 20; nostdbackground; multiline; font_color 0xFFE0E0E0; }
	}
}
