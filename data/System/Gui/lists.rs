// The sample lists: a three-column list with stripes and editable cells, a
// drop list, and a tree with a check column. lists_events.txt fills them as
// a screen's code would.

window
{
	class "zpwndstd";
	sid "ID_LISTS";
	id 400;
	winstyle "framed_panel";
	title "Lists";
	pos 40, 40, 1020, 560;
	caption;
	border;
	noparent;
	makewindow;

	window { class "list"; sid "ID_L_TABLE"; id 401; pos 20, 20, 560, 240; }
	window { class "text"; sid "ID_L_DROP_LABEL"; id 402; title "Colour"; pos 20, 280, 160, 32; }
	window { class "droplist"; sid "ID_L_DROP"; id 403; pos 200, 280, 260, 32; }
	window { class "tree"; sid "ID_L_TREE"; id 404; backcolor 0xFFF0F0F0; pos 600, 20, 380, 460; }
}
