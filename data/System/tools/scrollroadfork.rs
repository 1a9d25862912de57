// The road junction: tick an arm, then click a road in the view; the road's
// nearer end is laid onto that arm. The junction finds its controls by id;
// labels and places are free to change.

window
{
	class "zpwndstd";
	pos 0, 0, 240, 272;
	nostdbackground;

	window { class "checkbox"; id 9301; pos 8, 6, 224, 22; text "Link arm 1"; }
	window { class "text"; id 9311; pos 8, 32, 224, 22; }
	window { class "checkbox"; id 9302; pos 8, 58, 224, 22; text "Link arm 2"; }
	window { class "text"; id 9312; pos 8, 84, 224, 22; }
	window { class "checkbox"; id 9303; pos 8, 110, 224, 22; text "Link arm 3"; }
	window { class "text"; id 9313; pos 8, 136, 224, 22; }
	window { class "checkbox"; id 9304; pos 8, 162, 224, 22; text "Link arm 4"; }
	window { class "text"; id 9314; pos 8, 188, 224, 22; }
	window { class "button"; id 9305; pos 8, 214, 108, 22; text "Cancel"; }
	window { class "button"; id 9306; pos 124, 214, 108, 22; text "Rebuild"; }
	window { class "text"; id 9307; pos 8, 240, 224, 22; }
}
