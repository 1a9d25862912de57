// The shared page of the object's links: its parent and its children.
// Objects find their controls by id; labels and places are free to change.

window
{
	class "zpwndstd";
	pos 0, 0, 240, 266;
	nostdbackground;

	window { class "text"; pos 8, 6, 224, 22; text "Parent"; }
	window { class "text"; id 6141; pos 8, 32, 224, 22; }
	window { class "button"; id 6142; pos 8, 58, 224, 22; text "Link to selected"; }
	window { class "button"; id 6143; pos 8, 84, 224, 22; text "Unlink"; }
	window { class "text"; pos 8, 110, 224, 22; text "Children"; }
	window { class "list"; id 6144; pos 8, 136, 224, 120; }
}
