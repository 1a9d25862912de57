// The tile terrain: node clipping. The terrain finds its controls by id;
// labels and places are free to change.

window
{
	class "zpwndstd";
	pos 0, 0, 240, 64;
	nostdbackground;

	window { class "checkbox"; id 2950; pos 8, 6, 224, 22; text "Node clipping"; }
	window { class "checkbox"; id 2955; pos 8, 32, 224, 22; text "Clip cliffs too"; }
}
