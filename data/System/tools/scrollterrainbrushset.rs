// The tile terrain: the terrain brush set. The terrain finds its controls by id;
// labels and places are free to change.

window
{
	class "zpwndstd";
	pos 0, 0, 240, 240;
	nostdbackground;

	window { class "button"; id 2821; pos 8, 6, 224, 22; text "Load brush set..."; }
	window { class "button"; id 2822; pos 8, 32, 224, 22; text "Save brush set"; }
	window { class "button"; id 2823; pos 8, 58, 224, 22; text "Save brush set as..."; }
	window { class "list"; id 2824; pos 8, 84, 224, 120; }
	window { class "button"; id 2825; pos 8, 208, 224, 22; text "file..."; }
}
