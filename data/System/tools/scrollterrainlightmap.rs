// The tile terrain: lightmap. The terrain finds its controls by id;
// labels and places are free to change.

window
{
	class "zpwndstd";
	pos 0, 0, 240, 38;
	nostdbackground;

	window { class "text"; pos 8, 6, 224, 22; text "The terrain is lit by the scene lights."; }
}
