// The tile terrain: editing modes. The terrain finds its controls by id;
// labels and places are free to change.

window
{
	class "zpwndstd";
	pos 0, 0, 240, 168;
	nostdbackground;

	window { class "checkbox"; id 2828; pos 8, 6, 224, 22; text "Paint terrain brushes"; }
	window { class "checkbox"; id 3128; pos 8, 32, 224, 22; text "Edit heights"; }
	window { class "checkbox"; id 2829; pos 8, 58, 224, 22; text "Paint cliffs"; }
	window { class "checkbox"; id 2830; pos 8, 84, 224, 22; text "Editor option"; }
	window { class "checkbox"; id 2831; pos 8, 110, 224, 22; text "Allow any brush index"; }
	window { class "checkbox"; id 2827; pos 8, 136, 224, 22; text "Show brush preview"; }
}
