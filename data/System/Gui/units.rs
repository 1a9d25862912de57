// The sample game widgets: unit portraits in the normal, small and node
// layouts, a skill grid, item slots (alone and in a window field), effect
// icons, resistance bars and a party panel. The units and their things are the stand-ins of
// tests/data/gui/units.txt; units_events.txt binds them by messages, as a
// game screen's code would.

window
{
	class "zpwndstd";
	sid "ID_UNITS";
	id 400;
	winstyle "framed_panel";
	title "Units";
	pos 40, 40, 1180, 900;
	caption;
	border;
	noparent;
	makewindow;

	window { class "uniticon3"; sid "ID_PORTRAIT"; id 401; pos 30, 40, 64, 128; }
	window { class "uniticon3"; sid "ID_PORTRAIT_DEAD"; id 402; pos 120, 40, 64, 128; }
	window { class "uniticon3"; sid "ID_PORTRAIT_SMALL"; id 403; pos 210, 40, 48, 48; }
	window { class "uniticon3"; sid "ID_PORTRAIT_NODE"; id 404; pos 290, 40, 64, 64; }

	window { class "kvgrid"; sid "ID_SKILLS"; id 410; pos 30, 260, 300, 300; }

	window { class "zpwndkvitem"; sid "ID_ITEM_SWORD"; id 420; pos 560, 40, 64, 64; }
	window { class "zpwndkvitem"; sid "ID_ITEM_RUNE"; id 421; pos 640, 40, 96, 64; }
	window { class "zpwndkveffect"; sid "ID_EFFECT"; id 422; pos 760, 40, 40, 40; }
	window { class "zpwndkveffect"; sid "ID_SKILL_ICON"; id 423; pos 820, 40, 40, 40; }

	window { class "kvscroll"; sid "ID_RESIST_NONE"; id 430; pos 560, 160, 200, 12; }
	window { class "kvscroll"; sid "ID_RESIST_HALF"; id 431; pos 560, 200, 200, 12; }
	window { class "kvscroll"; sid "ID_RESIST_FULL"; id 432; pos 560, 240, 200, 12; }

	window { class "wndmrvparty"; sid "ID_PARTY"; id 440; pos 560, 300, 300, 160; }

	window { class "windowsfield"; sid "ID_ITEMS"; id 450; backcolor 0xFF283848; pos 560, 520, 300, 80; grid_dimension 4, 1; cell_size 64, 64; }
}
