// The sample window fields: a field of 4 x 2 visible cells over a longer
// grid of unit icons, a second field to drop into, unit bars at three
// values and town icons in their three states. The cells, their pictures
// and the icons' states are set by messages (field_events.txt), as a
// screen's code would.

window
{
	class "zpwndstd";
	sid "ID_FIELDS";
	id 300;
	winstyle "framed_panel";
	title "Fields";
	pos 40, 40, 1180, 900;
	caption;
	border;
	noparent;
	makewindow;

	window { class "windowsfield"; sid "ID_FIELD_A"; id 301; backcolor 0xFF283848; pos 20, 20, 480, 240; grid_dimension 4, 2; cell_size 100, 100; }
	window { class "windowsfield"; sid "ID_FIELD_B"; id 302; backcolor 0xFF382838; pos 20, 300, 480, 240; grid_dimension 4, 2; cell_size 100, 100; }

	window { class "uniticon2"; sid "ID_BAR_FULL"; id 310; pos 560, 20, 40, 240; }
	window { class "uniticon2"; sid "ID_BAR_PART"; id 311; pos 620, 20, 40, 240; }
	window { class "uniticon2"; sid "ID_BAR_NONE"; id 312; pos 680, 20, 40, 240; }

	window { class "uniticon"; sid "ID_UNIT"; id 320; pos 760, 20, 120, 120; }

	window { class "townicon"; sid "ID_TOWN_DISABLED"; id 330; pos 580, 340, 80, 120; }
	window { class "townicon"; sid "ID_TOWN_BUILT"; id 331; pos 720, 340, 80, 120; }
	window { class "townicon"; sid "ID_TOWN_EMPTY"; id 332; pos 860, 340, 80, 120; }
}
