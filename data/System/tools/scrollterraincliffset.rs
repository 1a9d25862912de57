// The tile terrain: the cliff set and the current cliff brush. The terrain finds its controls by id;
// labels and places are free to change.

window
{
	class "zpwndstd";
	pos 0, 0, 240, 1104;
	nostdbackground;

	window { class "button"; id 2901; pos 8, 6, 224, 22; text "Load cliff set..."; }
	window { class "button"; id 2902; pos 8, 32, 224, 22; text "Save cliff set"; }
	window { class "button"; id 2903; pos 8, 58, 224, 22; text "Save cliff set as..."; }
	window { class "list"; id 2904; pos 8, 84, 224, 100; }
	window { class "edit"; id 2907; pos 8, 188, 224, 22; }
	window { class "button"; id 2905; pos 8, 214, 224, 22; text "Add cliff brush"; }
	window { class "button"; id 2906; pos 8, 240, 224, 22; text "Remove cliff brush"; }
	window { class "checkbox"; id 2913; pos 8, 266, 224, 22; text "Erase cliffs"; }
	window { class "checkbox"; id 2957; pos 8, 292, 224, 22; text "One group at a time"; }
	window { class "text"; id 2914; pos 8, 318, 224, 22; }
	window { class "button"; id 2908; pos 8, 344, 224, 22; text "file..."; }
	window { class "text"; id 2915; pos 8, 370, 224, 22; }
	window { class "button"; id 2916; pos 8, 396, 224, 22; text "file..."; }
	window { class "button"; id 2922; pos 8, 422, 224, 22; text "file..."; }
	window { class "text"; pos 8, 448, 224, 22; text "Sound"; }
	window { class "edit"; id 2959; pos 8, 474, 224, 22; }
	window { class "text"; pos 8, 500, 224, 22; text "Height"; }
	window { class "edit"; id 2960; pos 8, 526, 224, 22; }
	window { class "checkbox"; id 2909; pos 8, 552, 224, 22; text "Ground under full groups"; }
	window { class "checkbox"; id 2910; pos 8, 578, 224, 22; text "Ground under edge groups"; }
	window { class "checkbox"; id 2911; pos 8, 604, 224, 22; text "Flag 2"; }
	window { class "checkbox"; id 2917; pos 8, 630, 224, 22; text "Raise (bit 3)"; }
	window { class "checkbox"; id 2919; pos 8, 656, 224, 22; text "Flag 4"; }
	window { class "checkbox"; id 2918; pos 8, 682, 224, 22; text "Random part"; }
	window { class "checkbox"; id 2920; pos 8, 708, 224, 22; text "Flag 6"; }
	window { class "checkbox"; id 2921; pos 8, 734, 224, 22; text "Water cliff"; }
	window { class "checkbox"; id 2923; pos 8, 760, 224, 22; text "Turn full groups"; }
	window { class "checkbox"; id 2924; pos 8, 786, 224, 22; text "Quarter turns, full"; }
	window { class "checkbox"; id 2925; pos 8, 812, 224, 22; text "Turn edge groups"; }
	window { class "checkbox"; id 2926; pos 8, 838, 224, 22; text "Quarter turns, edge"; }
	window { class "checkbox"; id 2927; pos 8, 864, 224, 22; text "Pieces on full groups"; }
	window { class "checkbox"; id 2928; pos 8, 890, 224, 22; text "Raise (bit 13)"; }
	window { class "checkbox"; id 2929; pos 8, 916, 224, 22; text "Flag 14"; }
	window { class "checkbox"; id 2930; pos 8, 942, 224, 22; text "Follow the terrain"; }
	window { class "checkbox"; id 2931; pos 8, 968, 224, 22; text "Waving"; }
	window { class "checkbox"; id 2932; pos 8, 994, 224, 22; text "In the shadow map"; }
	window { class "checkbox"; id 2933; pos 8, 1020, 224, 22; text "Shadowed"; }
	window { class "checkbox"; id 2956; pos 8, 1046, 224, 22; text "Detail pass only"; }
	window { class "checkbox"; id 2958; pos 8, 1072, 224, 22; text "Transparent"; }
}
