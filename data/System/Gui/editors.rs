// The sample editor widgets: a graph edit, a spline editor, a fragment chain
// editor, a technique preview and a node-graph editor. Their values, keys and
// fragment boxes are set by messages (editors_events.txt), as a tool's code
// would.

window
{
	class "zpwndstd";
	sid "ID_EDITORS";
	id 700;
	winstyle "framed_panel";
	title "Editors";
	pos 20, 20, 1240, 980;
	caption;
	border;
	noparent;
	makewindow;

	window { class "graphedit"; sid "ID_E_GRAPH"; id 701; pos 20, 20, 320, 180; border; }
	window { class "splineedit"; sid "ID_E_SPLINE"; id 702; pos 20, 220, 320, 180; border; }
	window { class "fragmenteditor"; sid "ID_E_FRAGMENTS"; id 703; pos 20, 420, 320, 260; }
	window { class "tehniqueeditor"; sid "ID_E_TECHNIQUE"; id 704; pos 360, 20, 620, 540; }
	window { class "nodes"; sid "ID_E_NODES"; id 705; pos 360, 580, 840, 340; }
}
