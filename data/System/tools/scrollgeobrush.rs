// The geometry brushes: brush list, painting, erasing, node selection and
// scattering over the sculpted terrain. The object finds its controls by id;
// labels and places are free to change.

window
{
	class "zpwndstd";
	pos 0, 0, 240, 560;
	nostdbackground;

	window { class "button"; id 8004; pos 8, 6, 224, 22; text "Load brush library..."; }
	window { class "button"; id 8002; pos 8, 32, 108, 22; text "Save..."; }
	window { class "button"; id 8003; pos 124, 32, 108, 22; text "Add..."; }
	window { class "list"; id 8005; pos 8, 58, 224, 100; }
	window { class "checkbox"; id 8006; pos 8, 162, 224, 22; text "Paint"; }
	window { class "checkbox"; id 8007; pos 8, 188, 224, 22; text "Erase"; }
	window { class "checkbox"; id 8008; pos 8, 214, 224, 22; text "Octree"; }
	window { class "checkbox"; id 8009; pos 8, 240, 224, 22; text "Keep"; }
	window { class "checkbox"; id 8013; pos 8, 266, 224, 22; text "Rotate node"; }
	window { class "text"; id 8010; pos 8, 292, 224, 22; }
	window { class "button"; id 8014; pos 8, 318, 224, 22; text "Rebuild with octree"; }
	window { class "button"; id 7012; pos 8, 344, 224, 22; text "Texture"; }
	window { class "text"; pos 8, 370, 108, 22; text "Density"; }
	window { class "edit"; id 8018; pos 124, 370, 108, 22; text "1"; }
	window { class "text"; pos 8, 396, 108, 22; text "Jitter"; }
	window { class "edit"; id 8019; pos 124, 396, 108, 22; text "0.2"; }
	window { class "text"; pos 8, 422, 108, 22; text "Probability"; }
	window { class "edit"; id 8020; pos 124, 422, 108, 22; text "1.0"; }
	window { class "text"; pos 8, 448, 108, 22; text "Rotation"; }
	window { class "edit"; id 8021; pos 124, 448, 108, 22; text "0.0"; }
	window { class "button"; id 8015; pos 8, 474, 224, 22; text "Scatter on texture"; }
	window { class "button"; id 8016; pos 8, 500, 224, 22; text "Remove brush"; }
	window { class "button"; id 8017; pos 8, 526, 224, 22; text "Clear brush nodes"; }
}
