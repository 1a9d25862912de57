// The tile terrain: geometry brushes. The terrain finds its controls by id;
// labels and places are free to change.

window
{
	class "zpwndstd";
	pos 0, 0, 240, 64;
	nostdbackground;

	window { class "text"; pos 8, 6, 224, 22; text "Geometry brushes are placed with the"; }
	window { class "text"; pos 8, 32, 224, 22; text "geometry brush tool."; }
}
