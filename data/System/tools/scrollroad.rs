// The road strip: the edit mode of the left button in the view and the width
// given to new or widened points. The road finds its controls by id; labels
// and places are free to change.

window
{
	class "zpwndstd";
	pos 0, 0, 240, 198;
	nostdbackground;

	window { class "checkbox"; id 9201; pos 8, 6, 224, 22; text "Add points"; }
	window { class "checkbox"; id 9202; pos 8, 32, 224, 22; text "Move points"; }
	window { class "checkbox"; id 9203; pos 8, 58, 224, 22; text "Set width"; }
	window { class "text"; pos 8, 84, 108, 22; text "Width"; }
	window { class "edit"; id 9204; pos 124, 84, 108, 22; }
	window { class "text"; pos 8, 110, 224, 22; text "Texture"; }
	window { class "edit"; id 9205; pos 8, 136, 224, 22; }
	window { class "button"; id 9206; pos 8, 162, 108, 22; text "Rebuild"; }
	window { class "text"; id 9207; pos 124, 162, 108, 22; }
}
