// The sculpted terrain: the grid, its levels and imports. The terrain finds its controls by id;
// labels and places are free to change.

window
{
	class "zpwndstd";
	pos 0, 0, 240, 818;
	nostdbackground;

	window { class "text"; pos 8, 6, 224, 22; text "Blocks x / z"; }
	window { class "edit"; id 7033; pos 8, 32, 224, 22; }
	window { class "edit"; id 7034; pos 8, 58, 224, 22; }
	window { class "text"; pos 8, 84, 224, 22; text "Block cells x / z"; }
	window { class "edit"; id 7029; pos 8, 110, 224, 22; }
	window { class "edit"; id 7030; pos 8, 136, 224, 22; }
	window { class "text"; pos 8, 162, 224, 22; text "Cell size"; }
	window { class "edit"; id 7031; pos 8, 188, 224, 22; }
	window { class "button"; id 7032; pos 8, 214, 224, 22; text "New grid"; }
	window { class "button"; id 7048; pos 8, 240, 224, 22; text "Regrid"; }
	window { class "text"; pos 8, 266, 224, 22; text "Levels"; }
	window { class "edit"; id 7001; pos 8, 292, 224, 22; }
	window { class "text"; pos 8, 318, 224, 22; text "Shown level"; }
	window { class "edit"; id 7004; pos 8, 344, 224, 22; }
	window { class "button"; id 7000; pos 8, 370, 224, 22; text "Add level"; }
	window { class "button"; id 7016; pos 8, 396, 224, 22; text "Remove level"; }
	window { class "button"; id 7002; pos 8, 422, 224, 22; text "Coarser"; }
	window { class "button"; id 7003; pos 8, 448, 224, 22; text "Finer"; }
	window { class "checkbox"; id 7035; pos 8, 474, 224, 22; text "Relax texture coordinates"; }
	window { class "checkbox"; id 7009; pos 8, 500, 224, 22; text "Stitch seams"; }
	window { class "checkbox"; id 7010; pos 8, 526, 224, 22; text "Checker"; }
	window { class "text"; pos 8, 552, 224, 22; text "Height scale"; }
	window { class "edit"; id 7039; pos 8, 578, 224, 22; }
	window { class "button"; id 7037; pos 8, 604, 224, 22; text "Heights from image..."; }
	window { class "button"; id 7038; pos 8, 630, 224, 22; text "Paint from colour map..."; }
	window { class "text"; pos 8, 656, 224, 22; text "Raw heightmap width / height"; }
	window { class "edit"; id 7044; pos 8, 682, 224, 22; }
	window { class "edit"; id 7045; pos 8, 708, 224, 22; }
	window { class "button"; id 7043; pos 8, 734, 224, 22; text "Raw heightmap..."; }
	window { class "checkbox"; id 7042; pos 8, 760, 224, 22; text "Projector"; }
	window { class "checkbox"; id 7066; pos 8, 786, 224, 22; text "Water"; }
}
