// The page every scene object shows first: its class, name and placement.
// Objects find their controls by id; labels and places are free to change.

window
{
	class "zpwndstd";
	pos 0, 0, 240, 292;
	nostdbackground;

	window { class "text"; pos 8, 6, 224, 22; text "Class"; }
	window { class "text"; id 6101; pos 8, 32, 224, 22; }
	window { class "text"; pos 8, 58, 224, 22; text "Name"; }
	window { class "edit"; id 6102; pos 8, 84, 224, 22; }
	window { class "text"; pos 8, 110, 224, 22; text "Position x / y / z"; }
	window { class "edit"; id 6103; pos 8, 136, 72, 22; }
	window { class "edit"; id 6104; pos 84, 136, 72, 22; }
	window { class "edit"; id 6105; pos 160, 136, 72, 22; }
	window { class "text"; pos 8, 162, 224, 22; text "Rotation x / y / z"; }
	window { class "edit"; id 6106; pos 8, 188, 72, 22; }
	window { class "edit"; id 6107; pos 84, 188, 72, 22; }
	window { class "edit"; id 6108; pos 160, 188, 72, 22; }
	window { class "checkbox"; id 6109; pos 8, 214, 224, 22; text "Hidden"; }
	window { class "button"; id 6110; pos 8, 240, 224, 22; text "Apply"; }
}
