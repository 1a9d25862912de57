// The grass brush: paint or erase with the left button in the view. The field
// finds its controls by id; labels and places are free to change.

window
{
	class "zpwndstd";
	pos 0, 0, 240, 146;
	nostdbackground;

	window { class "checkbox"; id 9120; pos 8, 6, 224, 22; text "Paint"; }
	window { class "checkbox"; id 9121; pos 8, 32, 224, 22; text "Erase"; }
	window { class "text"; pos 8, 58, 108, 22; text "Radius"; }
	window { class "edit"; id 9122; pos 124, 58, 108, 22; }
	window { class "text"; pos 8, 84, 108, 22; text "Items at least"; }
	window { class "edit"; id 9123; pos 124, 84, 108, 22; }
	window { class "text"; pos 8, 110, 108, 22; text "Items at most"; }
	window { class "edit"; id 9124; pos 124, 110, 108, 22; }
}
