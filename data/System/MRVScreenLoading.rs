// The plain loading screen: the frame (56000), drawn directly while a load
// blocks, with its progress bar (56001).

window
{
	class "zpwndstd";
	sid "ID_SCREENLOADING_FRAME";
	id 56000;
	pos 340, 900, 600, 60;
	backcolor 0xE0101820;
	noparent;
	makewindow;

	window { class "progress"; sid "ID_SCREENLOADING_BAR"; id 56001; pos 20, 18, 560, 24;
		tex_progress "Resources\Interface\Gui\progress.t"; }
}
