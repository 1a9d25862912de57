// The left half of the town view's build panel: the frame behind the build
// tree's page (the page itself is system\buildtree_<owner>_<n>.rs). Shown and
// hidden with the right half.

window
{
	class "zpwndstd";
	sid "ID_BPL_FRAME";
	id 5100;
	pos 160, 120, 520, 560;
	backcolor 0xB0101820;
	border;
	noparent;
	makewindow;
}
