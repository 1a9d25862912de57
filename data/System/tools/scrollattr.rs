// The shared page of the object's drawing attributes: flags, transparency and
// technique. Objects find their controls by id; labels and places are free to
// change.

window
{
	class "zpwndstd";
	pos 0, 0, 240, 240;
	nostdbackground;

	window { class "checkbox"; id 6121; pos 8, 6, 224, 22; text "Casts shadows"; }
	window { class "checkbox"; id 6122; pos 8, 32, 224, 22; text "Receives shadows"; }
	window { class "checkbox"; id 6123; pos 8, 58, 224, 22; text "Not pickable"; }
	window { class "checkbox"; id 6124; pos 8, 84, 224, 22; text "Blocks the camera"; }
	window { class "text"; pos 8, 110, 224, 22; text "Alpha"; }
	window { class "edit"; id 6125; pos 8, 136, 224, 22; }
	window { class "text"; pos 8, 162, 224, 22; text "Technique"; }
	window { class "edit"; id 6126; pos 8, 188, 224, 22; }
}
