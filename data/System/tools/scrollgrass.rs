// The grass field: drawing values, atlas and model, the grid and its ground.
// The field finds its controls by id; labels and places are free to change.
// "Set grid corners": the next two clicks in the view set the grid's corners
// (the first click drops every item); the grid step takes effect then.
// "Pick ground": the next click picks the object the grass is placed on.

window
{
	class "zpwndstd";
	pos 0, 0, 240, 482;
	nostdbackground;

	window { class "checkbox"; id 9101; pos 8, 6, 224, 22; text "Models instead of sprites"; }
	window { class "checkbox"; id 9102; pos 8, 32, 224, 22; text "Sort by distance"; }
	window { class "checkbox"; id 9103; pos 8, 58, 224, 22; text "Show box"; }
	window { class "checkbox"; id 9104; pos 8, 84, 224, 22; text "Show grid"; }
	window { class "text"; pos 8, 110, 108, 22; text "Sort passes"; }
	window { class "edit"; id 9108; pos 124, 110, 108, 22; }
	window { class "text"; pos 8, 136, 108, 22; text "Distance"; }
	window { class "edit"; id 9105; pos 124, 136, 108, 22; }
	window { class "text"; pos 8, 162, 108, 22; text "Sprite size"; }
	window { class "edit"; id 9106; pos 124, 162, 108, 22; }
	window { class "text"; pos 8, 188, 108, 22; text "Atlas side"; }
	window { class "edit"; id 9107; pos 124, 188, 108, 22; }
	window { class "text"; pos 8, 214, 224, 22; text "Atlas texture"; }
	window { class "edit"; id 9109; pos 8, 240, 224, 22; }
	window { class "text"; pos 8, 266, 224, 22; text "Model"; }
	window { class "edit"; id 9110; pos 8, 292, 224, 22; }
	window { class "text"; pos 8, 318, 108, 22; text "Grid step"; }
	window { class "edit"; id 9111; pos 124, 318, 108, 22; }
	window { class "checkbox"; id 9112; pos 8, 344, 224, 22; text "Set grid corners"; }
	window { class "checkbox"; id 9113; pos 8, 370, 224, 22; text "Pick ground"; }
	window { class "text"; id 9114; pos 8, 396, 224, 22; }
}
