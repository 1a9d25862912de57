// The sculpted terrain: lightmaps. The terrain finds its controls by id;
// labels and places are free to change.

window
{
	class "zpwndstd";
	pos 0, 0, 240, 220;
	nostdbackground;

	window { class "checkbox"; id 7049; pos 8, 6, 224, 22; text "Lightmaps"; }
	window { class "checkbox"; id 7050; pos 8, 32, 224, 22; text "Stamp tool and lightmap images"; }
	window { class "button"; id 7040; pos 8, 58, 224, 22; text "Lightmap image..."; }
	window { class "button"; id 7041; pos 8, 84, 224, 22; text "No lightmap image"; }
	window { class "button"; id 7056; pos 8, 110, 224, 22; text "Clear to white"; }
	window { class "button"; id 7057; pos 8, 136, 224, 22; text "Bake layer blends"; }
	window { class "button"; id 7053; pos 8, 162, 224, 22; text "Save lightmap textures..."; }
	window { class "button"; id 7062; pos 8, 188, 224, 22; text "Stamp lightmap..."; }
}
