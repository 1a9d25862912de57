// The sculpted terrain: sculpt, paint, stamps and macros. The terrain finds its controls by id;
// labels and places are free to change.

window
{
	class "zpwndstd";
	pos 0, 0, 240, 740;
	nostdbackground;

	window { class "checkbox"; id 7005; pos 8, 6, 224, 22; text "Sculpt"; }
	window { class "checkbox"; id 7047; pos 8, 32, 224, 22; text "Vertical"; }
	window { class "checkbox"; id 7036; pos 8, 58, 224, 22; text "Image on texture coordinates"; }
	window { class "button"; id 7006; pos 8, 84, 224, 22; text "Brush image..."; }
	window { class "button"; id 7007; pos 8, 110, 224, 22; text "No brush image"; }
	window { class "checkbox"; id 7011; pos 8, 136, 224, 22; text "Paint"; }
	window { class "button"; id 7012; pos 8, 162, 224, 22; text "Texture"; }
	window { class "checkbox"; id 7055; pos 8, 188, 224, 22; text "Lock texture"; }
	window { class "button"; id 7014; pos 8, 214, 224, 22; text "Add texture..."; }
	window { class "button"; id 7065; pos 8, 240, 224, 22; text "Fill with texture"; }
	window { class "button"; id 7025; pos 8, 266, 224, 22; text "Save texture sets..."; }
	window { class "button"; id 7026; pos 8, 292, 224, 22; text "Add texture sets..."; }
	window { class "button"; id 7027; pos 8, 318, 224, 22; text "Load texture sets..."; }
	window { class "checkbox"; id 7046; pos 8, 344, 224, 22; text "Cell mask"; }
	window { class "button"; id 7067; pos 8, 370, 224, 22; text "Mark steep cells"; }
	window { class "checkbox"; id 7068; pos 8, 396, 224, 22; text "Debug pick"; }
	window { class "button"; id 7059; pos 8, 422, 224, 22; text "Stamp"; }
	window { class "button"; id 7060; pos 8, 448, 224, 22; text "Load stamp..."; }
	window { class "button"; id 7064; pos 8, 474, 224, 22; text "Add stamp..."; }
	window { class "list"; id 7063; pos 8, 500, 224, 80; }
	window { class "list"; id 7019; pos 8, 584, 224, 80; }
	window { class "checkbox"; id 7017; pos 8, 668, 224, 22; text "Record"; }
	window { class "checkbox"; id 7018; pos 8, 694, 224, 22; text "Play"; }
	window { class "button"; id 7021; pos 8, 720, 224, 22; text "Delete macro"; }
	window { class "button"; id 7022; pos 8, 746, 224, 22; text "Save macros..."; }
	window { class "button"; id 7023; pos 8, 772, 224, 22; text "Add macros..."; }
	window { class "button"; id 7024; pos 8, 798, 224, 22; text "Load macros..."; }
	window { class "text"; id 7069; pos 8, 824, 224, 22; }
}
